#!/usr/bin/env bash
# `korvanix serve` shows the errors each page logs on its standard error, one
# line per record after the page's path, while the page still answers with
# its movie; clean pages add nothing. Runs a server on a free loopback port.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"
require_tool curl curl

work="$(mktemp -d /tmp/korvanix-serve-errors-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT


mkdir -p "$work/site/sub"
cp -r "$top/bin" "$work/bin"
printf '<mml>\n<Media width="100" height="100"/>\n</mml>\n' > "$work/site/clean.mml"
printf '<mml>\n<Media width="100" height="100"/>\n<Place id="nothing"/>\n<Bogus/>\n<Script>x = ;</Script>\n</mml>\n' \
  > "$work/site/sub/broken.mml"

"$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 >"$work/out" 2>"$work/err" &
server_pid=$!
base=""
for _ in $(seq 1 100); do
  base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/out")"
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$base" ] || { echo "FAIL server did not start:"; cat "$work/out" "$work/err"; exit 1; }

status="$(curl -s --max-time 10 -o "$work/clean.swf" -w '%{http_code}' "$base/clean.mml")"
check "a clean page answers 200" [ "$status" = 200 ]
check "a clean page logs nothing" [ ! -s "$work/err" ]

status="$(curl -s --max-time 10 -o "$work/broken.swf" -w '%{http_code}' "$base/sub/broken.mml?x=1")"
check "a page with errors still answers its movie" [ "$status" = 200 ]
check "... which is a movie" [ "$(head -c 3 "$work/broken.swf" | tr -d '\0')" = FWS ]
# The records reach the stream as the page logs them; give the line a moment.
for _ in $(seq 1 50); do [ "$(wc -l < "$work/err")" -ge 2 ] && break; sleep 0.1; done
expected_place="korvanix serve: /sub/broken.mml: [e] In  - broken.mml on frame 0: Unknown id 'nothing' at line 3"
expected_script="korvanix serve: /sub/broken.mml: [e] In  - broken.mml: Line 5: syntax error, unexpected ';'"
check "the placement error is shown with the page path and line" grep -qxF "$expected_place" "$work/err"
check "the script error is shown" grep -qxF "$expected_script" "$work/err"
check "warnings are not shown" bash -c "! grep -q 'Unknown tag' '$work/err'"
check "one line per record, each with the page path" \
  bash -c "[ \"\$(grep -vc '^korvanix serve: /sub/broken.mml: \[e\] ' '$work/err')\" = 0 ]"

kill -TERM "$server_pid"
wait "$server_pid"
check "the server stops cleanly" [ $? = 0 ]
server_pid=""

if [ "$failures" -ne 0 ]; then
  echo "--- standard error of the server"; cat "$work/err"
  exit 1
fi
echo "all passed"
