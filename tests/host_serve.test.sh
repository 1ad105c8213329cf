#!/usr/bin/env bash
# Starts `korvanix serve` on a free loopback port over a small site and checks
# real answers with curl: static files, a template page (a movie starting with
# "FWS" once templates render, a clean failure until then), the headers for
# HTTP/1.0 and 1.1, the refusal of paths that leave the root and of reserved
# variable names, the HTML-first road, and a clean stop. Bounded in time.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
program="$build/host/korvanix"
if [ ! -x "$program" ]; then
  echo "korvanix program not built"
  exit 77
fi
if ! command -v curl >/dev/null; then
  echo "curl not installed"
  exit 77
fi

work="$(mktemp -d /tmp/korvanix-serve-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# The site, and a copy of the shipped bin folder (the server writes its log
# and cache there).
mkdir -p "$work/site/sub"
cp -r "$top/bin" "$work/bin"
printf 'hello\n' > "$work/site/hello.txt"
printf 'secret\n' > "$work/secret.txt"
cat > "$work/site/movie.mml" <<'EOF'
<Media width="200" height="100" color="#336699">
<Frame/>
</Media>
EOF

# Starts a server with the given extra arguments; sets $base.
start_server() {
  local log="$work/serve-$#.log"
  "$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 "$@" >"$log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  base=""
  for _ in $(seq 1 100); do
    base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$log")"
    [ -n "$base" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "server did not start:"; cat "$log"
  return 1
}

# fetch URL [curl options...]: headers to $work/h, body to $work/b, status echoed.
fetch() {
  local url="$1"; shift
  curl -s --max-time 10 -D "$work/h" -o "$work/b" -w '%{http_code}' "$@" "$url"
}
header() {  # header NAME: the value of the first header of that name
  tr -d '\r' < "$work/h" | awk -v name="$(echo "$1" | tr 'A-Z' 'a-z')" -F': ' \
    'tolower($1) == name { print substr($0, length($1) + 3); exit }'
}
header_exact() {  # header_exact NAME: 0 when a header is spelled exactly so
  tr -d '\r' < "$work/h" | grep -q "^$1: "
}
body_size() { stat -c %s "$work/b"; }

start_server || exit 1

# Static files.
status="$(fetch "$base/hello.txt")"
check "static file answers 200" [ "$status" = 200 ]
check "static file content type" [ "$(header Content-Type)" = "text/plain; charset=utf-8" ]
check "static file body" [ "$(cat "$work/b")" = hello ]
status="$(fetch "$base/nothing.txt")"
check "missing file answers 404" [ "$status" = 404 ]

# Paths that leave the root.
status="$(fetch "$base/../secret.txt" --path-as-is)"
check "../ is refused" [ "$status" = 403 ]
status="$(fetch "$base/sub/../../secret.txt" --path-as-is)"
check "sub/../../ is refused" [ "$status" = 403 ]
status="$(fetch "$base/%2e%2e/secret.txt" --path-as-is)"
check "encoded ../ is refused" [ "$status" = 403 ]
check "nothing of the secret was sent" bash -c "! grep -q secret '$work/b'"

# Reserved variable names.
status="$(fetch "$base/movie.mml?media.width=1")"
check "media.* from the query is refused" [ "$status" = 400 ]
status="$(fetch "$base/movie.mml" --data 'System.Log=info')"
check "system.* from a form is refused" [ "$status" = 400 ]
status="$(fetch "$base/movie.mml?$(printf 'n%.0s' $(seq 1 60))=1")"
check "a variable name that is too long is refused" [ "$status" = 400 ]
check "the refusal names the reason" grep -q "Variable name is too big" "$work/b"

# The template page: a movie when templates render, a clean failure until then.
if "$program" render "$work/site/movie.mml" --bin "$work/bin" -o "$work/render.swf" 2>"$work/render.err"; then
  status="$(fetch "$base/movie.mml?name=x")"
  check "template page answers 200" [ "$status" = 200 ]
  check "movie content type" [ "$(header Content-Type)" = "application/x-shockwave-flash" ]
  check "movie starts with FWS" [ "$(head -c 3 "$work/b")" = FWS ]
  check "HTTP/1.1 answer has no Content-length from the page" bash -c "! tr -d '\r' < '$work/h' | grep -q '^Content-length: '"
  status="$(fetch "$base/movie.mml" -0)"
  check "HTTP/1.0 template page answers 200" [ "$status" = 200 ]
  check "HTTP/1.0 Content-length as the page wrote it" header_exact Content-length
  check "HTTP/1.0 Content-length is the body size" [ "$(header Content-length)" = "$(body_size)" ]
  check "HTTP/1.0 movie starts with FWS" [ "$(head -c 3 "$work/b")" = FWS ]
  status="$(fetch "$base/movie.mml" --data 'name=x+y')"
  check "POST template page answers 200" [ "$status" = 200 ]
  # Pages in parallel, each with its own component and engine.
  curls=()
  for i in $(seq 1 8); do
    curl -s --max-time 20 -o "$work/parallel-$i" -w '%{http_code}\n' "$base/movie.mml?i=$i" >"$work/parallel-$i.status" &
    curls+=($!)
  done
  wait "${curls[@]}"
  parallel_ok=yes
  for i in $(seq 1 8); do
    [ "$(cat "$work/parallel-$i.status")" = 200 ] && [ "$(head -c 3 "$work/parallel-$i")" = FWS ] || parallel_ok=no
  done
  check "eight pages in parallel all answer with a movie" [ "$parallel_ok" = yes ]
else
  status="$(fetch "$base/movie.mml")"
  check "template page fails cleanly with 500" [ "$status" = 500 ]
  check "failure is plain text" [ "$(header Content-Type)" = "text/plain; charset=utf-8" ]
  check "failure names the exception" grep -q "Could not load media or template\|Could not access media or template" "$work/b"
  status="$(fetch "$base/movie.mml" -0)"
  check "HTTP/1.0 failure answers 500 with a length" bash -c "[ '$status' = 500 ] && [ \"\$(tr -d '\r' < '$work/h' | sed -n 's/^Content-Length: //Ip')\" = \"\$(stat -c %s '$work/b')\" ]"
fi

# Internet Explorer's content-type probe gets an empty answer of the movie's
# type without a generation.
status="$(fetch "$base/movie.mml" -A contype)"
check "probe answers 200" [ "$status" = 200 ]
check "probe answer has the movie's type" [ "$(header Content-Type)" = "application/x-shockwave-flash" ]
check "probe answer is empty" [ "$(body_size)" = 0 ]
check "probe answer expires in the past" [ "$(header Expires)" = "Sat, 01 Jan 2000 01:01:01 GMT" ]

# A clean stop.
kill -TERM "$server_pid"
stopped=no
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then stopped=yes; break; fi
  sleep 0.1
done
check "server stops on SIGTERM" [ "$stopped" = yes ]
wait "$server_pid"
check "server exits with 0" [ "$?" = 0 ]

# The HTML-first road: the page first answers with the plug-in page, which
# names the movie's own request.
start_server --html-first || exit 1
status="$(fetch "$base/movie.mml?a=1")"
check "html-first answers 200" [ "$status" = 200 ]
check "html-first answers HTML" [ "$(header Content-Type)" = "text/html" ]
check "plug-in page names the movie's request" grep -q '/movie.mml?a=1&amp;_media' "$work/b"
status="$(fetch "$base/movie.mml?a=\"><script>")"
check "plug-in page does not reflect markup from the query" bash -c "! grep -q '\"><script>' '$work/b'"
status="$(fetch "$base/movie.mml?a=1&_media")"
check "movie request goes on to generate" bash -c "[ '$status' = 200 ] || [ '$status' = 500 ]"
check "movie request is no plug-in page" bash -c "! grep -q '<embed' '$work/b'"

# Player check: the page in headless Chromium with the site's Flash player
# script, when the player is installed and templates render.
ruffle="$top/tests/player/node_modules/@ruffle-rs/ruffle"
if [ -s "$work/render.swf" ] && command -v node >/dev/null && command -v chromium >/dev/null \
   && [ -d "$top/tests/player/node_modules/playwright-core" ] && [ -d "$ruffle" ]; then
  mkdir -p "$work/site/ruffle"
  cp "$ruffle"/*.js "$ruffle"/*.wasm "$work/site/ruffle/"
  check "template page plays in the browser's player" \
    timeout 120 node "$top/tests/host/data/served_page_check.mjs" "$base/movie.mml?a=1" "$work/render.swf"
else
  echo "skip player check (player not installed or templates not rendering)"
fi

kill -TERM "$server_pid"
wait "$server_pid"
check "second server exits with 0" [ "$?" = 0 ]

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
