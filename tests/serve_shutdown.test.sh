#!/usr/bin/env bash
# `korvanix serve` stopped by a signal, on free loopback ports, with pages
# that include a URL of a slow server:
#   1. SIGTERM while a page waits 3 s for its include: the port is let go at
#      once (a new server takes it within half a second), a kept-alive idle
#      connection is closed, and the page, which ends within the grace, is
#      answered whole; the server exits 0;
#   2. SIGTERM while a page's include never ends, under --shutdown-timeout 1:
#      at the grace's end the page is stopped and answered 503, and the
#      server exits 0 well before its page time limit;
#   3. a second signal during the grace ends the server at once.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool timeout coreutils
require_tool python3 python3
make_work shutdown

mkdir -p "$work/site"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
printf 'hello\n' > "$work/site/hello.txt"
printf '<MML><Shape id="box" flags="define"><FillColor color="#3366cc"/><Rect pos="10,10" size="60,30"/></Shape></MML>\n' \
  > "$work/part.xml"

# The slow servers: one answers every request after 3 s, one trickles a
# byte every half second for as long as the client reads.
python3 "$top/tests/serve_slow_server.py" "$work/delayed.log" 3 "$work/part.xml" > "$work/delayed.port" &
pids+=("$!")
python3 "$top/tests/serve_slow_server.py" "$work/trickle.log" > "$work/trickle.port" &
pids+=("$!")
for _ in $(seq 1 300); do [ -s "$work/delayed.port" ] && [ -s "$work/trickle.port" ] && break; sleep 0.1; done
delayed_port="$(head -n 1 "$work/delayed.port")"
trickle_port="$(head -n 1 "$work/trickle.port")"
check "the slow servers listen" test -n "$delayed_port" -a -n "$trickle_port"
for name in delayed trickle endless; do
  port_of="${name}_port"
  [ "$name" = endless ] && port_of=trickle_port
  cat > "$work/site/$name.mml" <<EOF
<Media width="200" height="100" color="#ffffff">
<Include src="http://127.0.0.1:${!port_of}/$name.xml"/>
<Frame/>
</Media>
EOF
done
# waits_for LOG LINE: until the slow server has logged the line (30 s at most).
waits_for() {
  for _ in $(seq 1 300); do grep -q "^$2\$" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# exits_within SECONDS PID: the process ends by then; its status in exit_status.
exits_within() {
  for _ in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$2" 2>/dev/null; then
      wait "$2"
      exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# 1. A page that ends within the grace is answered whole; the port is free.
start_server --shutdown-timeout 10 || exit 1
first_pid="$server_pid"
first_port="$port"
expected="$(fetch "$base/hello.txt")"
check "the server answers" [ "$expected" = 200 ]
curl -s --max-time 30 -D "$work/page.h" -o "$work/page.swf" -w '%{http_code} %{size_download}' \
  "$base/delayed.mml" > "$work/page.result" &
page_client=$!
# An idle kept-alive connection, open before the signal.
exec 3<>"/dev/tcp/127.0.0.1/$first_port"
printf 'GET /hello.txt HTTP/1.1\r\nHost: x\r\n\r\n' >&3
check "the page is running" waits_for "$work/delayed.log" "open /delayed.xml"
kill -TERM "$first_pid"
signalled="$(date +%s%N)"
# Attempts begun within half a second of the signal (the first at once),
# each until it listens or fails.
restarted=no
attempts=0
while [ "$attempts" = 0 ] || [ $(( ($(date +%s%N) - signalled) / 1000000 )) -le 500 ]; do
  attempts=$((attempts + 1))
  "$program" serve --root "$work/site" --bin "$work/bin" --listen "127.0.0.1:$first_port" >"$work/restart.log" 2>&1 &
  restart_pid=$!
  pids+=("$restart_pid")
  for _ in $(seq 1 100); do
    grep -q " at http://" "$work/restart.log" && break
    kill -0 "$restart_pid" 2>/dev/null || break
    sleep 0.05
  done
  if grep -q " at http://" "$work/restart.log"; then
    restarted=yes
    break
  fi
  wait "$restart_pid" 2>/dev/null
done
check "a new server takes the port within half a second of SIGTERM ($attempts attempts)" [ "$restarted" = yes ]
check "the new server serves" [ "$(curl -s --max-time 10 "http://127.0.0.1:$first_port/hello.txt")" = hello ]
# The idle connection was answered, then closed: reading it ends.
check "the idle connection is closed" timeout 5 bash -c 'cat <&3 > /dev/null'
exec 3<&-
wait "$page_client"
result="$(cat "$work/page.result")"
length="$(tr -d '\r' < "$work/page.h" | awk -F': ' 'tolower($1) == "content-length" { print $2 }')"
echo "the page under way at SIGTERM: $result (Content-Length $length)"
check "the page under way is answered 200 (${result% *})" [ "${result% *}" = 200 ]
check "and whole (${result#* } of $length bytes)" [ "${result#* }" = "$length" ]
check "a movie" grep -q '^[FC]WS' <(head -c 3 "$work/page.swf")
check "the first server exits by itself" exits_within 10 "$first_pid"
check "with 0 ($exit_status)" [ "$exit_status" = 0 ]
kill -TERM "$restart_pid"
check "the second server exits" exits_within 10 "$restart_pid"

# 2. A page that does not end within the grace is stopped at its end.
start_server --shutdown-timeout 1 --page-timeout 60 || exit 1
curl -s --max-time 30 -o "$work/stopped.txt" -w '%{http_code}' "$base/trickle.mml" > "$work/stopped.result" &
page_client=$!
check "the endless page is running" waits_for "$work/trickle.log" "open /trickle.xml"
kill -TERM "$server_pid"
check "the server exits after its grace, not at the page's time limit" exits_within 10 "$server_pid"
check "with 0 ($exit_status)" [ "$exit_status" = 0 ]
wait "$page_client"
echo "the endless page at the grace's end: $(cat "$work/stopped.result"): $(cat "$work/stopped.txt")"
check "the stopped page is answered 503" [ "$(cat "$work/stopped.result")" = 503 ]
check "saying why" grep -q "shutting down" "$work/stopped.txt"
check "its download was stopped too" waits_for "$work/trickle.log" "closed /trickle.xml"

# 3. A second signal ends the server at once, in the grace's middle.
start_server --shutdown-timeout 60 --page-timeout 60 || exit 1
curl -s --max-time 30 -o /dev/null "$base/endless.mml" &
page_client=$!
check "the endless page is running again" waits_for "$work/trickle.log" "open /endless.xml"
kill -TERM "$server_pid"
sleep 0.3
check "after one signal the server waits for its page" kill -0 "$server_pid"
kill -TERM "$server_pid"
check "a second signal ends it" exits_within 10 "$server_pid"
check "telling so" grep -q "stopped at once" "$work/serve-$serve_count.log"
wait "$page_client"

end_checks
