# Shared pieces of the shell tests of `korvanix serve` (sourced, no test of
# its own). The sourcing script sets build and top, sources this file (which
# checks that the program and curl are there), then calls make_work.
program="$build/host/korvanix"
. "$top/tests/requirements.sh"
require_built "$program"
require_tool curl curl

# make_work NAME: a fresh folder in $work, removed at the end with the
# servers started (their ids in pids).
make_work() {
  work="$(mktemp -d "/tmp/korvanix-$1-XXXXXX")"
  pids=()
  trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
}


# Starts a server over ${site:-$work/site} with ${bindir:-$work/bin} and the
# given extra arguments; sets server_pid, base and port.
serve_count=0
start_server() {
  serve_count=$((serve_count + 1))
  local log="$work/serve-$serve_count.log"
  "$program" serve --root "${site:-$work/site}" --bin "${bindir:-$work/bin}" --listen 127.0.0.1:0 "$@" \
    >"$log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  base=""
  for _ in $(seq 1 100); do
    base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$log")"
    if [ -n "$base" ]; then
      port="${base##*:}"
      return 0
    fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "server did not start:"; cat "$log"
  return 1
}

# Stops the server of start_server; its exit status goes to server_status.
stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid"
  server_status=$?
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
