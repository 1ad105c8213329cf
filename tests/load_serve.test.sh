#!/usr/bin/env bash
# Load test of `korvanix serve`, in two phases over the shipped example
# templates (with a copy of the bin folder in a temp dir, and the log file
# turned off). Each phase starts a server on a free loopback port and drives
# it with wrk from 64 connections for KORVANIX_LOAD_SECONDS seconds (6 by
# default):
#
#   template  every request renders its page (each has a query of its own);
#   cached    the server runs with --cache and every page has one query, so
#             the first requests (64 at once, on pages not yet stored) render
#             and store the movies and all later ones are answered from the
#             bin copy's cache/ folder;
#   cached-50000  the same with 50,000 movies of other queries put into the
#             folder first: its hits per second must stay within 20 % of the
#             nearly empty folder's;
#   distinct-50000  every request a query of its own on that full folder,
#             capped at 50,000 movies (system.cachemaxfiles): every request
#             renders and stores, and the folder, sampled through the run,
#             never holds more than its cap.
#
# Both phases check that no request failed (every answer a 200 movie starting
# with "FWS" whose length field is its size, no socket error), that the server
# still answers afterwards and stops cleanly, and that its resident memory is
# stable between the first and the last third of the run; each prints its
# requests per second. The cached phase also checks that every stored file is
# a whole movie, that no temporary file is left, and that no movie was
# rendered again after the first third. Ends by itself within four times the
# duration plus 120 seconds.
#
#   KORVANIX_LOAD_SECONDS=60 bash tests/load_serve.test.sh build-release
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
program="$build/host/korvanix"
seconds="${KORVANIX_LOAD_SECONDS:-6}"
connections=64
. "$top/tests/requirements.sh"
require_built "$program"
require_tool wrk wrk
require_tool curl curl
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
counter_pid=""
load_pid=""
watchdog_pid=""
cleanup() {
  for pid in "$load_pid" "$sampler_pid" "$counter_pid" "$watchdog_pid"; do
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

# The whole script is bounded: four runs, plus starts, filling, checks and stops.
main_pid=$$
( sleep $((4 * seconds + 120)) & nap=$!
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
cache="$work/bin/cache"
pages=()
for file in "$work"/site/*.mml; do pages+=("$(basename "$file")"); done

# A whole uncompressed movie: "FWS", and the length field (bytes 4-7, least
# significant first) is the file's size.
whole_movie() {
  [ "$(head -c 3 "$1")" = FWS ] || return 1
  local length
  length="$(od -An -t u4 -j 4 -N 4 --endian=little "$1" | tr -d ' ')"
  [ "$length" = "$(stat -c %s "$1")" ]
}

# start_server PHASE [ARGS...]: sets server_pid and base.
start_server() {
  local phase="$1"; shift
  "$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 "$@" \
    >"$work/serve-$phase.log" 2>&1 &
  server_pid=$!
  base=""
  for _ in $(seq 1 100); do
    base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/serve-$phase.log")"
    [ -n "$base" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "server did not start:"; cat "$work/serve-$phase.log"
  return 1
}

# stop_server PHASE: a clean stop; a sanitized server reports leaks and errors
# with its exit status.
stop_server() {
  local phase="$1"
  kill -TERM "$server_pid"
  local stopped=no
  for _ in $(seq 1 100); do
    if ! kill -0 "$server_pid" 2>/dev/null; then stopped=yes; break; fi
    sleep 0.1
  done
  check "$phase: server stops on SIGTERM" [ "$stopped" = yes ]
  wait "$server_pid"
  local exit_status=$?
  server_pid=""
  check "$phase: server exits with 0" [ "$exit_status" = 0 ]
  if [ "$exit_status" != 0 ]; then tail -40 "$work/serve-$phase.log"; fi
}

# write_script FILE COUNTED: the wrk script that goes round the pages. With
# COUNTED=yes each request has a variable of its own value (every request
# renders), else all requests of a page share one query. Every answer that is
# not a whole 200 movie counts as failed; the counts of wrk's threads are
# summed when it is done.
write_script() {
  local file="$1" counted="$2"
  {
    printf 'local counted = %s\n' "$([ "$counted" = yes ] && echo true || echo false)"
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
  if counted then
    return wrk.format("GET", pages[turn] .. count)
  end
  return wrk.format("GET", pages[turn])
end
function response(status, headers, body)
  local whole = false
  if status == 200 and body ~= nil and #body >= 8 and string.sub(body, 1, 3) == "FWS" then
    local b1, b2, b3, b4 = string.byte(body, 5, 8)
    whole = b1 + b2 * 256 + b3 * 65536 + b4 * 16777216 == #body
  end
  if whole then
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
  } > "$file"
}

# The cache's movie files with their inodes: a movie stored again gets a new
# one. The movies put there to fill the cache ("fill*") are not the pages'.
stored_files() { find "$cache" -maxdepth 1 -type f -name '*.swf' ! -name 'fill*' -printf '%i %f\n' | sort; }
movies_in_cache() { find "$cache" -maxdepth 1 -type f -name '*.swf' | wc -l; }
declare -A phase_rate

results=()

# run_phase PHASE COUNTED [SERVER ARGS...]
run_phase() {
  local phase="$1" counted="$2"; shift 2
  echo "--- $phase: ${#pages[@]} pages, $connections connections, $seconds s"
  start_server "$phase" "$@" || { failures=$((failures + 1)); return 1; }

  # Every page answers with a movie before the load starts (with a query of
  # its own, so that a cached run's pages are not stored yet).
  local page status bad_pages=0
  for page in "${pages[@]}"; do
    status="$(curl -s --max-time 20 -o "$work/first" -w '%{http_code}' "$base/$page?name=check")"
    if [ "$status" = 200 ] && whole_movie "$work/first"; then
      echo "ok   $phase: $page answers with a movie"
    else
      echo "FAIL $phase: $page answers with a movie (status $status)"
      bad_pages=$((bad_pages + 1))
    fi
  done
  if [ "$bad_pages" -ne 0 ]; then
    echo "the pages do not answer; no load run"
    failures=$((failures + bad_pages))
    stop_server "$phase"
    return 1
  fi

  write_script "$work/pages-$phase.lua" "$counted"
  # Resident memory of the server, sampled through the run.
  ( while kill -0 "$server_pid" 2>/dev/null; do
      sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$server_pid/status" 2>/dev/null
      sleep 0.2
    done ) > "$work/rss-$phase" &
  sampler_pid=$!

  # The number of movies in the cache folder, sampled through a run of
  # distinct queries on a full cache (listing a full folder takes time of
  # its own, which the other phases' rates should not pay).
  : > "$work/count-$phase"
  if [ "${phase#distinct}" != "$phase" ]; then
    ( while kill -0 "$server_pid" 2>/dev/null; do movies_in_cache; sleep 0.5; done ) > "$work/count-$phase" &
    counter_pid=$!
  fi

  wrk -t4 -c"$connections" -d"${seconds}s" --timeout 10s --latency \
      -s "$work/pages-$phase.lua" "$base/" > "$work/wrk-$phase.out" 2>&1 &
  load_pid=$!
  # The movies stored once the first third is over: none may be stored again.
  sleep $((seconds / 3))
  stored_files > "$work/stored-third"
  wait "$load_pid"
  local wrk_status=$?
  load_pid=""
  stored_files > "$work/stored-end"
  kill -TERM "$sampler_pid" $counter_pid 2>/dev/null
  wait "$sampler_pid" $counter_pid 2>/dev/null
  sampler_pid=""
  counter_pid=""
  cache_peak="$(sort -n "$work/count-$phase" | tail -1)"
  sed 's/^/    /' "$work/wrk-$phase.out"

  local out="$work/wrk-$phase.out" requests movies not_movies rate
  check "$phase: wrk ran to its end" [ "$wrk_status" = 0 ]
  requests="$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$out")"
  movies="$(sed -n 's/^movies \([0-9]*\)$/\1/p' "$out")"
  not_movies="$(sed -n 's/^not-movies \([0-9]*\)$/\1/p' "$out")"
  rate="$(sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$out")"
  check "$phase: requests were answered" [ "${requests:-0}" -gt 0 ]
  check "$phase: every answer was a whole 200 movie (${not_movies:-?} were not)" [ "${not_movies:-1}" = 0 ]
  check "$phase: answers counted match the requests" [ "${movies:-0}" = "${requests:-x}" ]
  check "$phase: no non-2xx answers" bash -c "! grep -q 'Non-2xx' '$out'"
  check "$phase: no socket errors" bash -c "! grep -q 'Socket errors' '$out'"

  # The server is alive and still answers.
  check "$phase: server is still running" kill -0 "$server_pid"
  status="$(curl -s --max-time 20 -o "$work/after" -w '%{http_code}' "$base/${pages[0]}?name=after")"
  check "$phase: server still answers with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/after')\" = FWS ]"

  # Memory: the last third of the run against the first third.
  local samples first last limit
  read -r samples first last <<<"$(awk '
    { v[NR] = $1 }
    END {
      n = NR; third = int(n / 3)
      if (third < 1) { print n, 0, 0; exit }
      for (i = 1; i <= third; i++) a += v[i]
      for (i = n - third + 1; i <= n; i++) b += v[i]
      printf "%d %d %d\n", n, a / third, b / third
    }' "$work/rss-$phase")"
  limit=$((first * 5 / 4 + 8192))
  echo "$phase: resident memory: first third ${first} kB, last third ${last} kB (limit ${limit} kB, ${samples} samples)"
  check "$phase: enough memory samples" [ "${samples:-0}" -ge 6 ]
  check "$phase: resident memory is stable (last third ${last} kB <= ${limit} kB)" [ "${last:-0}" -le "$limit" ]

  if [ "$counted" != yes ]; then
    # One stored movie per page and query (two when first renders of a page
    # raced across a second), each whole, nothing temporary left, and none
    # stored again after the first third: the cache answered.
    local count=0 broken=0 file
    for file in $(stored_files | cut -d' ' -f2); do
      count=$((count + 1))
      whole_movie "$cache/$file" || broken=$((broken + 1))
    done
    echo "$phase: $count movies stored"
    check "$phase: the pages' movies were stored" [ "$count" -ge $((2 * ${#pages[@]})) ]
    check "$phase: every stored file is a whole movie ($broken are not)" [ "$broken" = 0 ]
    check "$phase: no temporary file is left" \
      [ "$(find "$cache" -maxdepth 1 -type f -name '*.tmp*' | wc -l)" = 0 ]
    check "$phase: no movie was stored again after the first third" cmp -s "$work/stored-third" "$work/stored-end"
  fi

  stop_server "$phase"
  phase_rate[$phase]="${rate:-0}"
  results+=("$phase: ${rate:-?} requests per second, ${requests:-?} requests, ${not_movies:-?} failed, resident memory ${first} kB -> ${last} kB")
}

# set_cache_cap FILES: the cap of the cache folder in the bin copy's settings.
set_cache_cap() {
  sed -i '/^system.cachemaxfiles=/d' "$work/bin/korvanix.system.settings"
  printf 'system.cachemaxfiles=%s\n' "$1" >> "$work/bin/korvanix.system.settings"
}

run_phase template yes
rm -f "$cache"/*.swf
run_phase cached no --cache +1000000

# A cache of 50,000 stored movies of other queries (each a copy of a page's
# movie, valid for decades): the pages' stored movies are found as fast as in
# a nearly empty folder.
fill=50000
movie="$(stored_files | head -1 | cut -d' ' -f2)"
seq -f 'fill%06g-20991231235959.swf' 1 $((fill - $(movies_in_cache))) |
  (cd "$cache" && xargs -n 2000 sh -c 'tee "$@" < "$0" > /dev/null' "$movie")
echo "--- the cache holds $(movies_in_cache) movies"
set_cache_cap 60000
run_phase cached-50000 no --cache +1000000
check "cached-50000: hits per second are within 20 % of the nearly empty cache's" \
  awk -v full="${phase_rate[cached-50000]}" -v empty="${phase_rate[cached]}" 'BEGIN { exit !(full >= 0.8 * empty) }'
check "cached-50000: the filled cache kept its movies" [ "$(movies_in_cache)" = "$fill" ]

# Distinct queries on the full cache under a cap of 50,000: every request
# renders and stores a movie, the oldest go, and the folder never passes
# its cap.
set_cache_cap "$fill"
run_phase distinct-50000 yes --cache +1000000
# A listing taken while movies are stored and removed may see a file that
# goes and one that comes both; the samples get a margin of 1 % for that
# (without the cap the run would add some 2,000 movies even to a sanitized
# server in 6 s), the count after the run none.
check "distinct-50000: the folder stayed within its cap of $fill (at most $cache_peak movies seen)" \
  [ "${cache_peak:-0}" -le $((fill + fill / 100)) ]
check "distinct-50000: the folder is within its cap at the end" [ "$(movies_in_cache)" -le "$fill" ]
check "nothing was logged to a file" [ ! -e "$work/bin/korvane.log" ]

for line in "${results[@]}"; do echo "load $line"; done
echo "load: ${connections} connections, ${seconds} s per phase, sanitized ${sanitized}"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
