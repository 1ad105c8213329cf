#!/usr/bin/env bash
# Load test of `korvanix serve`: starts the server on a free loopback port over
# the shipped example templates (with a copy of the bin folder in a temp dir,
# and the log file turned off), drives it with wrk from 64 connections for
# KORVANIX_LOAD_SECONDS seconds (6 by default), and checks that no request
# failed (every answer a 200 movie starting with "FWS", no socket error), that
# the server still answers afterwards and stops cleanly, and that its resident
# memory is stable between the first and the last third of the run. Prints the
# requests per second. Ends by itself within the duration plus 30 seconds.
#
#   KORVANIX_LOAD_SECONDS=60 bash tests/load_serve.test.sh build-release
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
program="$build/host/korvanix"
seconds="${KORVANIX_LOAD_SECONDS:-6}"
connections=64
if [ ! -x "$program" ]; then
  echo "korvanix program not built"
  exit 77
fi
for tool in wrk curl; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not installed"
    exit 77
  fi
done
case "$seconds" in
  ''|*[!0-9]*) echo "KORVANIX_LOAD_SECONDS must be a whole number of seconds"; exit 1 ;;
esac
[ "$seconds" -ge 3 ] || seconds=3

# A sanitized server is slower, keeps freed memory in quarantine for a while
# and checks for leaks when it stops. The quarantine is kept small so that it
# fills in the first third of a short run.
sanitized=no
if grep -q '^KORVANIX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  sanitized=yes
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4:thread_local_quarantine_size_kb=64"
fi

work="$(mktemp -d /tmp/korvanix-load-XXXXXX)"
server_pid=""
sampler_pid=""
load_pid=""
watchdog_pid=""
cleanup() {
  for pid in "$load_pid" "$sampler_pid" "$watchdog_pid"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  done
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL the load test ran out of time"; exit 1' TERM INT

# The whole script is bounded: the run, plus start, checks and stop.
main_pid=$$
( sleep $((seconds + 28)) & nap=$!
  trap 'kill -TERM $nap 2>/dev/null; exit 0' TERM
  wait "$nap" && kill -TERM "$main_pid" ) >/dev/null 2>&1 &
watchdog_pid=$!

failures=0
check() {  # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# The site: the example templates. The bin folder is a copy, so the server's
# cache and log never land in the source tree; the log file is off.
mkdir -p "$work/site"
cp "$top"/examples/*.mml "$work/site/"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log"
printf '\nsystem.logto=off\n' >> "$work/bin/korvanix.system.settings"
pages=()
for file in "$work"/site/*.mml; do pages+=("$(basename "$file")"); done

"$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 >"$work/serve.log" 2>&1 &
server_pid=$!
base=""
for _ in $(seq 1 100); do
  base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/serve.log")"
  [ -n "$base" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$base" ]; then
  echo "server did not start:"; cat "$work/serve.log"
  exit 1
fi

# Every page answers with a movie before the load starts.
for page in "${pages[@]}"; do
  status="$(curl -s --max-time 20 -o "$work/first" -w '%{http_code}' "$base/$page?name=load")"
  check "$page answers with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/first')\" = FWS ]"
done
if [ "$failures" -ne 0 ]; then
  echo "the pages do not answer; no load run"
  exit 1
fi

# wrk goes round the pages, each request with a variable of its own value;
# every answer that is not a 200 movie counts as failed. The counts of wrk's
# threads are summed when it is done.
{
  printf 'local pages = {'
  for page in "${pages[@]}"; do printf '"/%s?name=load",' "$page"; done
  printf '}\n'
  cat <<'EOF'
local threads = {}
function setup(thread)
  table.insert(threads, thread)
end
function init(args)
  turn = math.random(#pages)
  bad = 0
  good = 0
  count = 0
end
function request()
  turn = turn % #pages + 1
  count = count + 1
  return wrk.format("GET", pages[turn] .. count)
end
function response(status, headers, body)
  if status == 200 and body ~= nil and string.sub(body, 1, 3) == "FWS" then
    good = good + 1
  else
    bad = bad + 1
  end
end
function done(summary, latency, requests)
  local good, bad = 0, 0
  for _, thread in ipairs(threads) do
    good = good + thread:get("good")
    bad = bad + thread:get("bad")
  end
  io.write(string.format("movies %d\nnot-movies %d\n", good, bad))
end
EOF
} > "$work/pages.lua"

# Resident memory of the server, sampled through the run.
( while kill -0 "$server_pid" 2>/dev/null; do
    sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status" 2>/dev/null
    sleep 0.2
  done ) > "$work/rss" &
sampler_pid=$!

threads=4
wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency \
    -s "$work/pages.lua" "$base/" > "$work/wrk.out" 2>&1 &
load_pid=$!
wait "$load_pid"
wrk_status=$?
load_pid=""
kill -TERM "$sampler_pid" 2>/dev/null
wait "$sampler_pid" 2>/dev/null
sampler_pid=""
cat "$work/wrk.out"

check "wrk ran to its end" [ "$wrk_status" = 0 ]
requests="$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$work/wrk.out")"
movies="$(sed -n 's/^movies \([0-9]*\)$/\1/p' "$work/wrk.out")"
not_movies="$(sed -n 's/^not-movies \([0-9]*\)$/\1/p' "$work/wrk.out")"
rate="$(sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$work/wrk.out")"
check "requests were answered" [ "${requests:-0}" -gt 0 ]
check "every answer was a 200 movie (${not_movies:-?} were not)" [ "${not_movies:-1}" = 0 ]
check "answers counted match the requests" [ "${movies:-0}" = "${requests:-x}" ]
check "no non-2xx answers" bash -c "! grep -q 'Non-2xx' '$work/wrk.out'"
check "no socket errors" bash -c "! grep -q 'Socket errors' '$work/wrk.out'"

# The server is alive and still answers.
check "server is still running" kill -0 "$server_pid"
status="$(curl -s --max-time 20 -o "$work/after" -w '%{http_code}' "$base/${pages[0]}?name=after")"
check "server still answers with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/after')\" = FWS ]"

# Memory: the last third of the run against the first third.
read -r samples first last <<<"$(awk '
  { v[NR] = $1 }
  END {
    n = NR; third = int(n / 3)
    if (third < 1) { print n, 0, 0; exit }
    for (i = 1; i <= third; i++) a += v[i]
    for (i = n - third + 1; i <= n; i++) b += v[i]
    printf "%d %d %d\n", n, a / third, b / third
  }' "$work/rss")"
limit=$((first * 5 / 4 + 8192))
echo "resident memory: first third ${first} kB, last third ${last} kB (limit ${limit} kB, ${samples} samples)"
check "enough memory samples" [ "${samples:-0}" -ge 6 ]
check "resident memory is stable (last third ${last} kB <= ${limit} kB)" [ "${last:-0}" -le "$limit" ]

# A clean stop; a sanitized server reports leaks and errors with its exit status.
kill -TERM "$server_pid"
stopped=no
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then stopped=yes; break; fi
  sleep 0.1
done
check "server stops on SIGTERM" [ "$stopped" = yes ]
wait "$server_pid"
exit_status=$?
server_pid=""
check "server exits with 0" [ "$exit_status" = 0 ]
if [ "$exit_status" != 0 ]; then tail -40 "$work/serve.log"; fi
check "nothing was logged to a file" [ ! -e "$work/bin/korvane.log" ]

echo "load: ${rate:-?} requests per second, ${connections} connections, ${seconds} s, sanitized ${sanitized}"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
