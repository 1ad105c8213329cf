# What the benchmarks of `korvanix serve` share; sourced by them, never run:
#   machine_load                 the first number of the load average (printed
#                                beside every time taken, the machine may be shared)
#   free_port                    a loopback port free now (for servers that need
#                                one given, such as nginx)
#   start_serve PROGRAM LOG ARGS...
#                                `PROGRAM serve --listen 127.0.0.1:0 ARGS...` in the
#                                background, its output in LOG; sets served_pid and
#                                served_base (http://127.0.0.1:PORT, from the line
#                                the server prints once it listens). Shows LOG and
#                                exits when that line does not come within 10 s.

machine_load() { cut -d' ' -f1 /proc/loadavg; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

start_serve() {
  local program="$1" log="$2"
  shift 2
  "$program" serve --listen 127.0.0.1:0 "$@" > "$log" 2>&1 &
  served_pid=$!
  served_base=""
  for _ in $(seq 1 100); do
    served_base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$log")"
    [ -n "$served_base" ] && return 0
    sleep 0.1
  done
  cat "$log"
  echo "korvanix serve did not say where it listens" >&2
  exit 1
}
