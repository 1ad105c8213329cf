#!/usr/bin/env bash
# Each image is read once: a template with one <Image> opens the picture at
# most 2 times (the tag's probe, which sniffs the type through the same
# open and which the bitmap keeps, then the writer's decode, which does not
# sniff again), and one with two <Image> tags on the same file at most 3
# (the second tag probes, the bitmap is shared and decoded once). Every
# format the readers take, rendered by `korvanix render` and served by
# `korvanix serve`; the opens are counted by strace.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"
require_tool strace strace
require_tool python3 python3
require_tool curl curl
require_tool cjpeg libjpeg-turbo-progs
require_tool ppm2tiff libtiff-tools

work="$(mktemp -d /tmp/korvanix-opens-XXXXXX)"
server=""
# stop_server: the server traced by strace $server ends; strace follows it.
stop_server() {
  local traced
  traced="$(cat /proc/"$server"/task/*/children 2>/dev/null)"
  # shellcheck disable=SC2086
  kill -TERM ${traced:-$server} 2>/dev/null
}
trap '[ -n "$server" ] && { stop_server; wait "$server" 2>/dev/null; }; rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/bin"

# An 8 x 8 red picture in each format: PNG, BMP, GIF and the system's own
# container written here, JPEG and TIFF by the Debian tools from a PPM.
python3 - "$work/site" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]
w = h = 8
def save(name, data):
    open(folder + '/' + name, 'wb').write(data)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\0' + b'\xff\0\0' * w for _ in range(h))
save('a.png', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
     + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
rows = b'\0\0\xff' * w * h
save('a.bmp', b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54)
     + struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0) + rows)
# Two colours, LZW codes of 3 bits: a clear code before every two pixels
# keeps the table from growing.
codes = []
for p in range(w * h):
    if p % 2 == 0:
        codes.append(4)
    codes.append(0)
codes.append(5)
bits = acc = 0
data = bytearray()
for c in codes:
    acc |= c << bits
    bits += 3
    while bits >= 8:
        data.append(acc & 0xff)
        acc >>= 8
        bits -= 8
if bits:
    data.append(acc & 0xff)
save('a.gif', b'GIF89a' + struct.pack('<HHBBB', w, h, 0x80, 0, 0) + b'\xff\0\0\0\0\0'
     + b',' + struct.pack('<HHHHB', 0, 0, w, h, 0) + b'\x02' + bytes([len(data)]) + bytes(data) + b'\0;')
band = zlib.compress(b'\xff\0\0' * w * h)
save('a.bag', b'\0bag' + struct.pack('>I', 1) + struct.pack('>IIII', 1, 8 + len(band), w, h) + band)
save('a.ppm', b'P6 8 8 255\n' + b'\xff\0\0' * w * h)
PY
cjpeg -quality 80 -outfile "$work/site/a.jpg" "$work/site/a.ppm"
ppm2tiff "$work/site/a.ppm" "$work/site/a.tif" 2>/dev/null
formats=(png bmp gif jpg tif bag)

# opens TRACE FILE: the opens of the picture FILE in the strace file TRACE.
opens() { grep -c "/$2\"" "$1"; }

# The leak checker of a sanitizer build cannot run under ptrace.
traced() {
  local trace="$1"; shift
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -e trace=open,openat,openat2 -o "$trace" "$@"
}

# served TRACE PAGE: serves the site under strace, fetches PAGE once into
# $work/served.swf and stops the server; the answer's status in $status.
served() {
  local log="$work/serve.log"
  # strace itself in the background (no subshell between), so that the
  # server is its child and is the one stopped.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -e trace=open,openat,openat2 -o "$1" \
    "$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 >"$log" 2>&1 &
  server=$!
  local base=""
  for _ in $(seq 1 100); do
    base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$log")"
    [ -n "$base" ] && break
    sleep 0.1
  done
  status=$(curl -s --max-time 20 -o "$work/served.swf" -w '%{http_code}' "$base/$2")
  stop_server
  wait "$server"
  server=""
}

# same_answer SERVED RENDERED: answered 200 with the rendered movie's bytes.
same_answer() { [ "$status" = 200 ] && cmp -s "$1" "$2"; }

for f in "${formats[@]}"; do
  printf '<mml>\n<Image src="a.%s"/>\n</mml>\n' "$f" >"$work/site/one-$f.mml"
  printf '<mml>\n<Image src="a.%s"/>\n<Image src="a.%s" pos="20,20"/>\n</mml>\n' "$f" "$f" >"$work/site/two-$f.mml"
  for tags in one two; do
    most=2
    [ "$tags" = two ] && most=3
    trace="$work/$tags-$f.trace"
    traced "$trace" "$program" render "$work/site/$tags-$f.mml" -o "$work/$tags-$f.swf" >"$work/$tags-$f.out" 2>&1
    result=$?
    count=$(opens "$trace" "a.$f")
    check "$f, $tags tag(s), render: the movie is made without a message" \
      [ "$result" -eq 0 -a -s "$work/$tags-$f.swf" -a ! -s "$work/$tags-$f.out" ]
    check "$f, $tags tag(s), render: at most $most opens (counted $count)" [ "$count" -ge 1 -a "$count" -le "$most" ]
    served "$work/served-$tags-$f.trace" "$tags-$f.mml"
    count=$(opens "$work/served-$tags-$f.trace" "a.$f")
    check "$f, $tags tag(s), served: the movie rendered is the one served" \
      same_answer "$work/served.swf" "$work/$tags-$f.swf"
    check "$f, $tags tag(s), served: at most $most opens (counted $count)" [ "$count" -ge 1 -a "$count" -le "$most" ]
  done
done
end_checks
