#!/usr/bin/env bash
# `korvanix serve` against clients and pages that would stall it, on free
# loopback ports: pages that include a URL trickling a byte at a time (the
# page's time limit stops their work and answers 500, while static files and
# stored movies are answered at once; one huge picture's work stops there
# too), requests whose clients left before a
# worker took them, connections filling every slot with heads they never
# finish (reopened when closed), heads a peer in front could read otherwise
# (bare line feeds, folded fields, no Host), chunk sizes with leading zeros,
# one address holding its share of the connections with slow heads, bodies
# or reads while other addresses are answered, a burst of clients to a full
# server, answers held past --max-answer-bytes, a body slower than
# --min-rate, a small form slower than it that still ends within its time
# (sent at once or after "100 Continue"), and a client that half-closes
# after its request. The slow
# server and the clients holding connections are small Python programs; raw
# requests go through bash's /dev/tcp.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool timeout coreutils
require_tool python3 python3
require_tool ffmpeg ffmpeg
make_work stalls

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
printf 'hello\n' > "$work/site/hello.txt"
cat > "$work/site/banner.mml" <<'EOF'
<Media width="468" height="60" color="#336699">
<Frame/>
</Media>
EOF
cat > "$work/site/double.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = "{name}"; trace(s);</Script></Frame>
</Media>
EOF

# The slow server: every request gets a status line, then one byte every
# half second for as long as the client reads; each connection's path is
# logged when it opens and when the client has gone. It ends by itself.
python3 "$top/tests/serve_slow_server.py" "$work/trickle.log" > "$work/trickle.port" &
pids+=("$!")
for _ in $(seq 1 50); do [ -s "$work/trickle.port" ] && break; sleep 0.1; done
slow_port="$(head -n 1 "$work/trickle.port")"
check "the slow server listens" [ -n "$slow_port" ]
for name in slow gone; do
  cat > "$work/site/$name.mml" <<EOF
<Media width="100" height="100">
<Include src="http://127.0.0.1:$slow_port/$name.xml"/>
<Frame/>
</Media>
EOF
done
count() { grep -c "^$1\$" "$work/trickle.log"; }
seconds() { awk -v t="$1" 'BEGIN { exit !(t < 1) }'; }

# 1. Pages past their time limit stop and answer 500, and static files and
#    stored movies are answered while they hold every page worker.
start_server --threads 2 --page-timeout 2 --cache +1000000 || exit 1
check "a page is stored" [ "$(fetch "$base/banner.mml?q=1")" = 200 ]
for i in $(seq 1 6); do
  curl -s --max-time 30 -o /dev/null -w '%{http_code} %{time_total}\n' "$base/slow.mml" > "$work/slow-$i" &
  slow_clients+=("$!")
done
sleep 0.5
time_static="$(curl -s --max-time 10 -o "$work/b" -w '%{time_total}' "$base/hello.txt")"
check "a static file is answered" [ "$(cat "$work/b")" = hello ]
time_stored="$(curl -s --max-time 10 -o "$work/b" -w '%{time_total}' "$base/banner.mml?q=1")"
check "a stored movie is answered" [ "$(head -c 3 "$work/b")" = FWS ]
echo "with 6 slow pages on 2 workers: static file ${time_static} s, stored movie ${time_stored} s"
check "the static file did not wait behind the pages" seconds "$time_static"
check "the stored movie did not wait behind the pages" seconds "$time_stored"
wait "${slow_clients[@]}"
statuses="$(cut -d' ' -f1 "$work"/slow-* | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
check "every slow page is answered 500 ($statuses)" [ "$statuses" = " 6 500;" ]
check "each at its time limit" awk '{ if ($2 > 9) exit 1 }' "$work"/slow-*
check "the answer says why" bash -c "curl -s --max-time 10 '$base/slow.mml' | grep -q 'time limit'"
check "the error is logged" grep -q 'ran past its time limit of 2.0 s' "$work/serve-$serve_count.log"
# The pages' downloads were stopped too: the slow server saw each client go.
sleep 1.5
opened="$(count 'open /slow.xml')"
closed="$(count 'closed /slow.xml')"
check "each slow download was stopped ($opened opened, $closed closed)" bash -c "[ $opened = 7 ] && [ $closed = 7 ]"
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 1b. One picture's work stops at the page's time limit too: a PNG of
#     4000 x 4000 pixels smoothed a hundred times over would take minutes.
python3 - "$work/site/huge.png" <<'EOF2'
import struct, sys, zlib
w = h = 4000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
row = bytes(range(256)) * (3 * w // 256) + bytes(3 * w % 256)
packer = zlib.compressobj(1)
data = b"".join(packer.compress(b"\0" + row) for _ in range(h)) + packer.flush()
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))
EOF2
cat > "$work/site/huge.mml" <<'EOF2'
<Media width="100" height="100">
<Image src="huge.png" size="100,100" fx="smooth(1000)"/>
</Media>
EOF2
start_server --page-timeout 1 || exit 1
result="$(curl -s --max-time 60 -o "$work/b" -w '%{http_code} %{time_total}' "$base/huge.mml")"
echo "a page of one huge smoothed picture under --page-timeout 1: $result"
check "the page of one huge picture is answered 500 (${result% *})" [ "${result% *}" = 500 ]
check "at its time limit, not when the picture is done (${result#* } s)" awk -v t="${result#* }" 'BEGIN { exit !(t < 9) }'
check "the picture says why it is missing" \
  grep -q "Image '.*huge.png' was not written: the page ran past its time limit" "$work/serve-$serve_count.log"
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 1c. So does a sound's read: a FLAC file of an hour of silence (2 MB)
#     decodes to 635 MB of samples, for many seconds.
ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 3600 -c:a flac -compression_level 0 \
  "$work/site/long.flac" || { echo "FAIL ffmpeg could not write long.flac"; exit 1; }
cat > "$work/site/long.mml" <<'EOF2'
<Media width="100" height="100"><Sound src="long.flac"/></Media>
EOF2
start_server --page-timeout 1 || exit 1
result="$(curl -s --max-time 60 -o "$work/b" -w '%{http_code}' "$base/long.mml")"
echo "a page of an hour of sound under --page-timeout 1: $result"
check "the page of an hour of sound is answered 500 ($result)" [ "$result" = 500 ]
check "the sound says why it is missing" \
  grep -q "Sound '.*long.flac' was not read: the page ran past its time limit" "$work/serve-$serve_count.log"
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 2. A request whose client has left is not run: one page holds the only
#    worker, three more are sent and their connections closed at once.
start_server --threads 1 --page-timeout 2 || exit 1
curl -s --max-time 10 -o /dev/null "$base/gone.mml" &
held="$!"
for _ in $(seq 1 50); do [ "$(count 'open /gone.xml')" = 1 ] && break; sleep 0.1; done
for i in 1 2 3; do
  exec {raw}<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /gone.mml?%s HTTP/1.1\r\nHost: x\r\n\r\n' "$i" >&"$raw"
  exec {raw}>&-
done
wait "$held"
sleep 0.5
check "a request is answered after them" [ "$(fetch "$base/hello.txt")" = 200 ]
check "the pages of clients gone never ran ($(count 'open /gone.xml') downloads)" [ "$(count 'open /gone.xml')" = 1 ]
stop_server

# 3. Every slot held by clients that send a head a byte at a time and
#    reconnect when closed: a new client is still answered at once. All come
#    from one address, which has no cap on its share here: the heads give way.
start_server --max-connections 100 --header-timeout 10 --max-connections-per-address 0 || exit 1
python3 "$top/tests/serve_partial_heads.py" "$port" 150 6 > "$work/reopened" &
heads="$!"
sleep 2
worst=0
for i in 1 2 3; do
  rm -f "$work/b"
  answer="$(curl -s --max-time 10 -o "$work/b" -w '%{http_code} %{time_total}' "$base/hello.txt")"
  t="${answer#* }"
  check "a new client is answered (${answer})" bash -c '[ "${1%% *}" = 200 ] && [ "$(cat "$2")" = hello ]' _ "$answer" "$work/b"
  worst="$(awk -v a="$worst" -v b="$t" 'BEGIN { print (b > a ? b : a) }')"
  sleep 0.5
done
wait "$heads"
echo "with 150 clients holding heads for 100 connections: the slowest new client took ${worst} s" \
  "($(cat "$work/reopened") reconnections)"
check "new clients were answered within a second" seconds "$worst"
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 4. Heads that a peer in front reads otherwise are refused with 400; a
#    chunk size with leading zeros is its value.
start_server || exit 1
raw_answer() {
  exec {raw}<>"/dev/tcp/127.0.0.1/$port"
  printf "$1" >&"$raw"
  timeout 5 cat <&"$raw"
  exec {raw}>&-
}
refused=(
  'a bare line feed inside a field|GET /hello.txt HTTP/1.1\r\nHost: x\r\nX: a\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n'
  'a bare carriage return inside a field|GET /hello.txt HTTP/1.1\r\nHost: x\r\nX: a\rTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n'
  'a folded field|GET /hello.txt HTTP/1.1\r\nHost: x\r\nX: a\r\n Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n'
  'HTTP/1.1 without Host|GET /hello.txt HTTP/1.1\r\nConnection: close\r\n\r\n'
  'two Host fields|GET /hello.txt HTTP/1.1\r\nHost: x\r\nHost: y\r\nConnection: close\r\n\r\n'
)
for entry in "${refused[@]}"; do
  answer="$(raw_answer "${entry#*|}" | head -n 1 | tr -d '\r')"
  check "${entry%%|*} is refused with 400" [ "$answer" = "HTTP/1.1 400 Bad Request" ]
done
answer="$(raw_answer 'POST /double.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000000005\r\nname=\r\n0000000000000000000000000007\r\nzeroing\r\n00000000000000000000\r\n\r\n' | tr -d '\0')"
check "chunk sizes with leading zeros are read by their value" bash -c '[[ "$1" == "HTTP/1.1 200"* ]]' _ "$answer"
check "the chunks reached the page" bash -c 'LC_ALL=C grep -q -a -F zeroing <<<"$1"' _ "$answer"
answer="$(raw_answer 'GET /hello.txt HTTP/1.0\r\n\r\n' | head -n 1 | tr -d '\r')"
check "HTTP/1.0 needs no Host" [ "$answer" = "HTTP/1.1 200 OK" ]
stop_server

# 5. One address tries to hold every slot with slow heads, slow bodies or
#    slow reads: it keeps its share (a quarter of the connections), the rest
#    are closed as soon as they are taken, and a client of another address
#    is answered at once.
#    (Without a least rate, the share alone does it.)
head -c 52428800 /dev/zero > "$work/site/large.bin"
for kind in head body read; do
  shown="$(case "$kind" in head) echo heads ;; body) echo bodies ;; read) echo reads ;; esac)"
  start_server --max-connections 40 --min-rate 0 || exit 1
  python3 "$top/tests/serve_holders.py" "$port" 127.0.0.2 60 "$kind" 3 /large.bin > "$work/holders" &
  holders="$!"
  for _ in $(seq 1 50); do grep -q ready "$work/holders" && break; sleep 0.1; done
  rm -f "$work/b"
  answer="$(curl -s --interface 127.0.0.3 --max-time 10 -o "$work/b" -w '%{http_code} %{time_total}' "$base/hello.txt")"
  echo "60 connections of one address sending slow $shown: another address answered ($answer)"
  check "slow $shown of one address: another address is answered" \
    bash -c '[ "${1%% *}" = 200 ] && [ "$(cat "$2")" = hello ]' _ "$answer" "$work/b"
  check "... within a second" seconds "${answer#* }"
  wait "$holders"
  check "slow $shown of one address: 50 of its 60 connections were closed ($(tail -n 1 "$work/holders"))" \
    [ "$(tail -n 1 "$work/holders")" = 50 ]
  stop_server
done

# 6. A burst of 50 clients to a server with one free slot, the others held by
#    slow readers of four addresses: each client waits its turn, none is lost.
start_server --max-connections 40 --min-rate 0 || exit 1
for source in 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5; do
  count=10; [ "$source" = 127.0.0.5 ] && count=9
  python3 "$top/tests/serve_holders.py" "$port" "$source" "$count" read 8 /large.bin > "$work/holders-$source" &
  pids+=("$!")
done
for source in 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5; do
  for _ in $(seq 1 50); do grep -q ready "$work/holders-$source" && break; sleep 0.1; done
done
burst=()
for i in $(seq 1 50); do
  curl -s --max-time 20 -o "$work/burst-$i" -w '%{http_code}\n' "$base/hello.txt" > "$work/burst-$i.status" &
  burst+=("$!")
done
wait "${burst[@]}"
answered="$(cat "$work"/burst-*.status | grep -c '^200$')"
check "a burst of 50 clients to a full server: all answered ($answered)" [ "$answered" = 50 ]
stop_server

# 7. Past --max-answer-bytes (12 clients of a 3.7 MB page that never read
#    it, 32 MiB bound): a static file is still answered at once, and a page
#    waits, then is told to come back (503, Retry-After) after the head time.
{
  printf '<Media width="100" height="100" compress="false">\n'
  for i in $(seq 1 62); do
    printf '<Frame><Script>var s%d = "%s";</Script></Frame>\n' "$i" "$(head -c 60000 /dev/zero | tr '\0' x)"
  done
  printf '</Media>\n'
} > "$work/site/large.mml"
start_server --max-answer-bytes 33554432 --header-timeout 2 || exit 1
python3 "$top/tests/serve_holders.py" "$port" 127.0.0.2 12 read 4 /large.mml > "$work/holders" &
holders="$!"
for _ in $(seq 1 50); do grep -q ready "$work/holders" && break; sleep 0.1; done
sleep 1
rm -f "$work/b"
answer="$(curl -s --max-time 10 -o "$work/b" -w '%{http_code} %{time_total}' "$base/hello.txt")"
echo "with 12 clients not reading a 3.7 MB page: a static file ($answer)"
check "past the bound of answers a static file is answered" \
  bash -c '[ "${1%% *}" = 200 ] && [ "$(cat "$2")" = hello ]' _ "$answer" "$work/b"
check "... within a second" seconds "${answer#* }"
status="$(fetch "$base/banner.mml?past=bound")"
echo "with 12 clients not reading a 3.7 MB page: a page $status, Retry-After $(header Retry-After)"
check "past the bound of answers a page is told to come back ($status)" \
  bash -c '[ "$1" = 503 ] && [ -n "$2" ]' _ "$status" "$(header Retry-After)"
wait "$holders"
stop_server

# 8. A body slower than --min-rate (the default, 1 KiB a second over 10 s)
#    ends with 408 long before --body-timeout; a client that half-closes
#    after its request, as a one-shot client does, gets its page.
start_server --body-timeout 60 || exit 1
python3 - "$port" > "$work/slow-body" <<'EOF2' &
import socket, sys, time
s = socket.socket()
s.connect(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"POST /hello.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n")
s.setblocking(False)
start = time.time()
answer = b""
while time.time() - start < 40 and not answer:
    try:
        s.send(b"x")
        answer = s.recv(4096)
    except BlockingIOError:
        pass
    except OSError:
        break
    time.sleep(2)
print(answer.split(b"\r\n")[0].decode(), round(time.time() - start))
EOF2
slow_body="$!"
python3 - "$port" > "$work/half" <<'EOF2'
import socket, sys
s = socket.socket()
s.connect(("127.0.0.1", int(sys.argv[1])))
s.sendall(b"GET /banner.mml HTTP/1.0\r\n\r\n")
s.shutdown(socket.SHUT_WR)
s.settimeout(10)
answer = b""
while True:
    part = s.recv(65536)
    if not part:
        break
    answer += part
head, _, body = answer.partition(b"\r\n\r\n")
print(head.split(b"\r\n")[0].decode(), body[:3].decode(errors="replace"))
EOF2
check "a half-closed client gets its page ($(cat "$work/half"))" [ "$(cat "$work/half")" = "HTTP/1.1 200 OK FWS" ]
wait "$slow_body"
echo "a body sent a byte every 2 s: $(cat "$work/slow-body") s"
check "a body slower than the least rate ends with 408 ($(cat "$work/slow-body"))" \
  awk '$1 == "HTTP/1.1" && $2 == 408 && $NF <= 30 { ok = 1 } END { exit !ok }' "$work/slow-body"
stop_server

# 9. A body that owes less than a window of --min-rate asks is judged by
#    what it owes: a 3,000-byte form at 200 bytes a second (15 s, within
#    --body-timeout's 30 s) gets its page, sent at once or after
#    "100 Continue"; a 60,000-byte body at 500 bytes a second still ends
#    with 408 at the end of its first window.
cat > "$work/paced.py" <<'EOF2'
import socket, sys, time
port, path, size, rate, expect = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "expect"
body = b"name=" + b"x" * (size - 5)
s = socket.socket()
s.connect(("127.0.0.1", port))
s.settimeout(40)
head = "POST %s HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n" \
       "Content-Length: %d\r\n%s\r\n" % (path, size, "Expect: 100-continue\r\n" if expect else "")
s.sendall(head.encode())
start = time.time()
if expect:
    interim = s.recv(4096)
    if not interim.startswith(b"HTTP/1.1 100 "):
        print("no 100 Continue:", interim[:40])
        sys.exit()
    start = time.time()
sent = 0
step = max(1, rate // 10)
s.setblocking(False)
answer = b""
while sent < size and not answer:
    try:
        sent += s.send(body[sent:sent + step])
        answer = s.recv(65536)
    except BlockingIOError:
        pass
    except OSError:
        break
    time.sleep(0.1)
s.setblocking(True)
try:
    while b"\r\n\r\n" not in answer or answer.split(b"\r\n\r\n", 1)[1][:3] == b"":
        part = s.recv(65536)
        if not part:
            break
        answer += part
except OSError:
    pass
head, _, rest = answer.partition(b"\r\n\r\n")
print(head.split(b"\r\n")[0].decode(errors="replace"), rest[:3].decode(errors="replace"), sent, round(time.time() - start))
EOF2
start_server || exit 1
python3 "$work/paced.py" "$port" /double.mml 3000 200 plain > "$work/paced-form" &
paced_form="$!"
python3 "$work/paced.py" "$port" /double.mml 3000 200 expect > "$work/paced-expect" &
paced_expect="$!"
python3 "$work/paced.py" "$port" /hello.txt 60000 500 plain > "$work/paced-slow" &
wait "$paced_form" "$paced_expect" "$!"
for kind in form expect; do
  echo "a 3,000-byte form at 200 bytes a second ($kind): $(cat "$work/paced-$kind") s"
  check "a 3,000-byte form at 200 bytes a second is answered ($kind: $(cat "$work/paced-$kind"))" \
    awk '$1 == "HTTP/1.1" && $2 == 200 && $4 == "FWS" && $5 == 3000 { ok = 1 } END { exit !ok }' "$work/paced-$kind"
done
echo "a 60,000-byte body at 500 bytes a second: $(cat "$work/paced-slow") s"
check "a large body slower than the least rate still ends with 408 ($(cat "$work/paced-slow"))" \
  awk '$1 == "HTTP/1.1" && $2 == 408 && $NF >= 9 && $NF <= 20 { ok = 1 } END { exit !ok }' "$work/paced-slow"
stop_server

end_checks
