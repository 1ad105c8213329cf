#!/usr/bin/env bash
# Throughput and memory of `korvanix serve` beside nginx on the same files,
# in the same run, alternating, on loopback:
#   static   a static file of 20 KB (wrk, 4 threads, 64 connections)
#   cached   a page answered from the disk cache (--cache), against nginx
#            serving the same stored movie as a file
#   large    one client downloading a 200 MB file (curl), korvanix only
#   memory   30 clients ask for a 20 MB file and read nothing for 5 s: the
#            server's peak resident memory above idle (korvanix only)
# Each figure is printed with the machine's load (the first number of
# uptime's load average), since the machine may be shared.
#   serve_bench.sh KORVANIX_PROGRAM [ROUNDS (3)] [SECONDS per wrk run (5)]
# nginx comes from Debian's nginx-light: scripts/install-deps.sh --bench.
set -euo pipefail
program="$(realpath "$1")"
rounds="${2:-3}"
seconds="${3:-5}"
top="$(cd "$(dirname "$0")/.." && pwd)"
for tool in wrk curl python3 /usr/sbin/nginx; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
done

work="$(mktemp -d /tmp/korvanix-serve-bench-XXXXXX)"
chmod 755 "$work"
pids=()
trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/nginx"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
head -c 20480 /dev/urandom > "$work/site/static.bin"
head -c 209715200 /dev/urandom > "$work/site/large.bin"
head -c 20971520 /dev/urandom > "$work/site/medium.bin"
cat > "$work/site/page.mml" <<'MML'
<Media width="320" height="200">
<Frame><Text x="10" y="10" width="300" height="40">Hello {name}</Text></Frame>
</Media>
MML

load() { cut -d' ' -f1 /proc/loadavg; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# korvanix serve with the cache.
"$program" serve --root "$work/site" --bin "$work/bin" --listen 127.0.0.1:0 --cache +10000 \
  > "$work/korvanix.log" 2>&1 &
pids+=($!)
korvanix_pid=$!
kbase=""
for _ in $(seq 1 100); do
  kbase="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/korvanix.log")"
  [ -n "$kbase" ] && break
  sleep 0.1
done
[ -n "$kbase" ] || { cat "$work/korvanix.log"; exit 1; }
curl -s -o "$work/first.swf" "$kbase/page.mml?name=bench"
stored="$(ls "$work/bin/cache/"*.swf | head -n 1)"
cmp -s "$stored" "$work/first.swf" || { echo "the stored movie is not the answer"; exit 1; }
cp "$work/site/static.bin" "$stored" "$work/nginx/"
cp "$stored" "$work/nginx/movie.swf"

# nginx as Debian ships it (one worker per core, sendfile), without its
# access log, on the same files.
nport="$(free_port)"
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  uwsgi_temp_path $work/nginx-uwsgi;
  scgi_temp_path $work/nginx-scgi;
  server { listen 127.0.0.1:$nport; root $work/nginx; }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" 2> "$work/nginx.out" &
pids+=($!)
nbase="http://127.0.0.1:$nport"
for _ in $(seq 1 50); do curl -s -o /dev/null "$nbase/static.bin" && break; sleep 0.1; done

rate() {  # rate URL: requests per second of one wrk run
  wrk -t4 -c64 -d"${seconds}s" "$1" | sed -n 's/^Requests\/sec:[[:space:]]*\([0-9.]*\).*/\1/p'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for what in static cached; do : > "$work/$what.korvanix"; : > "$work/$what.nginx"; done
for round in $(seq 1 "$rounds"); do
  for what in static cached; do
    if [ "$what" = static ]; then kurl="$kbase/static.bin"; nurl="$nbase/static.bin"; else
      kurl="$kbase/page.mml?name=bench"; nurl="$nbase/movie.swf"; fi
    # Alternate which server goes first.
    if [ $((round % 2)) = 1 ]; then order="korvanix nginx"; else order="nginx korvanix"; fi
    for server in $order; do
      url="$kurl"; [ "$server" = nginx ] && url="$nurl"
      l="$(load)"
      r="$(rate "$url")"
      echo "round $round $what $server: $r req/s (load $l)"
      echo "$r" >> "$work/$what.$server"
    done
  done
done
for what in static cached; do
  k="$(median < "$work/$what.korvanix")"
  n="$(median < "$work/$what.nginx")"
  echo "median $what: korvanix $k req/s, nginx $n req/s, ratio $(awk -v k="$k" -v n="$n" 'BEGIN { printf "%.2f", k / n }')"
done

: > "$work/large"
for round in $(seq 1 "$rounds"); do
  l="$(load)"
  speed="$(curl -s -o /dev/null -w '%{speed_download}' "$kbase/large.bin")"
  mbs="$(awk -v s="$speed" 'BEGIN { printf "%.0f", s / 1e6 }')"
  echo "round $round large: 200 MB at $mbs MB/s (load $l)"
  echo "$mbs" >> "$work/large"
done
echo "median large: $(median < "$work/large") MB/s"

rss() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB$/\1/p" "/proc/$korvanix_pid/status"; }
idle="$(rss VmRSS)"
python3 - "${kbase##*:}" <<'PY'
import socket, sys, time
port = int(sys.argv[1])
clients = []
for i in range(30):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.connect(("127.0.0.1", port))
    s.sendall(b"GET /medium.bin HTTP/1.1\r\nHost: x\r\n\r\n")
    clients.append(s)
time.sleep(5)
PY
echo "memory: 30 clients of a 20 MB file: peak $(rss VmHWM) kB, idle $idle kB, $(( $(rss VmHWM) - idle )) kB above idle (load $(load))"
