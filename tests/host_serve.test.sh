#!/usr/bin/env bash
# Starts `korvanix serve` on a free loopback port over a small site and checks
# real answers with curl: static files, a template page (a movie starting with
# "FWS"), a template that fails (a clean 500 answer), the headers for
# HTTP/1.0 and 1.1, the refusal of paths that leave the root and of reserved
# variable names, the HTML-first road, the cache road (--cache), and a clean
# stop. Bounded in time.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
# make_work, check, start_server, fetch, header
. "$top/tests/serve_test_support.sh"
make_work serve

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
cat > "$work/site/greet.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame>{name}</Frame>
</Media>
EOF
cat > "$work/site/say.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>trace('{name}');</Script></Frame>
</Media>
EOF
cat > "$work/site/query.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>trace('{media.query}');</Script></Frame>
</Media>
EOF
# A damaged compressed Flash movie under a template's name: its body is no
# zlib stream.
printf 'CWS\006\040\000\000\000damaged' > "$work/site/broken.mml"

header_exact() {  # header_exact NAME: 0 when a header is spelled exactly so
  tr -d '\r' < "$work/h" | grep -q "^$1: "
}
body_size() { stat -c %s "$work/b"; }
# same_head WHAT URL: a HEAD of the URL, asked first, has the status, type
# and length of the GET that follows it, whose length is its body's.
same_head() {
  local what="$1" url="$2" asked got
  asked="$(fetch "$url" -I)|$(header Content-Type)|$(header Content-Length)"
  got="$(fetch "$url")|$(header Content-Type)|$(header Content-Length)"
  check "HEAD $what has GET's head ($asked; $got)" \
    bash -c '[ "$1" = "$2" ] && [ "${2##*|}" = "$3" ]' _ "$asked" "$got" "$(body_size)"
}
# parallel_fetch COUNT PREFIX URL: COUNT requests at once; body i to
# $work/PREFIX-i, its status to $work/PREFIX-i.status.
parallel_fetch() {
  local count="$1" prefix="$2" url="$3" i
  local curls=()
  for i in $(seq 1 "$count"); do
    curl -s --max-time 30 -o "$work/$prefix-$i" -w '%{http_code}\n' "${url//\{i\}/$i}" >"$work/$prefix-$i.status" &
    curls+=($!)
  done
  wait "${curls[@]}"
}

start_server || exit 1

# Static files.
status="$(fetch "$base/hello.txt")"
check "static file answers 200" [ "$status" = 200 ]
check "static file content type" [ "$(header Content-Type)" = "text/plain; charset=utf-8" ]
check "static file body" [ "$(cat "$work/b")" = hello ]
status="$(fetch "$base/nothing.txt")"
check "missing file answers 404" [ "$status" = 404 ]

# A folder is its index page; asked for without its '/', the client is sent
# to the folder's own URL, so that the page's relative links are the folder's.
printf '<a href="hello.txt">here</a>\n' > "$work/site/sub/index.html"
printf 'sub hello\n' > "$work/site/sub/hello.txt"
status="$(fetch "$base/sub/")"
check "a folder answers its index page" bash -c "[ '$status' = 200 ] && grep -q 'href=\"hello.txt\"' '$work/b'"
folder_cases=(
  "/sub|/sub/"
  "/sub?x=1&y=2|/sub/?x=1&y=2"
  "//sub|/sub/"
)
for entry in "${folder_cases[@]}"; do
  asked="${entry%%|*}"
  status="$(fetch "$base$asked" --path-as-is)"
  check "$asked is sent to ${entry#*|} ($status, $(header Location))" \
    bash -c "[ '$status' = 301 ] && [ \"\$1\" = '${entry#*|}' ]" _ "$(header Location)"
done
status="$(curl -s --max-time 10 -L -o "$work/b" -w '%{http_code}' "$base/sub")"
check "following it, the folder's index page ($status)" bash -c "[ '$status' = 200 ] && grep -q here '$work/b'"
mkdir -p "$work/site/bare"
status="$(fetch "$base/bare")"
check "a folder without an index page answers 404 ($status)" [ "$status" = 404 ]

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
status="$(fetch "$base/movie.mml?med%C4%B0a.width=1")"
check "media.* spelled with a capital dotted I is refused" [ "$status" = 400 ]
status="$(fetch "$base/movie.mml?system.x%24=1")"
check "system.* that is no plain name either is refused" [ "$status" = 400 ]
# Fields that are no plain names are left out of the page's variables, the
# page answered: the requests exactly as players form them (a movie's
# getURL and loadVariables add "$version"; a movie of the plug-in page
# carries its "_media" marker), and a data set's row count, which a request
# never sets.
player_query='name=Zoe&%24version=LNX+32%2C0%2C0%2C0&_media=1&%23sales=1999999999'
status="$(fetch "$base/say.mml?$player_query")"
check "a GET as players form it answers 200 ($status)" [ "$status" = 200 ]
check "the GET's plain field reaches the page" grep -q -a -F "Zoe" "$work/b"
status="$(fetch "$base/say.mml" --data "$player_query")"
check "a POST as players form it answers 200 ($status)" [ "$status" = 200 ]
check "the POST's plain field reaches the page" grep -q -a -F "Zoe" "$work/b"
serve_log="$work/serve-$serve_count.log"
check "a field left out is named on standard error, once for each request" \
  [ "$(grep -c -F "/say.mml: left out of the page's variables, as field names are letters, digits, '_' and '.': \$version, #sales" "$serve_log")" = 2 ]
status="$(fetch "$base/movie.mml?$(printf 'a%%0Ab%%24=1&%.0s' $(seq 1 20))x=1")"
check "twenty fields left out answer 200 ($status)" [ "$status" = 200 ]
check "twenty fields left out make one line that names a few, escaped" \
  grep -q -F "/movie.mml: left out of the page's variables, as field names are letters, digits, '_' and '.': a\\nb\$, a\\nb\$, a\\nb\$, a\\nb\$, a\\nb\$, a\\nb\$, a\\nb\$, a\\nb\$ (and 12 more)" "$serve_log"
# A page whose name holds a line end: what is echoed of it, on standard
# error and in the log file, cannot start a line of its own.
printf '<Media width="20" height="20">\n<Frame><Image src="gone.png"/></Frame>\n</Media>\n' \
  > "$work/site/$(printf 'line\nFORGED.mml')"
status="$(fetch "$base/line%0AFORGED.mml")"
check "a page whose name holds a line end answers ($status)" [ "$status" = 200 ]
check "its errors are echoed on standard error with the line end escaped" \
  grep -q -F '/line\nFORGED.mml: ' "$serve_log"
check "no line of standard error starts with what followed the line end" bash -c "! grep -q '^FORGED' '$serve_log'"
check "the log file names the page with the line end escaped" grep -q -F 'line\nFORGED.mml on frame 0' "$work/bin/korvane.log"
check "no line of the log file starts with what followed the line end" \
  bash -c "! grep -q '^FORGED' '$work/bin/korvane.log'"
status="$(fetch "$base/movie.mml?$(printf 'n%.0s' $(seq 1 60))=1")"
check "a variable name that is too long is refused" [ "$status" = 400 ]
check "the refusal names the reason" grep -q "Variable name is too big" "$work/b"

# The template page: a movie.
check "the template renders on the command line" \
  "$program" render "$work/site/movie.mml" --bin "$work/bin" -o "$work/render.swf"
status="$(fetch "$base/movie.mml?name=x")"
check "template page answers 200" [ "$status" = 200 ]
check "movie content type" [ "$(header Content-Type)" = "application/x-shockwave-flash" ]
check "a page's answer is dated ($(header Date))" bash -c '[[ "$1" =~ ^[A-Z][a-z][a-z],\ [0-9]{2}\ [A-Z][a-z][a-z]\ [0-9]{4}\ [0-9:]{8}\ GMT$ ]]' _ "$(header Date)"
check "movie starts with FWS" [ "$(head -c 3 "$work/b")" = FWS ]
check "HTTP/1.1 answer has no Content-length from the page" bash -c "! tr -d '\r' < '$work/h' | grep -q '^Content-length: '"
status="$(fetch "$base/movie.mml" -0)"
check "HTTP/1.0 template page answers 200" [ "$status" = 200 ]
check "HTTP/1.0 Content-length as the page wrote it" header_exact Content-length
check "HTTP/1.0 Content-length is the body size" [ "$(header Content-length)" = "$(body_size)" ]
check "HTTP/1.0 movie starts with FWS" [ "$(head -c 3 "$work/b")" = FWS ]
status="$(fetch "$base/movie.mml" --data 'name=x+y')"
check "POST template page answers 200" [ "$status" = 200 ]
# Request values are text: markup in them is no markup of the template.
status="$(fetch "$base/greet.mml" --get --data-urlencode "name=<Script>trace('INJECTED');</Script>")"
check "markup in a request value answers 200" [ "$status" = 200 ]
check "markup in a request value is not run" bash -c "! grep -q -a INJECTED '$work/b'"
status="$(fetch "$base/say.mml" --get --data-urlencode 'name=a<b>&"c')"
check "a request value with markup characters answers 200" [ "$status" = 200 ]
check "a request value arrives in the script as it was sent" grep -q -a -F 'a<b>&"c' "$work/b"
# A HEAD runs the page its GET would run: its query is the page's too.
same_head "of a page with a query" "$base/query.mml?name=somebody"
# Pages in parallel, each with its own component and engine.
parallel_fetch 8 parallel "$base/movie.mml?i={i}"
parallel_ok=yes
for i in $(seq 1 8); do
  [ "$(cat "$work/parallel-$i.status")" = 200 ] && [ "$(head -c 3 "$work/parallel-$i")" = FWS ] || parallel_ok=no
done
check "eight pages in parallel all answer with a movie" [ "$parallel_ok" = yes ]

# A template that cannot be read fails cleanly: a damaged Flash movie under a
# template's name.
status="$(fetch "$base/broken.mml")"
check "template page fails cleanly with 500" [ "$status" = 500 ]
check "failure is plain text" [ "$(header Content-Type)" = "text/plain; charset=utf-8" ]
check "failure names the exception" grep -q "Could not load media or template\|Could not access media or template" "$work/b"
status="$(fetch "$base/broken.mml" -0)"
check "HTTP/1.0 failure answers 500 with a length" bash -c "[ '$status' = 500 ] && [ \"\$(tr -d '\r' < '$work/h' | sed -n 's/^Content-Length: //Ip')\" = \"\$(stat -c %s '$work/b')\" ]"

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
same_head "of the plug-in page" "$base/query.mml?a=1"
same_head "of the movie's own request" "$base/query.mml?a=1&_media"

# Player check: the page in headless Chromium with the site's Flash player
# script.
ruffle="$top/tests/player/node_modules/@ruffle-rs/ruffle"
check "the player is installed (scripts/install-player.sh)" player_installed "$top"
if player_installed "$top"; then
  mkdir -p "$work/site/ruffle"
  cp "$ruffle"/*.js "$ruffle"/*.wasm "$work/site/ruffle/"
  check "template page plays in the browser's player" \
    timeout 120 node "$top/tests/host/data/served_page_check.mjs" "$base/movie.mml?a=1" "$work/render.swf"
  # A movie that sends its variables to the next page, as a user writes it.
  cat > "$work/site/first.mml" <<'EOF'
<Media width="200" height="100">
<Frame><Script>sent = "Zoe"; getURL("next.mml", "_self", "GET");</Script></Frame>
</Media>
EOF
  cat > "$work/site/next.mml" <<'EOF'
<Media width="200" height="100" compress="false">
<Frame><Script>trace('{sent}');</Script></Frame>
</Media>
EOF
  check "a movie's getURL GET lands on the next page with its variable" \
    timeout 120 node "$top/tests/host/data/served_geturl_check.mjs" "$base/first.mml" next.mml "Zoe"
  # A served value outside ASCII, traced by a movie of version 4 (its script
  # strings in the code page) and by one of version 6 (UTF-8).
  cat > "$work/site/say6.mml" <<'EOF'
<Media width="200" height="100" version="6" compress="false">
<Frame><Script>trace('{name}');</Script></Frame>
</Media>
EOF
  for page in say:4 say6:6; do
    name="${page%%:*}" version="${page##*:}"
    status="$(fetch "$base/$name.mml?name=%C3%89lodie&_media")"
    check "$name.mml?name=Élodie answers a movie ($status)" [ "$status" = 200 ]
    cp "$work/b" "$work/$name.swf"
    timeout 120 node "$top/tests/player/player.mjs" "$work/$name.swf" > "$work/$name.json" 2>&1
    check "$name.mml is version $version and traces Élodie" \
      bash -c "grep -q '\"version\":$version,' '$work/$name.json' && grep -q '\"traces\":\[\"Élodie\"\]' '$work/$name.json'"
  done
fi

kill -TERM "$server_pid"
wait "$server_pid"
check "second server exits with 0" [ "$?" = 0 ]

# The cache road: --cache is checked at start-up; with it a page renders once
# per query into the bin copy's cache/ folder, and the stored movie answers
# later requests (shown by changing the template in between) until it expires.
"$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 --cache 12a \
  >"$work/bad-cache.out" 2>&1
check "a malformed --cache is a usage error" [ "$?" = 2 ]
check "the usage error says what is wrong" grep -q "EXPIRES is digits after at most two '+'" "$work/bad-cache.out"
"$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 --cache 20000101000000 \
  >"$work/bad-cache.out" 2>&1
check "a --cache time already past is a usage error" [ "$?" = 2 ]
mkdir -p "$work/bin-nocache"
cp "$work/bin/korvanix.system.settings" "$work/bin-nocache/"
"$program" serve --root "$work/site" --bin "$work/bin-nocache" --listen 127.0.0.1:0 --cache +100 \
  >"$work/bad-cache.out" 2>&1
check "--cache without a cache folder fails at start-up" [ "$?" = 1 ]
check "the failure names the folder" grep -q "bin-nocache/cache/ is no folder" "$work/bad-cache.out"

cache="$work/bin/cache"
stored() { find "$cache" -maxdepth 1 -type f -name '*.swf' | wc -l; }
temporary() { find "$cache" -maxdepth 1 -type f -name '*.tmp*' | wc -l; }
rm -f "$cache"/*.swf
cp "$work/site/movie.mml" "$work/movie.mml.first"
start_server --cache +1000000 || exit 1

status="$(fetch "$base/movie.mml?v=1")"
check "cached page answers 200 with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/b')\" = FWS ]"
check "the first request stored one movie" [ "$(stored)" = 1 ]
check "the stored movie is the one answered" cmp -s "$work/b" "$(find "$cache" -name '*.swf' | head -1)"
check "the stored movie is the template's" cmp -s "$work/b" "$work/render.swf"
cp "$work/b" "$work/movie-first"
# Another template under the same name: the same query still gets the
# stored movie, a new query renders the new template.
cat > "$work/site/movie.mml" <<'EOF'
<Media width="320" height="240" color="#993366">
<Frame/>
</Media>
EOF
"$program" render "$work/site/movie.mml" --bin "$work/bin" -o "$work/render-second.swf" 2>/dev/null
status="$(fetch "$base/movie.mml?v=1")"
check "the same query answers 200" [ "$status" = 200 ]
check "the same query gets the stored movie, not the changed template" cmp -s "$work/b" "$work/movie-first"
status="$(fetch "$base/movie.mml?v=1" -0)"
check "HTTP/1.0 stored movie has its Content-length" [ "$(header Content-length)" = "$(body_size)" ]
check "HTTP/1.0 stored movie is the stored one" cmp -s "$work/b" "$work/movie-first"
status="$(fetch "$base/movie.mml?v=2")"
check "another query renders the changed template" bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/render-second.swf'"
check "that render was stored too" [ "$(stored)" = 2 ]
# A POST is stored under its form; one with a query in its URL as well is
# rendered without the cache.
status="$(fetch "$base/movie.mml" --data 'v=3')"
check "a POST answers 200" [ "$status" = 200 ]
check "a POST's movie is stored under its form" [ "$(stored)" = 3 ]
status="$(fetch "$base/movie.mml?w=1" --data 'v=3')"
check "a POST with a query answers 200" [ "$status" = 200 ]
check "a POST with a query is not stored" [ "$(stored)" = 3 ]

# Many first requests of one page at once: each renders and stores a whole
# file, so every answer is the same complete movie and nothing half-written
# or temporary is left in the cache.
parallel_fetch 24 herd "$base/movie.mml?v=herd"
herd_ok=yes
for i in $(seq 1 24); do
  [ "$(cat "$work/herd-$i.status")" = 200 ] && cmp -s "$work/herd-$i" "$work/render-second.swf" || herd_ok=no
done
check "24 first requests at once all answer the whole movie" [ "$herd_ok" = yes ]
check "no temporary file is left in the cache" [ "$(temporary)" = 0 ]
whole=yes
for file in "$cache"/*.swf; do
  cmp -s "$file" "$work/movie-first" || cmp -s "$file" "$work/render-second.swf" || whole=no
done
check "every stored file is a whole movie" [ "$whole" = yes ]
# A HEAD asked first stores the movie its GET then gets from the cache.
before="$(stored)"
same_head "asked first, with the cache" "$base/query.mml?v=head"
check "the HEAD stored the movie the GET was answered" \
  bash -c "[ '$(stored)' = $((before + 1)) ] && grep -q -a -F 'v=head' '$work/b'"

# A movie answered from the cache is answered again without the page while
# it lasts; yet a stored movie removed is rendered again, and a page removed,
# or made a link out of the site, is no longer answered with its movie.
fetch "$base/movie.mml?v=again" >/dev/null
fetch "$base/movie.mml?v=again" >/dev/null
status="$(fetch "$base/movie.mml?v=again")"
check "a movie answered again is the stored one ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/render-second.swf'"
check "a movie answered again says how long it lasts" grep -q '^max-age=[0-9]' <<<"$(header Cache-Control)"
etag="$(header ETag)"
status="$(fetch "$base/movie.mml?v=again" -I)"
check "HEAD of it has GET's head ($status, $(header ETag))" \
  bash -c "[ '$status' = 200 ] && [ -n '$etag' ] && [ \"\$1\" = '$etag' ]" _ "$(header ETag)"
# Its date in each of the three forms a client may send.
modified="$(header Last-Modified)"
for form in '%a, %d %b %Y %H:%M:%S GMT' '%A, %d-%b-%y %H:%M:%S GMT' '%a %b %e %H:%M:%S %Y'; do
  since="$(LC_ALL=C date -u -d "$modified" +"$form")"
  status="$(fetch "$base/movie.mml?v=again" -H "If-Modified-Since: $since")"
  check "a stored movie not modified since '$since' answers 304 ($status)" [ "$status" = 304 ]
done
rm -f "$cache"/*.swf
status="$(fetch "$base/movie.mml?v=again")"
check "a stored movie removed is rendered again ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/render-second.swf'"
check "and stored again" [ "$(stored)" = 1 ]
fetch "$base/movie.mml?v=again" >/dev/null
mv "$work/site/movie.mml" "$work/movie.mml.aside"
status="$(fetch "$base/movie.mml?v=again")"
check "a page removed answers 404 though its movie is stored ($status)" [ "$status" = 404 ]
cp "$work/movie.mml.aside" "$work/outside.mml"
ln -s "$work/outside.mml" "$work/site/movie.mml"
status="$(fetch "$base/movie.mml?v=again")"
check "a page made a link out of the site answers 403 ($status)" [ "$status" = 403 ]
rm "$work/site/movie.mml"
mv "$work/movie.mml.aside" "$work/site/movie.mml"
status="$(fetch "$base/movie.mml?v=again")"
check "the page put back answers its stored movie ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/render-second.swf'"

kill -TERM "$server_pid"
wait "$server_pid"
check "caching server exits with 0" [ "$?" = 0 ]

# A movie stored for one second is rendered again once it has expired.
cp "$work/movie.mml.first" "$work/site/movie.mml"
start_server --cache +1 || exit 1
status="$(fetch "$base/movie.mml?v=short")"
check "short-lived cache answers the template's movie" cmp -s "$work/b" "$work/render.swf"
cat > "$work/site/movie.mml" <<'EOF'
<Media width="320" height="240" color="#993366">
<Frame/>
</Media>
EOF
sleep 2.2
status="$(fetch "$base/movie.mml?v=short")"
check "an expired movie is rendered again" bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/render-second.swf'"
kill -TERM "$server_pid"
wait "$server_pid"
check "short-cache server exits with 0" [ "$?" = 0 ]
cp "$work/movie.mml.first" "$work/site/movie.mml"

end_checks
