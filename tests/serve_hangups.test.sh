#!/usr/bin/env bash
# `korvanix serve` when clients go while their answers are being written, on
# free loopback ports. An answer's bytes go back to the page worker that
# made them once written or let go of; these clients make every answer end
# some other way than written whole:
#   1. 300 clients that reset their connection after the first bytes of a
#      page of 3,000 shapes, a 3 MB file or a small page;
#   2. 40 that send 20 pipelined requests and reset after a part of the
#      first answer, and 40 that send 20 and go without reading any;
#   3. then the same pages are answered whole, and alike, to a new client;
#   4. SIGTERM while 60 clients that read nothing hold answers half written:
#      the server ends within its --shutdown-timeout and a little more.
# After each part the server exits 0 (a build with the leak checker exits
# otherwise when an answer's bytes were never freed).
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool python3 python3
require_tool timeout coreutils
make_work hangups

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
python3 - "$work/site" <<'EOF2'
import sys
site = sys.argv[1]
stage = '<mml><Media width="400" height="300" compress="false"/>'
shapes = ''.join('<Shape pos="%d,%d"><FillColor color="#%02x%02x00"/><Rect size="%d,3"/></Shape>'
                 % (i % 400, i % 300, i % 256, i * 7 % 256, i % 50 + 1) for i in range(3000))
open(site + '/big.mml', 'w').write(stage + shapes + '</mml>')
open(site + '/small.mml', 'w').write(stage + '<Shape><FillColor color="#ff0000"/><Rect size="5,5"/></Shape></mml>')
open(site + '/large.bin', 'wb').write(b'x' * 3000000)
EOF2

hangups() { timeout 120 python3 "$top/tests/serve_hangups.py" "$port" "$@"; }
answered_whole() {  # answered_whole PATH: 200 and the same bytes as the first fetch
  local status
  status="$(fetch "$base$1")"
  [ "$status" = 200 ] && cmp -s "$work/b" "$work/first${1//\//_}"
}

start_server --threads 4 --max-connections-per-address 0 || exit 1
for path in /big.mml /small.mml /large.bin; do
  fetch "$base$path" >/dev/null
  cp "$work/b" "$work/first${path//\//_}"
done
check "the page of shapes is a movie of some size" [ "$(stat -c %s "$work/first_big.mml")" -gt 100000 ]
failed="$(hangups reset 300 /big.mml /large.bin /small.mml)"
check "300 clients that reset mid-answer all connected ($failed failed)" [ "$failed" = 0 ]
failed="$(hangups pipeline 40 /big.mml /small.mml)"
check "40 pipelining clients that reset all connected ($failed failed)" [ "$failed" = 0 ]
failed="$(hangups half 40 /big.mml /small.mml)"
check "40 pipelining clients that go unread all connected ($failed failed)" [ "$failed" = 0 ]
for path in /big.mml /small.mml /large.bin; do
  check "$path is answered whole after them" answered_whole "$path"
done
stop_server
check "the server exits with 0 ($server_status)" [ "$server_status" = 0 ]

start_server --threads 2 --max-connections-per-address 0 --shutdown-timeout 2 || exit 1
coproc holders { hangups hold 60 /big.mml /large.bin; }
read -r -t 90 ready <&"${holders[0]}"
check "60 answers are being written ($ready)" [ "$ready" = held ]
started=$(date +%s)
stop_server
took=$(($(date +%s) - started))
check "SIGTERM with answers half written ends the server with 0 ($server_status)" [ "$server_status" = 0 ]
check "within the grace and a little more (${took} s)" [ "$took" -le 10 ]
exec {holders[1]}>&-
wait "$holders_PID" 2>/dev/null

end_checks
