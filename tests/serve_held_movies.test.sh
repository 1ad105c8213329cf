#!/usr/bin/env bash
# Stored movies of `korvanix serve --cache` held in memory: once a stored
# movie has settled it is answered from memory, with the same bytes and
# head as from its file, conditions and ranges included; yet a stored movie
# cleared by another process, renamed over, rewritten in place with as many
# bytes, or expired is never answered from memory. Runs servers on free
# loopback ports.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool python3 python3
make_work held

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
cache="$work/bin/cache"
rm -f "$cache"/*.swf
page() {  # page COLOUR: the template, and its movie rendered to $work/COLOUR.swf
  printf '<Media width="320" height="240" color="#%s">\n<Frame/>\n</Media>\n' "$1" > "$work/site/movie.mml"
  "$program" render "$work/site/movie.mml" --bin "$work/bin" -o "$work/$1.swf" 2>/dev/null
}
stored() { find "$cache" -maxdepth 1 -type f -name '*.swf'; }
# A stored movie is held only once its file has settled (two seconds).
settle() { sleep 2.3; }
same() { cmp -s "$work/b" "$1"; }
empty() { [ ! -s "$work/b" ]; }

page 336699
start_server --cache +1000000 || exit 1
status="$(fetch "$base/movie.mml?v=1")"
check "the first request renders and stores ($status)" bash -c "[ '$status' = 200 ] && [ \$(find '$cache' -name '*.swf' | wc -l) = 1 ]"
check "the first answer is the template's movie" same "$work/336699.swf"
fetch "$base/movie.mml?v=1" >/dev/null
check "the stored movie answers from its file" same "$work/336699.swf"
from_file_head="$(tr -d '\r' < "$work/h" | grep -E '^(ETag|Last-Modified|Content-Length|Content-Type):' | sort)"
settle
fetch "$base/movie.mml?v=1" >/dev/null
status="$(fetch "$base/movie.mml?v=1")"
check "a held movie answers its bytes ($status)" bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/336699.swf'"
check "with the head its file had" \
  [ "$(tr -d '\r' < "$work/h" | grep -E '^(ETag|Last-Modified|Content-Length|Content-Type):' | sort)" = "$from_file_head" ]
check "and its life" grep -q '^max-age=[0-9]' <<<"$(header Cache-Control)"
etag="$(header ETag)"
rm -f "$work/b"
status="$(fetch "$base/movie.mml?v=1" -H "If-None-Match: $etag")"
check "a held movie answers 304 to its tag ($status)" bash -c "[ '$status' = 304 ] && [ ! -s '$work/b' ]"
tail -c +4 "$work/336699.swf" | head -c 5 > "$work/range"
status="$(fetch "$base/movie.mml?v=1" -H "Range: bytes=3-7")"
check "a held movie answers a range ($status, $(header Content-Range))" \
  bash -c "[ '$status' = 206 ] && [ \"\$1\" = \"bytes 3-7/\$(stat -c %s '$work/336699.swf')\" ] && cmp -s '$work/b' '$work/range'" \
  _ "$(header Content-Range)"
rm -f "$work/b"
status="$(fetch "$base/movie.mml?v=1" -I)"
# (curl writes the head of a HEAD where the body would go)
check "HEAD of a held movie has its head and no body ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/h' && [ \"\$1\" = '$etag' ]" _ "$(header ETag)"
status="$(fetch "$base/movie.mml?v=1" -0)"
check "HTTP/1.0 gets the held movie ($status)" same "$work/336699.swf"

# Cleared by another process: rendered again from the changed template.
rm -f "$cache"/*.swf
page 993366
status="$(fetch "$base/movie.mml?v=1")"
check "a held movie cleared from the cache is rendered again ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/993366.swf'"
check "and stored again" [ "$(stored | wc -l)" = 1 ]

# Renamed over: the file at its name answers.
settle
fetch "$base/movie.mml?v=1" >/dev/null
status="$(fetch "$base/movie.mml?v=1")"
check "the new movie is held ($status)" same "$work/993366.swf"
page 112233
file="$(stored)"
cp "$work/112233.swf" "$cache/replacement.tmp"
mv "$cache/replacement.tmp" "$file"
status="$(fetch "$base/movie.mml?v=1")"
check "a held movie renamed over answers the new file ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/112233.swf'"

# Rewritten in place with as many bytes: the new bytes answer.
settle
fetch "$base/movie.mml?v=1" >/dev/null
fetch "$base/movie.mml?v=1" >/dev/null
python3 - "$file" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(-1, 2)
    last = f.read(1)
    f.seek(-1, 2)
    f.write(bytes([last[0] ^ 0xff]))
PY
cp "$file" "$work/rewritten.swf"
check "the rewrite kept the size" [ "$(stat -c %s "$file")" = "$(stat -c %s "$work/112233.swf")" ]
status="$(fetch "$base/movie.mml?v=1")"
check "a held movie rewritten in place answers the new bytes ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/rewritten.swf'"
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# Expired: rendered again once its time has passed.
rm -f "$cache"/*.swf
page 336699
start_server --cache +6 || exit 1
fetch "$base/movie.mml?v=2" >/dev/null
stored_at="$(date +%s)"
settle
fetch "$base/movie.mml?v=2" >/dev/null
status="$(fetch "$base/movie.mml?v=2")"
check "a short-lived movie is held ($status)" same "$work/336699.swf"
page 993366
sleep $((stored_at + 8 - $(date +%s)))
status="$(fetch "$base/movie.mml?v=2")"
check "an expired held movie is rendered again ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/993366.swf'"
stop_server

# Nothing held: the same answers from the file.
start_server --cache +1000000 --cache-memory 0 || exit 1
fetch "$base/movie.mml?v=3" >/dev/null
settle
status="$(fetch "$base/movie.mml?v=3")"
check "with --cache-memory 0 the stored movie answers from its file ($status)" same "$work/993366.swf"
# Emptied in place: no stored movie; the page is rendered and stored again.
: > "$(ls -t "$cache"/*.swf | head -1)"
status="$(fetch "$base/movie.mml?v=3")"
check "a stored movie emptied in place is rendered again ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/993366.swf'"
check "and stored again" bash -c "[ -s \"\$(ls -t '$cache'/*.swf | head -1)\" ]"
stop_server

end_checks
