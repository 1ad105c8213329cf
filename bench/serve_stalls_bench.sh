#!/usr/bin/env bash
# Figures of `korvanix serve` under stalling clients (loopback only; every
# phase ends by itself): bench/serve_stalls_bench.sh PROGRAM [BIN].
#  1. the time a static file takes while 50 pages, each including a URL that
#     trickles a byte every half second, hold the 8 page workers;
#  2. the time a new client takes while 1,200 clients hold every one of the
#     1,000 connections with heads they never finish (reopened when closed).
# PHASES=1 or PHASES=2 runs one of them.
set -uo pipefail
program="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/bench/serve_bench_support.sh"
bin="${2:-$top/bin}"
work="$(mktemp -d /tmp/korvanix-stalls-bench-XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
mkdir -p "$work/site"
printf 'hello\n' > "$work/site/hello.txt"

serve() {  # serve ARGS...: sets base and port
  start_serve "$program" "$work/serve.log" --root "$work/site" --bin "$bin" "$@"
  server="$served_pid"
  pids+=("$server")
  base="$served_base"
  port="${base##*:}"
}

python3 "$top/tests/serve_slow_server.py" "$work/trickle.log" > "$work/trickle.port" &
pids+=("$!")
for _ in $(seq 1 50); do [ -s "$work/trickle.port" ] && break; sleep 0.1; done
cat > "$work/site/slow.mml" <<EOF
<Media width="100" height="100">
<Include src="http://127.0.0.1:$(head -n 1 "$work/trickle.port")/slow.xml"/>
<Frame/>
</Media>
EOF

if [ "${PHASES:-12}" != 2 ]; then
serve
for i in $(seq 1 50); do curl -s --max-time 80 -o /dev/null "$base/slow.mml" & done
sleep 1
t="$(curl -s --max-time 70 -o /dev/null -w '%{time_total}' "$base/hello.txt")"
[ "$(printf '%.0f' "$t")" -ge 70 ] && t="more than 70"
echo "a static file while 50 slow pages hold 8 workers: $t s (load $(machine_load))"
kill -TERM "$server"; wait "$server" 2>/dev/null
fi

serve
python3 "$top/tests/serve_partial_heads.py" "$port" 1200 15 > "$work/reopened" &
heads="$!"
sleep 3
times=()
for i in 1 2 3; do
  times+=("$(curl -s --max-time 30 -o /dev/null -w '%{time_total}' "$base/hello.txt")")
  sleep 1
done
wait "$heads"
echo "a new client while 1200 clients hold heads for 1000 connections: ${times[*]} s ($(cat "$work/reopened") reconnections; load $(machine_load))"
kill -TERM "$server"; wait "$server" 2>/dev/null
