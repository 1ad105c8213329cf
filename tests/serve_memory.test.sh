#!/usr/bin/env bash
# `korvanix serve` holds a bounded amount of memory for requests, whatever its
# clients announce or send, on a free loopback port:
#   1. 500 connections each send a head announcing a body of --max-body minus
#      one byte, and nothing more;
#   2. 40 connections each announce such a body and send 2 MiB of it, 80 MiB
#      in all, past the total bound (--max-buffered 16 MiB);
#   3. a form of 4,194,304 one-letter fields (8 MiB) is posted to a static
#      file and to a page;
#   4. eight forms of one value of 8 MiB each are posted to a page at once.
# Meanwhile a page, a static file and a small form are answered; the server's
# peak resident memory stays within a stated bound above its idle size;
# every stalled body ends with 408 after the body time; and the large form
# is split only for the page, no further than --max-fields (413). Raw
# requests go through bash's /dev/tcp.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool timeout coreutils
make_work memory

# A sanitized server keeps the blocks it frees in quarantine for a while; a
# small quarantine makes its resident memory that of what it holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:thread_local_quarantine_size_kb=64"

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
printf 'hello\n' > "$work/site/hello.txt"
cat > "$work/site/form.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = "{name}"; trace(s);</Script></Frame>
</Media>
EOF

max_body=8388608
max_buffered=16777216
body_seconds=10
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status"; }
peak_kb() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status"; }
head_of_body() {
  printf 'POST /form.mml HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n'
  printf 'Content-Length: %d\r\n\r\n' $((max_body - 1))
}

# normal_requests WHEN: a page, a static file and a small form are answered.
normal_requests() {
  local status
  status="$(fetch "$base/form.mml?name=got")"
  check "$1: a page is answered with its movie ($status)" \
    bash -c '[ "$1" = 200 ] && [ "$(head -c 3 "$2")" = FWS ] && grep -q -a got "$2"' _ "$status" "$work/b"
  status="$(fetch "$base/hello.txt")"
  check "$1: a static file is answered ($status)" bash -c '[ "$1" = 200 ] && grep -qx hello "$2"' _ "$status" "$work/b"
  status="$(fetch "$base/form.mml" --data-urlencode 'name=posted')"
  check "$1: a small form is answered ($status)" \
    bash -c '[ "$1" = 200 ] && grep -q -a posted "$2"' _ "$status" "$work/b"
}

# The bound is a number of bytes.
"$program" serve --root "$work/site" --max-buffered lots > "$work/usage" 2>&1
usage_status=$?
check "--max-buffered refuses what is not a number (exit status $usage_status)" \
  bash -c '[ "$1" = 2 ] && grep -q -- "--max-buffered needs a whole number" "$2"' _ "$usage_status" "$work/usage"

# Every client comes from one address: no cap on its share of the connections.
start_server --max-body "$max_body" --max-buffered "$max_buffered" --body-timeout "$body_seconds" \
  --max-connections 1000 --max-connections-per-address 0 || exit 1
# The first page of a process reads the fonts: idle is measured after it.
fetch "$base/form.mml?name=first" >/dev/null
idle="$(rss_kb)"
echo "idle resident memory: ${idle} kB"

# 1. Heads that announce large bodies reserve nothing: memory grows with
#    the bytes that arrive.
stalled=()
for i in $(seq 1 500); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  head_of_body >&"$fd"
  stalled+=("$fd")
done
normal_requests "with 500 announced bodies"
peak="$(peak_kb)"
grown=$((peak - idle))
echo "500 announced bodies of $((max_body - 1)) bytes: peak resident memory ${peak} kB, ${grown} kB above idle"
check "500 announced bodies: the peak stays within 64 MiB above idle (${grown} kB)" [ "$grown" -lt 65536 ]
timed_out=0
for fd in "${stalled[@]}"; do
  line=""
  IFS= read -r -t $((body_seconds * 6)) line <&"$fd"
  [[ "$line" == "HTTP/1.1 408"* ]] && timed_out=$((timed_out + 1))
  exec {fd}>&-
done
check "each of the 500 stalled bodies ends with 408 after the body time ($timed_out did)" [ "$timed_out" = 500 ]
normal_requests "after the 500"

# 2. Bodies that are sent past the total bound wait: the server stops
#    reading them. Each client writes in the background (its writes block
#    once the server stops reading), then reads the answer.
before="$(peak_kb)"
clients=()
for i in $(seq 1 40); do
  (
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    head_of_body >&"$fd"
    head -c 2097152 /dev/zero >&"$fd" 2>/dev/null &
    line=""
    IFS= read -r -t $((body_seconds * 6)) line <&"$fd"
    printf '%s\n' "${line%$'\r'}" > "$work/answer-$i"
    kill "$!" 2>/dev/null
  ) &
  clients+=("$!")
done
sleep 1
normal_requests "with 40 bodies past the bound"
wait "${clients[@]}"
peak="$(peak_kb)"
grown=$((peak - idle))
echo "40 bodies of 2 MiB sent, total bound $max_buffered bytes: peak resident memory ${peak} kB" \
  "(${before} kB before), ${grown} kB above idle"
check "bodies past the bound: the peak stays within 64 MiB above idle (${grown} kB)" [ "$grown" -lt 65536 ]
timed_out="$(cat "$work"/answer-* | grep -c '^HTTP/1.1 408')"
check "each of the 40 bodies ends with 408 after the body time ($timed_out did)" [ "$timed_out" = 40 ]
normal_requests "after the 40"
# A body of 4 MiB is then read whole.
head -c 4194304 /dev/zero > "$work/large"
status="$(fetch "$base/hello.txt" --data-binary @"$work/large")"
check "a body of 4 MiB is then read and answered" bash -c '[ "$1" = 200 ] && grep -qx hello "$2"' _ "$status" "$work/b"

# 3. A form of 4,194,304 fields: a static file is answered without it split,
#    a page refuses it at the field past --max-fields, and neither holds more
#    than the body (split whole, its fields took about 66 bytes a byte).
before="$(peak_kb)"
head -c $((max_body / 2)) /dev/zero | tr '\0' a | sed 's/a/a\&/g' > "$work/fields"
form_type='Content-Type: application/x-www-form-urlencoded'
status="$(fetch "$base/hello.txt" --data-binary @"$work/fields" -H "$form_type")"
check "a large form posted to a static file is answered ($status)" \
  bash -c '[ "$1" = 200 ] && grep -qx hello "$2"' _ "$status" "$work/b"
status="$(fetch "$base/form.mml" --data-binary @"$work/fields" -H "$form_type")"
check "a large form posted to a page is refused with 413 ($status)" \
  bash -c '[ "$1" = 413 ] && grep -q "Too many fields" "$2"' _ "$status" "$work/b"
peak="$(peak_kb)"
echo "a form of 4,194,304 fields to a static file and to a page: peak resident memory ${peak} kB" \
  "(${before} kB before)"
check "a large form: the peak grows by less than 64 MiB ($((peak - before)) kB)" [ $((peak - before)) -lt 65536 ]
normal_requests "after the large forms"

stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 4. A posted value costs what it weighs: eight posts of one value of 8 MiB
#    each, at once, to a page that never writes it raise the peak by no
#    more than three times the bodies (the value's bytes, then its UTF-16
#    text in the page's variables), not 19 times (every copy made on the
#    way, and the form rebuilt as media.query three times over).
posts=8
cat > "$work/site/quiet.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>trace("quiet");</Script></Frame>
</Media>
EOF
{ printf 'value='; head -c $((max_body - 64)) /dev/zero | tr '\0' v; } > "$work/value"
start_server --max-body "$max_body" --max-buffered $((posts * max_body + max_body)) --threads "$posts" \
  --max-connections-per-address 0 || exit 1
fetch "$base/quiet.mml" >/dev/null
idle="$(peak_kb)"
posters=()
for i in $(seq 1 "$posts"); do
  curl -s --max-time 60 -o "$work/posted-$i" -w '%{http_code}\n' -H "$form_type" --data-binary @"$work/value" \
    "$base/quiet.mml" > "$work/posted-status-$i" &
  posters+=("$!")
done
wait "${posters[@]}"
answered="$(cat "$work"/posted-status-* | grep -c '^200$')"
check "each of the $posts posts of 8 MiB is answered with the page ($answered were)" [ "$answered" = "$posts" ]
peak="$(peak_kb)"
bodies_kb=$((posts * max_body / 1024))
echo "$posts posts of one value of $max_body bytes: peak ${peak} kB, $((peak - idle)) kB above idle" \
  "($((100 * (peak - idle) / bodies_kb))% of the bodies)"
# Three times the bodies, and 48 MiB for the threads' arenas and stacks.
check "the posts raise the peak by at most three times their bodies ($((peak - idle)) kB)" \
  [ $((peak - idle)) -lt $((3 * bodies_kb + 49152)) ]
status="$(fetch "$base/form.mml" --data-urlencode 'name=small')"
check "a small form is answered after them ($status)" bash -c '[ "$1" = 200 ] && grep -q -a small "$2"' _ "$status" "$work/b"
stop_server
check "the second server exits with 0" [ "$server_status" = 0 ]
end_checks
