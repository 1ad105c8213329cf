#!/usr/bin/env bash
# Answers per second of `korvanix serve` on a page of six text paragraphs,
# from 1 and from 8 wrk connections (one thread each), on a free loopback
# port. The movie cache is off, so every request renders the page.
#   bench/serve_text_pages.sh BUILD_DIR [SECONDS]
# BUILD_DIR holds host/korvanix (a Release build; KORVANIX_PROGRAM names
# another program). Prints one line per run.
set -euo pipefail
build="$1"
seconds="${2:-10}"
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/bench/serve_bench_support.sh"
program="${KORVANIX_PROGRAM:-$build/host/korvanix}"
[ -x "$program" ] || { echo "no $program" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

paragraph="The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!
AVATAR WAVE Typography: kerning pairs like AV, To, Yo, LT and P. are looked up for every pair of
letters, 0123456789 (digits), and a few more words to fill three lines."
{
  echo '<?xml version="1.0"?>'
  echo '<mml><Media width="500" height="600"/>'
  for i in 0 1 2 3 4 5; do
    echo "<Text font=\"DejaVu Sans\" size=\"$((i % 2 ? 12 : 16))\" pos=\"10,$((10 + i * 90))\" width=\"480\">$paragraph</Text>"
  done
  echo '</mml>'
} > "$work/page.mml"

start_serve "$program" "$work/serve.log" --root "$work" --threads 8
server="$served_pid"
curl -sf -o "$work/page.swf" "$served_base/page.mml"
echo "page: $(stat -c %s "$work/page.swf") bytes"

for connections in 1 8; do
  rate="$(wrk -t"$connections" -c"$connections" -d"${seconds}s" "$served_base/page.mml" |
    awk '/Requests\/sec/ {print $2}')"
  echo "connections=$connections answers_per_second=$rate load=$(machine_load)"
done
