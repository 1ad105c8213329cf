#!/usr/bin/env bash
# `korvanix serve` sends files from the open file as clients take them, on a
# free loopback port:
#   1. 200 connections ask for a file of 100 MB and read a byte a second: the
#      server's resident memory stays within 64 MiB above idle, a page and a
#      small static file are answered meanwhile, and every slow connection
#      ends with the write timeout (cut short, never completed);
#   2. a file renamed over during a download (larger than what the sockets
#      buffer, so most of it is sent after the rename): that client gets the whole
#      old file, the next one the whole new file; a file cut short in place
#      during a download ends that connection before its announced length;
#   3. a site in a folder deeper than 260 characters: its page (with a script
#      file beside it) and its static file are answered alike.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool python3 python3
make_work files

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:thread_local_quarantine_size_kb=64"

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
printf 'hello\n' > "$work/site/hello.txt"
cat > "$work/site/page.mml" <<'EOF2'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = "{name}"; trace(s);</Script></Frame>
</Media>
EOF2
# A sparse file: its pages come from the page cache without touching the disk.
truncate -s 100M "$work/site/big.bin"

write_seconds=3
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status"; }
peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status"; }
sockets() { ls -l "/proc/$server_pid/fd" 2>/dev/null | grep -c 'socket:'; }

start_server --write-timeout "$write_seconds" --max-connections 1000 || exit 1
fetch "$base/page.mml?name=first" >/dev/null
fetch "$base/hello.txt" >/dev/null
idle="$(rss_kb)"
idle_sockets="$(sockets)"
echo "idle resident memory: ${idle} kB, ${idle_sockets} sockets"

# 1. Slow readers. Each client's receive buffer is small, so what the
#    server sends waits in its own socket; after the slow phase each client
#    reads on quickly and tells whether its answer was cut short.
python3 - "$port" "$work/started" "$((write_seconds + 3))" > "$work/slow.out" 2>&1 <<'EOF2' &
import socket, sys, time
port, started, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
clients = []
for i in range(200):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n")
    clients.append(s)
open(started, "w").close()
end = time.time() + seconds
while time.time() < end:
    for s in clients:
        s.settimeout(0.001)
        try:
            s.recv(1)
        except (socket.timeout, BlockingIOError):
            pass
    time.sleep(1)
cut = whole = 0
for s in clients:
    s.settimeout(10)
    got = 0
    try:
        while True:
            data = s.recv(1 << 20)
            if not data:
                break
            got += len(data)
    except OSError:
        pass
    if got < 100 << 20:
        cut += 1
    else:
        whole += 1
print("cut", cut, "whole", whole)
EOF2
slow_pid=$!
for _ in $(seq 1 100); do [ -e "$work/started" ] && break; sleep 0.1; done
sleep 1
during_sockets="$(sockets)"
check "200 slow readers hold their connections ($during_sockets sockets)" \
  test "$during_sockets" -ge $((idle_sockets + 200))
status="$(fetch "$base/page.mml?name=got")"
check "with 200 slow readers: a page is answered ($status)" \
  bash -c '[ "$1" = 200 ] && [ "$(head -c 3 "$2")" = FWS ] && grep -q -a got "$2"' _ "$status" "$work/b"
status="$(fetch "$base/hello.txt")"
check "with 200 slow readers: a static file is answered ($status)" \
  bash -c '[ "$1" = 200 ] && grep -qx hello "$2"' _ "$status" "$work/b"
peak="$(peak_kb)"
grown=$((peak - idle))
echo "200 slow readers of a 100 MB file: peak resident memory ${peak} kB, ${grown} kB above idle"
check "200 slow readers of a 100 MB file: within 64 MiB above idle (${grown} kB)" test "$grown" -le 65536
wait "$slow_pid"
cat "$work/slow.out"
check "every slow connection ends with the write timeout, cut short" grep -qx 'cut 200 whole 0' "$work/slow.out"
for _ in $(seq 1 50); do [ "$(sockets)" -le "$idle_sockets" ] && break; sleep 0.1; done
check "the server holds no slow connection after them ($(sockets) sockets)" test "$(sockets)" -le "$idle_sockets"

# 2. Files replaced during a download.
# 2. Files replaced during a download, on a server with the usual write
#    time (a loaded machine may keep the client from reading for a while).
stop_server
check "the server stops cleanly (exit status $server_status)" test "$server_status" = 0
start_server || exit 1
head -c 33554432 /dev/zero | tr '\0' A > "$work/site/swap.bin"
head -c 6291456 /dev/zero | tr '\0' B > "$work/new.bin"
head -c 8388608 /dev/zero | tr '\0' C > "$work/site/cut.bin"
python3 - "$port" "$work/new.bin" "$work/site/swap.bin" "$work/site/cut.bin" > "$work/swap.out" 2>&1 <<'EOF2'
import os, socket, sys
port, new, swap, cut = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]

def download(path, during=None):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    s.connect(("127.0.0.1", port))
    s.settimeout(30)
    s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while len(data) < 65536:
        piece = s.recv(4096)
        if not piece:
            break
        data += piece
    if during:
        during()
    try:
        while True:
            piece = s.recv(1 << 20)
            if not piece:
                break
            data += piece
    except OSError as error:
        print("download of", path, "failed:", error, file=sys.stderr)
    head, _, body = data.partition(b"\r\n\r\n")
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0].split(b":")[1])
    return length, body

length, body = download(b"/swap.bin", lambda: os.rename(new, swap))
print("renamed: length", length, "old", body == b"A" * 33554432)
print("received", len(body), file=sys.stderr)
length, body = download(b"/swap.bin")
print("next: length", length, "new", body == b"B" * 6291456)
def shorten():
    with open(cut, "r+b") as f:
        f.truncate(1 << 20)
length, body = download(b"/cut.bin", shorten)
print("cut in place: length", length, "short", len(body) < length, "only C", body.strip(b"C") == b"")
EOF2
cat "$work/swap.out"
check "a file renamed over during a download: that client gets the whole old file" \
  grep -qx 'renamed: length 33554432 old True' "$work/swap.out"
check "the next client gets the whole new file" grep -qx 'next: length 6291456 new True' "$work/swap.out"
check "a file cut short in place ends its download short of the length" \
  grep -qx 'cut in place: length 8388608 short True only C True' "$work/swap.out"

# 3. A folder whose path passes 260 characters (Windows' old MAX_PATH): the
#    engine takes paths as long as the platform's.
deep="$work/site$(printf '/folder-%02d' $(seq 1 40))"
mkdir -p "$deep"
printf 'deep\n' > "$deep/file.txt"
printf 'trace("from a script file beside the page");\n' > "$deep/part.as"
cat > "$deep/page.mml" <<'EOF2'
<Media width="200" height="100" compress="false">
<Frame><Script>trace("DEEP-{name}");</Script><Script src="part.as"/></Frame>
</Media>
EOF2
url="$base${deep#$work/site}"
echo "a page at ${#deep} characters: $deep/page.mml"
status="$(fetch "$url/file.txt")"
check "a static file ${#deep} characters deep is served ($status)" bash -c '[ "$1" = 200 ] && grep -qx deep "$2"' _ "$status" "$work/b"
status="$(fetch "$url/page.mml?name=down")"
check "a page ${#deep} characters deep is answered with its movie ($status: $(head -c 200 "$work/b" | tr -c '[:print:]' ' '))" \
  bash -c '[ "$1" = 200 ] && [ "$(head -c 3 "$2")" = FWS ] && grep -q -a DEEP-down "$2" && grep -q -a "beside the page" "$2"' _ \
  "$status" "$work/b"

stop_server
check "the server stops cleanly (exit status $server_status)" test "$server_status" = 0
end_checks
