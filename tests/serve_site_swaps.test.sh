#!/usr/bin/env bash
# `korvanix serve` answers a page only from the template it found beneath its
# root, on a free loopback port: while a folder of the site and a link to a
# folder outside it trade places again and again (renameat2 with
# RENAME_EXCHANGE), pages asked for through that folder are rendered from
# the site's template or refused, never from the outside one; a static file
# there is likewise never sent from outside. And while a template is
# replaced by rename again and again, every answer is the old page or the
# new one, never 403.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool python3 python3
make_work swaps

mkdir -p "$work/site/sub" "$work/outside"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
for place in site/sub outside; do
  mark="$(echo "$place" | tr 'a-z/' 'A-Z_')"
  cat > "$work/$place/page.mml" <<EOF2
<Media width="120" height="80" compress="false">
<Frame><Script>trace("TEMPLATE-$mark");</Script></Frame>
</Media>
EOF2
  printf 'FILE-%s\n' "$mark" > "$work/$place/file.txt"
done
ln -s "$work/outside" "$work/site/swap"

start_server --threads 4 || exit 1
status="$(fetch "$base/sub/page.mml")"
check "the page is answered before the swaps ($status)" [ "$status" = 200 ]
check "it is the site's template" grep -q 'TEMPLATE-SITE_SUB' "$work/b"

# Swaps in a process of their own, as fast as they go, while eight
# clients ask; each answer is counted by what it holds. The requests are a
# fixed number, whatever the machine's speed.
python3 - "$work/site" "$work/swapping" > "$work/swapper.out" 2>&1 <<'EOF2' &
import ctypes, os, sys
site, flag = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE, AT_FDCWD = 2, -100
a, b = (site + "/sub").encode(), (site + "/swap").encode()
open(flag, "w").close()
swaps = 0
while os.path.exists(flag):
    for _ in range(1000):
        if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
            print("renameat2 failed:", os.strerror(ctypes.get_errno()))
            sys.exit(1)
    swaps += 1000
# The folder back in its place.
if os.path.islink(site + "/sub"):
    libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
print("swaps", swaps)
EOF2
swapper=$!
pids+=("$swapper")
for _ in $(seq 1 100); do [ -e "$work/swapping" ] && break; sleep 0.05; done
# ask.py PORT PATH:TIMES:CLIENTS...: each client asks for the path TIMES
# times, one connection each; the answers are counted by path, status and
# the mark of the file they come from (TEMPLATE-X or FILE-X: "site" for
# SITE_SUB, "outside" for OUTSIDE, else X in small letters; "-" for none).
cat > "$work/ask.py" <<'EOF2'
import re, socket, sys, threading
port = int(sys.argv[1])
counts = {}
lock = threading.Lock()
names = {b"SITE_SUB": "site", b"OUTSIDE": "outside"}

def ask(path, times):
    for _ in range(times):
        s = socket.create_connection(("127.0.0.1", port), timeout=30)
        s.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        data = b""
        while True:
            piece = s.recv(65536)
            if not piece:
                break
            data += piece
        s.close()
        status = data.split(b" ", 2)[1].decode() if data.startswith(b"HTTP/") else "none"
        mark = re.search(rb"(?:TEMPLATE|FILE)-([A-Z_]+)", data)
        where = "-" if not mark else names.get(mark.group(1), mark.group(1).decode().lower())
        with lock:
            key = path.decode() + " " + status + " " + where
            counts[key] = counts.get(key, 0) + 1

askers = []
for spec in sys.argv[2:]:
    path, times, clients = spec.rsplit(":", 2)
    askers += [threading.Thread(target=ask, args=(path.encode(), int(times))) for _ in range(int(clients))]
for t in askers:
    t.start()
for t in askers:
    t.join()
for key in sorted(counts):
    print(key, counts[key])
EOF2
python3 "$work/ask.py" "$port" /sub/page.mml:100:6 /sub/file.txt:200:2 > "$work/swaps.out" 2>&1
rm -f "$work/swapping"
wait "$swapper"
cat "$work/swapper.out" >> "$work/swaps.out"
cat "$work/swaps.out"
# count KEY: the answers counted under "path status mark" in $counted.
count() { awk -v key="$1" '$1 " " $2 " " $3 == key { print $4; found = 1 } END { if (!found) print 0 }' "$counted"; }
counted="$work/swaps.out"
check "the folders traded places while pages were asked ($(sed -n 's/^swaps //p' "$work/swaps.out") swaps)" \
  grep -q '^swaps [1-9]' "$work/swaps.out"
check "pages were rendered from the site's template meanwhile ($(count '/sub/page.mml 200 site'))" \
  [ "$(count '/sub/page.mml 200 site')" -gt 0 ]
check "pages were refused while the link stood there ($(count '/sub/page.mml 403 -'))" \
  [ "$(count '/sub/page.mml 403 -')" -gt 0 ]
check "no page was rendered from the template outside the root ($(count '/sub/page.mml 200 outside') of 600)" \
  [ "$(count '/sub/page.mml 200 outside')" = 0 ]
check "no static file was sent from outside the root ($(count '/sub/file.txt 200 outside') of 400)" \
  [ "$(count '/sub/file.txt 200 outside')" = 0 ]
check "every answer is the site's or a refusal" \
  test -z "$(awk '$1 ~ /^\/sub/ && $3 == "-" && $2 != 403 && $2 != 404' "$work/swaps.out")"
status="$(fetch "$base/sub/page.mml")"
check "after the swaps the page is answered again ($status)" [ "$status" = 200 ]

# A template replaced by rename again and again (as deploy tools, editors
# and checkouts replace files) answers the old page or the new one, never a
# refusal: the engine reads the file the server opened, never the path
# again.
for version in A B; do
  cat > "$work/site/deploy-$version.mml" <<EOF2
<Media width="120" height="80" compress="false">
<Frame><Script>trace("TEMPLATE-DEPLOY_$version");</Script></Frame>
</Media>
EOF2
done
cp "$work/site/deploy-A.mml" "$work/site/deploy.mml"
python3 - "$work/site" "$work/renaming" > "$work/renamer.out" 2>&1 <<'EOF2' &
import os, shutil, sys
site, flag = sys.argv[1], sys.argv[2]
open(flag, "w").close()
renames = 0
while os.path.exists(flag):
    version = "AB"[renames % 2]
    shutil.copyfile(site + "/deploy-" + version + ".mml", site + "/deploy.new")
    os.rename(site + "/deploy.new", site + "/deploy.mml")
    renames += 1
print("renames", renames)
EOF2
renamer=$!
pids+=("$renamer")
for _ in $(seq 1 100); do [ -e "$work/renaming" ] && break; sleep 0.05; done
python3 "$work/ask.py" "$port" /deploy.mml:250:8 > "$work/renames.out" 2>&1
rm -f "$work/renaming"
wait "$renamer"
cat "$work/renamer.out" >> "$work/renames.out"
cat "$work/renames.out"
counted="$work/renames.out"
answered=$(( $(count '/deploy.mml 200 deploy_a') + $(count '/deploy.mml 200 deploy_b') ))
check "the template was replaced while it was asked for ($(sed -n 's/^renames //p' "$work/renames.out") renames)" \
  grep -q '^renames [1-9]' "$work/renames.out"
check "no answer was a refusal ($(count '/deploy.mml 403 -') of 2000 were 403)" [ "$(count '/deploy.mml 403 -')" = 0 ]
check "every answer is the old page or the new one ($answered of 2000)" [ "$answered" = 2000 ]

stop_server
check "the server stops cleanly (exit status $server_status)" test "$server_status" = 0
end_checks
