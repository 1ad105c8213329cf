#!/usr/bin/env bash
# encoding="mp3" where LAME cannot be had at run time: libavcodec is loaded
# beside a libmp3lame of the same name whose every function fails (built
# here from the names libavcodec asks for), so the encoder does not open.
# The sound keeps warning 111 and is written as the default 5-bit ADPCM;
# with the real library the same template writes MP3.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"
require_tool gcc g++
require_tool nm binutils
require_tool python3 python3

work="$(mktemp -d /tmp/korvanix-mp3-missing-XXXXXX)"
trap 'rm -rf "$work"' EXIT

codec="$(ldconfig -p | awk '/libavcodec\.so\.[0-9]+ .*x86-64/ {print $NF; exit}')"
[ -n "$codec" ] || { echo "FAIL libavcodec is not installed: package libavcodec-dev (scripts/install-deps.sh installs it)"; exit 1; }
mkdir -p "$work/lib"
nm -D --undefined-only "$codec" | awk '$2 ~ /^lame_/ {print "void *" $2 "(void) { return 0; }"}' > "$work/lib/stub.c"
check "libavcodec calls LAME" [ -s "$work/lib/stub.c" ]
gcc -shared -fPIC -Wl,-soname,libmp3lame.so.0 -o "$work/lib/libmp3lame.so.0" "$work/lib/stub.c" ||
  { echo "FAIL the stand-in library could not be built"; exit 1; }

python3 "$top/tests/media/data/make_wav.py" "$work/tone.wav" 22050 16 1 22050
printf '<mml>\n<Media width="100" height="50"/>\n<Sound src="tone.wav" encoding="mp3"/>\n</mml>\n' > "$work/t.mml"

# The format nibble of the movie's DefineSound (2 MP3, 1 ADPCM).
sound_format() {
  python3 - "$1" <<'PY'
import sys, zlib
data = open(sys.argv[1], "rb").read()
body = zlib.decompress(data[8:]) if data[:3] == b"CWS" else data[8:]
at = ((body[0] >> 3) * 4 + 5 + 7) // 8 + 4
while at + 2 <= len(body):
    head = body[at] | body[at + 1] << 8
    code, length, at = head >> 6, head & 0x3f, at + 2
    if length == 0x3f:
        length = int.from_bytes(body[at:at + 4], "little")
        at += 4
    if code == 14:
        print(body[at + 2] >> 4)
        break
    at += length
PY
}

LD_LIBRARY_PATH="$work/lib" "$program" render "$work/t.mml" -o "$work/fallback.swf" >"$work/out" 2>"$work/err"
check "without LAME the movie is written" [ "$?" = 0 ]
check "without LAME warning 111 names the sound" \
  grep -q "MP3 encoding not supported in '$work/tone.wav' - using native encoding" "$work/err" "$work/out"
check "without LAME the sound is ADPCM" [ "$(sound_format "$work/fallback.swf")" = 1 ]

"$program" render "$work/t.mml" -o "$work/mp3.swf" >"$work/out2" 2>"$work/err2"
check "with LAME the movie is written" [ "$?" = 0 ]
check "with LAME there is no warning" bash -c "! grep -q 'not supported' '$work/err2' '$work/out2'"
check "with LAME the sound is MP3" [ "$(sound_format "$work/mp3.swf")" = 2 ]
end_checks
