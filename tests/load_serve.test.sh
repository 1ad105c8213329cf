#!/usr/bin/env bash
# Load test of `korvanix serve`, in four phases over the shipped example
# templates (with a copy of the bin folder in a temp dir, and the log file
# turned off). Each phase starts a server on a free loopback port and drives
# it with wrk from 64 connections for KORVANIX_LOAD_REQUESTS requests (5,000
# by default):
#
#   template  every request renders its page (each has a query of its own);
#   cached    the server runs with --cache and every page has one query, so
#             the first requests (64 at once, on pages not yet stored) render
#             and store the movies and all later ones are answered from the
#             bin copy's cache/ folder;
#   cached-50000  the same with 50,000 movies of other queries put into the
#             folder first: its hits per second are printed beside the nearly
#             empty folder's (the target, within 20 %, is checked only with
#             KORVANIX_LOAD_RATES=check);
#   distinct-50000  every request a query of its own on that full folder,
#             capped at 50,000 movies (system.cachemaxfiles): every request
#             renders and stores, and the folder, sampled through the run,
#             never holds more than its cap.
#
# Every phase checks that no request failed (every answer a 200 movie starting
# with "FWS" whose length field is its size, no socket error), that the server
# still answers afterwards and stops cleanly, and that its resident memory is
# stable between the first and the last third of the requests; each prints
# its requests per second. The cached phases also check that every stored
# file is a whole movie, that no temporary file is left, and that no movie was
# rendered again after the first third of the requests.
#
# What is checked never depends on how fast the machine is: a phase is
# bounded by its number of requests, and memory is sampled by answers, not by
# time. Rates are printed, and checked only on request. The waits that bound
# each step (a hung server or client fails the test rather than stalling it)
# are scaled by a measured unit of the machine's speed: the time one page
# took before each phase's load, against a page's time on a quiet machine.
#
#   KORVANIX_LOAD_REQUESTS=300000 KORVANIX_LOAD_RATES=check bash tests/load_serve.test.sh build-release
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
program="$build/host/korvanix"
requests="${KORVANIX_LOAD_REQUESTS:-5000}"
connections=64
threads=4
. "$top/tests/requirements.sh"
require_built "$program"
require_tool wrk wrk
require_tool curl curl
case "$requests" in
  ''|*[!0-9]*) echo "KORVANIX_LOAD_REQUESTS must be a whole number of requests"; exit 1 ;;
esac
[ "$requests" -ge 600 ] || requests=600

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
counter_pid=""
load_pid=""
watchdog_pid=""
cleanup() {
  for pid in "$load_pid" "$counter_pid" "$watchdog_pid"; do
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

# The unit of the machine's speed: seconds per page, measured before each
# phase's load (at first that of a slow page). A bound given for a quiet
# machine (where a page of a sanitized server takes 0.1 s) grows with it.
unit=1
quiet_unit=0.1
scaled() {  # scaled SECONDS: the bound for the machine as measured now
  awk -v s="$1" -v u="$unit" -v q="$quiet_unit" 'BEGIN { f = u / q; if (f < 1) f = 1; printf "%d\n", s * f + 0.999 }'
}

# Every step is bounded by a watchdog armed for it; one that runs out says
# which step it was and what bounded it.
main_pid=$$
step_name=""
step_bound=0
trap 'echo "FAIL the load test ran out of time in: $step_name (${step_bound} s; the unit of speed was ${unit} s a page)"; exit 1' TERM INT
arm() {  # arm SECONDS STEP
  [ -n "$watchdog_pid" ] && kill -TERM "$watchdog_pid" 2>/dev/null
  step_bound="$1"
  step_name="$2"
  ( sleep "$1" & nap=$!
    trap 'kill -TERM $nap 2>/dev/null; exit 0' TERM
    wait "$nap" && kill -TERM "$main_pid" ) >/dev/null 2>&1 &
  watchdog_pid=$!
}
arm 900 "copying the site and the bin folder"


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
  local waits=$(($(scaled 30) * 10))
  for _ in $(seq 1 "$waits"); do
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
  for _ in $(seq 1 $(($(scaled 10) * 10))); do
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
# summed when it is done. Each thread stops after its share of the requests
# and says so (the file $work/done-PHASE-THREAD: wrk itself runs until its
# time is over or it is interrupted). The first thread samples the server's
# resident memory 30 times over its share (into $work/rss-PHASE) and marks the
# end of its first third (the file $work/third-PHASE).
write_script() {
  local file="$1" counted="$2" phase="$3"
  {
    printf 'local counted = %s\n' "$([ "$counted" = yes ] && echo true || echo false)"
    printf 'local share = %d\n' $(((requests + threads - 1) / threads))
    printf 'local status_file = "/proc/%d/status"\n' "$server_pid"
    printf 'local samples_file = "%s"\n' "$work/rss-$phase"
    printf 'local third_file = "%s"\n' "$work/third-$phase"
    printf 'local done_file = "%s"\n' "$work/done-$phase-"
    printf 'local pages = {'
    for page in "${pages[@]}"; do printf '"/%s?name=load",' "$page"; done
    printf '}\n'
    cat <<'EOF2'
local threads = {}
local function mark(name)
  local f = io.open(name, "w")
  if f then f:close() end
end
function setup(thread)
  table.insert(threads, thread)
  thread:set("id", #threads)
end
function init(args)
  turn = math.random(#pages)
  bad = 0
  good = 0
  count = 0
  answered = 0
  every = math.max(1, math.floor(share / 30))
  if id == 1 then samples = io.open(samples_file, "w") end
end
function request()
  turn = turn % #pages + 1
  count = count + 1
  if counted then
    return wrk.format("GET", pages[turn] .. count)
  end
  return wrk.format("GET", pages[turn])
end
local function sample()
  local f = io.open(status_file, "r")
  if not f then return end
  local rss = string.match(f:read("*a"), "VmRSS:%s*(%d+) kB")
  f:close()
  if rss then
    samples:write(rss, "\n")
    samples:flush()
  end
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
  answered = answered + 1
  if id == 1 then
    if answered % every == 0 then sample() end
    if answered == math.floor(share / 3) then mark(third_file) end
  end
  if answered == share then
    mark(done_file .. id)
    wrk.thread:stop()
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
EOF2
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
  echo "--- $phase: ${#pages[@]} pages, $connections connections, $requests requests"
  arm "$(scaled 120)" "starting the $phase server and its page checks"
  start_server "$phase" "$@" || { failures=$((failures + 1)); return 1; }

  # Every page answers with a movie before the load starts (with a query of
  # its own, so that a cached run's pages are not stored yet). The time of a
  # second round (each page's first render reads what it needs once) is the
  # unit of the machine's speed for this phase.
  local page status bad_pages=0 started ended
  for page in "${pages[@]}"; do
    status="$(curl -s --max-time "$(scaled 20)" -o "$work/first" -w '%{http_code}' "$base/$page?name=check")"
    if [ "$status" = 200 ] && whole_movie "$work/first"; then
      echo "ok   $phase: $page answers with a movie"
    else
      echo "FAIL $phase: $page answers with a movie (status $status)"
      bad_pages=$((bad_pages + 1))
    fi
  done
  started="$(date +%s.%N)"
  for page in "${pages[@]}"; do
    curl -s --max-time "$(scaled 20)" -o /dev/null "$base/$page?name=unit"
  done
  ended="$(date +%s.%N)"
  unit="$(awk -v a="$started" -v b="$ended" -v n="${#pages[@]}" 'BEGIN { printf "%.3f\n", (b - a) / n }')"
  if [ "$bad_pages" -ne 0 ]; then
    echo "the pages do not answer; no load run"
    failures=$((failures + bad_pages))
    stop_server "$phase"
    return 1
  fi

  # The load is bounded by its requests; the time given to it only catches
  # a server or a client that hangs: the requests taken one by one at the
  # unit of speed (the server takes eight at once), and each answer may take
  # as long as 64 pages.
  local bound timeout
  bound="$(awk -v n="$requests" -v u="$unit" 'BEGIN { b = n * u; if (b < 120) b = 120; printf "%d\n", b + 0.999 }')"
  timeout="$(awk -v u="$unit" -v c="$connections" 'BEGIN { t = u * c; if (t < 10) t = 10; printf "%d\n", t + 0.999 }')"
  echo "$phase: a page took ${unit} s; the load may take ${bound} s, an answer ${timeout} s"
  arm $((bound + $(scaled 60))) "the $phase load"
  write_script "$work/pages-$phase.lua" "$counted" "$phase"
  rm -f "$work/third-$phase" "$work/done-$phase-"*

  # The number of movies in the cache folder, sampled through a run of
  # distinct queries on a full cache (listing a full folder takes time of
  # its own, which the other phases' rates should not pay).
  : > "$work/count-$phase"
  if [ "${phase#distinct}" != "$phase" ]; then
    ( while kill -0 "$server_pid" 2>/dev/null; do movies_in_cache; sleep 0.5; done ) > "$work/count-$phase" &
    counter_pid=$!
  fi

  wrk -t"$threads" -c"$connections" -d"${bound}s" --timeout "${timeout}s" --latency \
      -s "$work/pages-$phase.lua" "$base/" > "$work/wrk-$phase.out" 2>&1 &
  load_pid=$!
  # The movies stored once the first third of the requests is answered: none
  # may be stored again.
  while [ ! -e "$work/third-$phase" ] && kill -0 "$load_pid" 2>/dev/null; do sleep 0.05; done
  stored_files > "$work/stored-third"
  # Once every thread has made its share, wrk is told to end and report.
  while [ "$(find "$work" -maxdepth 1 -name "done-$phase-*" | wc -l)" -lt "$threads" ] &&
        kill -0 "$load_pid" 2>/dev/null; do
    sleep 0.05
  done
  kill -INT "$load_pid" 2>/dev/null
  wait "$load_pid"
  local wrk_status=$?
  load_pid=""
  arm "$(scaled 300)" "the checks and the stop of the $phase server"
  stored_files > "$work/stored-end"
  if [ -n "$counter_pid" ]; then
    kill -TERM "$counter_pid" 2>/dev/null
    wait "$counter_pid" 2>/dev/null
    counter_pid=""
  fi
  cache_peak="$(sort -n "$work/count-$phase" | tail -1)"
  sed 's/^/    /' "$work/wrk-$phase.out"

  local out="$work/wrk-$phase.out" answered movies not_movies rate
  check "$phase: wrk ran to its end" [ "$wrk_status" = 0 ]
  answered="$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$out")"
  movies="$(sed -n 's/^movies \([0-9]*\)$/\1/p' "$out")"
  not_movies="$(sed -n 's/^not-movies \([0-9]*\)$/\1/p' "$out")"
  rate="$(sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$out")"
  check "$phase: all $requests requests were answered (${answered:-0}; a hang if not, within ${bound} s)" \
    [ "${answered:-0}" -ge "$requests" ]
  check "$phase: every answer was a whole 200 movie (${not_movies:-?} were not)" [ "${not_movies:-1}" = 0 ]
  check "$phase: answers counted match the requests" [ "${movies:-0}" = "${answered:-x}" ]
  check "$phase: no non-2xx answers" bash -c "! grep -q 'Non-2xx' '$out'"
  check "$phase: no socket errors" bash -c "! grep -q 'Socket errors' '$out'"

  # The server is alive and still answers.
  check "$phase: server is still running" kill -0 "$server_pid"
  status="$(curl -s --max-time "$(scaled 20)" -o "$work/after" -w '%{http_code}' "$base/${pages[0]}?name=after")"
  check "$phase: server still answers with a movie" bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/after')\" = FWS ]"

  # Memory: the last third of the requests against the first third.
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
  check "$phase: enough memory samples" [ "${samples:-0}" -ge 24 ]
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
  results+=("$phase: ${rate:-?} requests per second, ${answered:-?} requests, ${not_movies:-?} failed, resident memory ${first} kB -> ${last} kB, a page ${unit} s before")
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
arm "$(scaled 600)" "filling the cache with $fill movies"
movie="$(stored_files | head -1 | cut -d' ' -f2)"
seq -f 'fill%06g-20991231235959.swf' 1 $((fill - $(movies_in_cache))) |
  (cd "$cache" && xargs -n 2000 sh -c 'tee "$@" < "$0" > /dev/null' "$movie")
echo "--- the cache holds $(movies_in_cache) movies"
set_cache_cap 60000
run_phase cached-50000 no --cache +1000000
# The rate of hits beside the nearly empty folder's is a speed target: it is
# printed in every run and checked only on request (KORVANIX_LOAD_RATES=check,
# for a long Release run on a quiet machine; bench/cache_lookup_bench times
# the lookup itself), since a shared or sanitized run cannot hold it.
echo "cached-50000: hits per second are $(awk -v full="${phase_rate[cached-50000]}" -v empty="${phase_rate[cached]}" \
  'BEGIN { printf "%.0f", (empty > 0 ? 100 * full / empty : 0) }') % of the nearly empty cache's (target: at least 80 %)"
if [ "${KORVANIX_LOAD_RATES:-}" = check ]; then
  check "cached-50000: hits per second are within 20 % of the nearly empty cache's" \
    awk -v full="${phase_rate[cached-50000]}" -v empty="${phase_rate[cached]}" 'BEGIN { exit !(full >= 0.8 * empty) }'
fi
check "cached-50000: the filled cache kept its movies" [ "$(movies_in_cache)" = "$fill" ]

# Distinct queries on the full cache under a cap of 50,000: every request
# renders and stores a movie, the oldest go, and the folder never passes
# its cap.
set_cache_cap "$fill"
run_phase distinct-50000 yes --cache +1000000
# A listing taken while movies are stored and removed may see a file that
# goes and one that comes both; the samples get a margin of 1 % for that
# (without the cap the run would add a movie for each of its requests), the
# count after the run none.
check "distinct-50000: the folder stayed within its cap of $fill (at most $cache_peak movies seen)" \
  [ "${cache_peak:-0}" -le $((fill + fill / 100)) ]
check "distinct-50000: the folder is within its cap at the end" [ "$(movies_in_cache)" -le "$fill" ]
check "nothing was logged to a file" [ ! -e "$work/bin/korvane.log" ]

for line in "${results[@]}"; do echo "load $line"; done
echo "load: ${connections} connections, ${requests} requests per phase, sanitized ${sanitized}"
end_checks
