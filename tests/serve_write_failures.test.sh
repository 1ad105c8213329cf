#!/usr/bin/env bash
# Writes beside the answers that fail are told, once when they begin to fail
# and once when they work again, never once per page: `korvanix serve
# --cache` on a cache folder it cannot write (told at start, every page
# still answered), stores that fail later and work again, and log blocks
# lost to a full disk, in `korvanix serve` and `korvanix render`. The tests
# run as root in CI, which permissions do not stop, so the folders and files
# that cannot be written are made so for root too: the cache folder a link
# to a folder of /proc (where no file can be made) or a plain file, the log
# file a link to /dev/full (every write fails: "No space left on device").
# Runs servers on free loopback ports.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
make_work write-failures

mkdir -p "$work/site" "$work/folder"
cp -r "$top/bin" "$work/bin"
rm -rf "$work/bin/cache" "$work/bin/korvane.log"
printf '<Media width="100" height="100"><Frame/></Media>\n' > "$work/site/page.mml"
# A page whose log holds a warning, so that each one writes a log block.
printf '<Media width="100" height="100" bogus="1"><Frame/></Media>\n' > "$work/site/warns.mml"
unwritable=/proc/self/fdinfo
[ -d "$unwritable" ] || { echo "FAIL $unwritable is no folder"; exit 1; }

# set_cache TARGET: the bin directory's cache/ becomes a link to TARGET, in
# one rename.
set_cache() {
  ln -sfn "$1" "$work/bin/cache.new" && mv -T "$work/bin/cache.new" "$work/bin/cache"
}
# pages FROM TO: GETs of the page with queries FROM..TO (each a movie of its
# own to store); the statuses, one line.
pages() {
  local i
  for i in $(seq "$1" "$2"); do curl -s --max-time 10 -o /dev/null -w '%{http_code} ' "$base/${page:-page.mml}?i=$i"; done
}
stored() { ls "$work/folder" | grep -c '\.swf$'; }
said() { grep -c "$1" "$server_log"; }  # said TEXT: lines of the server's output holding TEXT

# 1. The cache folder cannot be written at start: one line says so, every
#    page is answered, no page adds a line; each change a page meets is
#    also a record of the log file, in that page's block.
set_cache "$unwritable"
start_server --cache +100 || exit 1
server_log="$work/serve-$serve_count.log"
statuses="$(pages 1 5)"
check "a cache folder that cannot be written: pages are answered ($statuses)" [ "$statuses" = "200 200 200 200 200 " ]
check "... told once, at start ($(said 'cannot store movies'))" [ "$(said 'cannot store movies')" = 1 ]
check "... in one line naming the folder and the reason" \
  grep -q "^korvanix serve: cannot store movies in the cache folder $work/bin/cache/: .*; pages are rendered without being stored until a store works$" "$server_log"

# 2. The folder can be written again: one line at the first store, with the
#    count of the stores that failed (the check at start and five pages).
set_cache "$work/folder"
statuses="$(pages 6 8)"
check "a cache folder written again: pages are answered and stored ($statuses, $(stored) stored)" \
  bash -c '[ "$1" = "200 200 200 " ] && [ "$2" = 3 ]' _ "$statuses" "$(stored)"
check "... told once ($(said 'again'))" [ "$(said 'again')" = 1 ]
check "... with the count of failed stores" \
  grep -q "^korvanix serve: movies are stored in the cache folder $work/bin/cache/ again, after 6 failed stores$" "$server_log"

# 3. Stores fail again (a file where the folder was): one more line, none per
#    page; the movie stored before is still served.
printf 'not a folder\n' > "$work/plain"
set_cache "$work/plain"
statuses="$(pages 9 12)"
check "stores failing again: pages are answered ($statuses)" [ "$statuses" = "200 200 200 200 " ]
check "... told once more ($(said 'cannot store movies') lines in all)" [ "$(said 'cannot store movies')" = 2 ]
check "... with its own reason" grep -q "cannot store movies in the cache folder .*: Not a directory;" "$server_log"
lines="$(wc -l < "$server_log")"
stop_server
check "no other line was written ($lines in all: the address, three changes)" [ "$lines" = 4 ]

# 4. The log file on a full disk: its first lost block is told, later ones
#    are not; once it can be written, one line with the count, and the
#    block written then begins with a record of the lost ones.
set_cache "$work/folder"
check "the changes met by pages went to the log file too" \
  bash -c '[ "$(grep -c "stored in the cache folder again, after 6 failed stores" "$1")" = 1 ] && [ "$(grep -c "The movie could not be stored in the cache folder: Not a directory" "$1")" = 1 ]' _ "$work/bin/korvane.log"
rm -f "$work/bin/korvane.log"
ln -s /dev/full "$work/bin/korvane.log"
page=warns.mml
start_server || exit 1
server_log="$work/serve-$serve_count.log"
statuses="$(pages 1 4)"
check "a log file on a full disk: pages are answered ($statuses)" [ "$statuses" = "200 200 200 200 " ]
check "... told once ($(said 'cannot write the log file'))" [ "$(said 'cannot write the log file')" = 1 ]
check "... naming the file and the reason" \
  grep -q "^korvanix serve: cannot write the log file $work/bin/korvane.log: No space left on device; its blocks are lost until a write works$" "$server_log"
rm "$work/bin/korvane.log"
statuses="$(pages 5 6)"
check "a log file written again: told once, with the count of lost blocks" \
  bash -c '[ "$(grep -c "is written again" "$1")" = 1 ] && grep -q "^korvanix serve: the log file .*/korvane.log is written again, after 4 lost blocks$" "$1"' _ "$server_log"
check "... the block written then tells of the lost ones" \
  grep -q "4 earlier blocks of the log were lost: the log file could not be written" "$work/bin/korvane.log"
check "... and both blocks are in the file ($(grep -c '^\[20' "$work/bin/korvane.log"))" \
  [ "$(grep -c '^\[20' "$work/bin/korvane.log")" = 2 ]
stop_server

# 5. `korvanix render` tells a log file it cannot write, and still writes
#    the movie.
rm -f "$work/bin/korvane.log"
ln -s /dev/full "$work/bin/korvane.log"
"$program" render "$work/site/warns.mml" --bin "$work/bin" -o "$work/out.swf" 2> "$work/render.err"
rendered=$?
check "render on a full log disk: the movie is written (exit $rendered)" \
  bash -c '[ "$1" = 0 ] && [ "$(head -c 3 "$2")" = FWS -o "$(head -c 3 "$2")" = CWS ]' _ "$rendered" "$work/out.swf"
check "... and the lost log is told in one line" \
  bash -c '[ "$(grep -c "cannot write the log file" "$1")" = 1 ] && grep -q "^korvanix render: cannot write the log file .*/korvane.log: No space left on device;" "$1"' _ "$work/render.err"

end_checks
