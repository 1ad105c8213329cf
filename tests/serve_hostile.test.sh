#!/usr/bin/env bash
# `korvanix serve` against hostile clients, on free loopback ports: bodies
# over the bound (chunked too), slow and idle clients beside a normal one,
# the cache folder under many distinct queries, request values put into
# script text, pipelined requests, forged and growing log files, the
# plug-in page's stage, error answers, chunked bodies with trailers, and a
# backslash before '{' in a value. Raw requests go through bash's /dev/tcp.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool timeout coreutils
make_work hostile

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
cat >> "$work/bin/korvanix.system.settings" <<'EOF'
system.logto=file
system.logmaxbytes=20000
system.cachemaxfiles=5
EOF
printf 'hello\n' > "$work/site/hello.txt"
cat > "$work/site/double.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = "{name}"; trace(s);</Script></Frame>
</Media>
EOF
cat > "$work/site/single.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = '{name}'; trace(s);</Script></Frame>
</Media>
EOF
cat > "$work/site/bare.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>var s = {name}; trace(s);</Script></Frame>
</Media>
EOF
cat > "$work/site/banner.mml" <<'EOF'
<Media width="468" height="60" color="#336699">
<Frame/>
</Media>
EOF
cat > "$work/site/logs.mml" <<'EOF'
<Media width="100" height="100">
<Frame><Place id="{name}"/></Frame>
</Media>
EOF

# A connection of our own: raw_open sets $raw to its descriptor.
raw_open() { exec {raw}<>"/dev/tcp/127.0.0.1/$port"; }
# raw_read FD SECONDS: what arrives until the server closes (at most SECONDS;
# the status of timeout is 124 when the server did not close).
raw_read() { timeout "$2" cat <&"$1"; }
rss_peak() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status"; }
# A push of the injected address as a string of its own (the getURL's
# argument): code, not data.
geturl_pattern='\x96..\x00javascript:alert\(1\)\x00'
runs_geturl() { LC_ALL=C grep -q -a -P "$geturl_pattern" "$1"; }

start_server --header-timeout 3 --max-body 1048576 || exit 1

# 1. Bodies over the bound, with a length or in chunks, are refused at once
#    and never held.
before="$(rss_peak)"
status="$(head -c 268435456 /dev/zero | curl -s --max-time 30 -o "$work/b" -w '%{http_code}' \
  -X POST -H 'Content-Type: application/x-www-form-urlencoded' -T - "$base/double.mml")"
check "a 256 MiB chunked body is refused with 413" [ "$status" = 413 ]
check "the refusal is a short text" grep -q "too large" "$work/b"
after="$(rss_peak)"
echo "peak resident memory: ${before} kB before, ${after} kB after the chunked body"
check "the chunked body was not held (peak grew by $((after - before)) kB)" [ $((after - before)) -lt 65536 ]
status="$(fetch "$base/double.mml" -X POST -H 'Content-Length: 9663676416' --data-binary '')"
check "an announced 9 GiB body is refused with 413" [ "$status" = 413 ]
# A body within the bound of 1,001 fields, each a variable of the page.
seq -f 'f%g=1' 1 1001 | paste -sd '&' > "$work/fields"
status="$(fetch "$base/double.mml" --data-binary @"$work/fields" -H 'Content-Type: application/x-www-form-urlencoded')"
check "a request setting more than 1000 variables is refused with 413" [ "$status" = 413 ]
check "the refusal says why" grep -q "Too many fields" "$work/b"

# 2. Slow clients: 200 connections sending a head a line at a time, 20 idle
#    kept-alive ones, and a normal request is still answered at once. (A
#    page's time is shown beside its time on a quiet server; the first page
#    of a process also reads the fonts, so it goes first.)
fetch "$base/double.mml?name=first" >/dev/null
time_quiet="$(curl -s --max-time 10 -o "$work/b" -w '%{time_total}' "$base/double.mml?name=quiet")"
slow=()
for i in $(seq 1 200); do
  raw_open
  printf 'GET /hello.txt HTTP/1.1\r\nHost: x\r\n' >&"$raw"
  slow+=("$raw")
done
idle=()
for i in $(seq 1 20); do
  raw_open
  printf 'GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n' >&"$raw"
  while IFS= read -r -t 5 line <&"$raw"; do
    [ "$line" = hello ] && break
  done
  idle+=("$raw")
done
check "idle connections had their answers" [ "${#idle[@]}" = 20 ]
time_static="$(curl -s --max-time 10 -o "$work/b" -w '%{time_total}' "$base/hello.txt")"
time_page="$(curl -s --max-time 10 -o "$work/b" -w '%{time_total}' "$base/double.mml?name=x")"
echo "with 200 slow and 20 idle connections open: static file ${time_static} s, page ${time_page} s" \
  "(${time_quiet} s without them)"
check "a static file is answered within a second" awk -v t="$time_static" 'BEGIN { exit !(t < 1) }'
check "a page is answered with its movie" [ "$(head -c 3 "$work/b")" = FWS ]
# The slow ones are told their time is over, and closed.
sleep 3.5
answer="$(raw_read "${slow[0]}" 3)"
check "a head not finished in its time gets 408 and the connection closes" \
  bash -c '[ "$1" != 124 ] && [[ "$2" == "HTTP/1.1 408"* ]]' _ "$?" "$answer"
for fd in "${slow[@]}" "${idle[@]}"; do exec {fd}>&-; done

# 5. Pipelined requests are all answered, in order, on one connection.
raw_open
printf 'GET /hello.txt?1 HTTP/1.1\r\nHost: x\r\n\r\nGET /double.mml?name=p2 HTTP/1.1\r\nHost: x\r\n\r\nGET /hello.txt?3 HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\n\r\nGET /hello.txt?5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&"$raw"
raw_read "$raw" 10 > "$work/pipelined"
check "pipelined requests end with the connection" [ "$?" != 124 ]
exec {raw}>&-
statuses="$(LC_ALL=C grep -a -o 'HTTP/1.1 [0-9]*' "$work/pipelined" | tr '\n' ' ')"
check "five pipelined requests get five answers in order ($statuses)" \
  [ "$statuses" = "HTTP/1.1 200 HTTP/1.1 200 HTTP/1.1 200 HTTP/1.1 404 HTTP/1.1 200 " ]

# 8. An error answer closes the connection at once; a chunked body with
#    trailers is read.
raw_open
printf 'GET /hello.txt HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n' >&"$raw"
answer="$(raw_read "$raw" 3)"
check "a malformed request gets 400 and the connection closes at once" \
  bash -c '[ "$1" != 124 ] && [[ "$2" == "HTTP/1.1 400"* ]]' _ "$?" "$answer"
exec {raw}>&-
raw_open
printf 'POST /double.mml HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nname=\r\n7;ext=1\r\ntrailed\r\n0\r\nChecksum: 1\r\n\r\n' >&"$raw"
raw_read "$raw" 10 > "$work/trailers"
exec {raw}>&-
check "a chunked body with trailers is answered 200" grep -q -a '^HTTP/1.1 200' "$work/trailers"
check "its form reached the page" grep -q -a -F trailed "$work/trailers"

# 4. Request values in script text stay data: the movie holds the value as
#    one string, and no injected getURL runs. The same value given on the
#    command line (trusted: it is code there) shows that the check sees an
#    injection.
"$program" render "$work/site/double.mml" --bin "$work/bin" -o "$work/trusted.swf" \
  -D 'name=x";getURL("javascript:alert(1)");var t="' 2>/dev/null
check "the check finds a getURL that runs" runs_geturl "$work/trusted.swf"
payloads=(
  'x";getURL("javascript:alert(1)");var t="'
  "x';getURL('javascript:alert(1)');var t='"
  'x\";getURL("javascript:alert(1)");//'
  'x\'
  $'x\ngetURL("javascript:alert(1)");'
  '</Script><Script>getURL("javascript:alert(1)");</Script>'
)
for page in double single bare; do
  for payload in "${payloads[@]}"; do
    status="$(fetch "$base/$page.mml" --get --data-urlencode "name=$payload")"
    shown="$(printf '%q' "$payload")"
    check "$page: $shown answers with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/b')\" = FWS ]"
    check "$page: $shown runs no getURL" bash -c '! LC_ALL=C grep -q -a -P "$1" "$2"' _ "$geturl_pattern" "$work/b"
    check "$page: $shown is one string of the movie" bash -c 'LC_ALL=C grep -q -a -F -- "$1" "$2"' _ "$payload" "$work/b"
  done
done
# 28.8: a backslash before '{' arrives as sent.
status="$(fetch "$base/double.mml" --get --data-urlencode 'name=a\{b}')"
check "a backslash before { in a value arrives as sent" bash -c 'LC_ALL=C grep -q -a -F "a\\{b}" "$1"' _ "$work/b"

# 6. The log: a value holding a line end forges no record; the file is kept
#    within its cap (system.logmaxbytes=20000 in this bin copy).
fetch "$base/logs.mml" --get --data-urlencode $'name=x\n[2026/01/01:00:00:00]:\n[e] In forged.mml: forged' >/dev/null
check "the value was logged" grep -q 'Unknown id' "$work/bin/korvane.log"
check "no forged record starts a line" bash -c "! grep -q '^\[e\] In forged.mml' '$work/bin/korvane.log'"
check "the line end shows escaped" grep -q -F 'x\n[2026/01/01:00:00:00]:\n[e] In forged.mml' "$work/bin/korvane.log"
long="$(head -c 4000 /dev/zero | tr '\0' 'v')"
for i in $(seq 1 40); do fetch "$base/logs.mml?name=$long$i" >/dev/null; done
size="$(stat -c %s "$work/bin/korvane.log")"
check "the log file stays within its cap ($size bytes)" [ "$size" -le 20000 ]
check "the full log was rotated" [ -s "$work/bin/korvane.log.1" ]
check "the rotated file is within the cap too" [ "$(stat -c %s "$work/bin/korvane.log.1")" -le 20000 ]
stop_server
check "the server exits with 0" [ "$server_status" = 0 ]

# 3. The cache folder stays within its cap (system.cachemaxfiles=5) under
#    distinct queries, and the stored movies answer.
start_server --cache +1000000 || exit 1
for i in $(seq 1 20); do fetch "$base/banner.mml?q=$i" >/dev/null; done
count="$(find "$work/bin/cache" -maxdepth 1 -name '*.swf' | wc -l)"
check "20 distinct queries leave 5 stored movies ($count)" [ "$count" = 5 ]
stored="$(find "$work/bin/cache" -maxdepth 1 -name '*.swf' -printf '%i %f\n' | sort)"
status="$(fetch "$base/banner.mml?q=20")"
check "the newest query is answered" [ "$status" = 200 ]
check "from its stored movie" [ "$(find "$work/bin/cache" -maxdepth 1 -name '*.swf' -printf '%i %f\n' | sort)" = "$stored" ]
stop_server
check "the caching server exits with 0" [ "$server_status" = 0 ]

# 7. The plug-in page embeds the movie at the template's stage.
start_server --html-first || exit 1
status="$(fetch "$base/banner.mml?a=1")"
check "html-first answers HTML" [ "$status" = 200 ]
check "the plug-in page has the stage's width and height" grep -q 'width="468" height="60"' "$work/b"
check "the plug-in page has the stage's colour" grep -q 'bgcolor="#336699"' "$work/b"
status="$(fetch "$base/banner.mml?a=1&_media")"
check "the movie's own request is the movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/b')\" = FWS ]"
stop_server
check "the html-first server exits with 0" [ "$server_status" = 0 ]

end_checks
