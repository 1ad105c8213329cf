#!/usr/bin/env bash
# Each image is read once: `korvanix render` of a template with one <Image>
# opens the picture at most 3 times (the tag's sniff and probe, which the
# bitmap keeps, then the writer's decode, which does not sniff again), and
# with two <Image> tags on the same file at most 5 (the second tag probes,
# the bitmap is shared and decoded once). The opens are counted by strace.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"
require_tool strace strace
require_tool python3 python3

work="$(mktemp -d /tmp/korvanix-opens-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# An 8 x 8 red PNG, written here.
python3 - "$work/a.png" <<'PY'
import struct, sys, zlib
w = h = 8
raw = b''.join(b'\0' + b'\xff\0\0' * w for _ in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
printf '<mml>\n<Image src="a.png"/>\n</mml>\n' >"$work/one.mml"
printf '<mml>\n<Image src="a.png"/>\n<Image src="a.png" pos="20,20"/>\n</mml>\n' >"$work/two.mml"

# opens NAME: renders NAME.mml under strace; the opens of a.png in $count,
# the exit status in $status. (The leak checker of a sanitizer build cannot
# run under ptrace.)
opens() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -e trace=open,openat,openat2 -o "$work/$1.trace" \
    "$program" render "$work/$1.mml" -o "$work/$1.swf" >"$work/$1.out" 2>&1
  status=$?
  count=$(grep -c 'a\.png"' "$work/$1.trace")
}

opens one
check "one tag: the movie is made" [ "$status" -eq 0 -a -s "$work/one.swf" ]
check "one tag: at most 3 opens (counted $count)" [ "$count" -ge 1 -a "$count" -le 3 ]
opens two
check "two tags on one file: the movie is made" [ "$status" -eq 0 -a -s "$work/two.swf" ]
check "two tags on one file: at most 5 opens (counted $count)" [ "$count" -ge 1 -a "$count" -le 5 ]
end_checks
