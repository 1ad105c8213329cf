#!/usr/bin/env bash
# Throughput and memory of `korvanix serve` beside nginx on the same files,
# in the same run, alternating, on loopback:
#   static   a static file of 20 KB (wrk, 4 threads, 64 connections)
#   cached   a page answered from the disk cache (--cache), against nginx
#            serving the same stored movie as a file
#   scaling  a page of 100 shapes asked with a new query each time (no
#            cache), served with --threads 1 and --threads 8 in alternation
#            (wrk, 2 threads, 32 connections, counted among the machine's
#            processors): pages per second, the processors the server used,
#            its processor time a page and the times its threads waited
#            (blocked) a page, which a busy machine disturbs far less
#   large    one client downloading a 200 MB file (curl), korvanix only
#   memory   30 clients ask for a 20 MB file and read nothing for 5 s: the
#            server's peak resident memory above idle (korvanix only)
# Each run of a pair is printed with the machine's load (the first number of
# uptime's load average), since the machine may be shared, and each server's
# processor time per request (all of nginx's workers), which a busy machine
# disturbs far less than the rate. The ratios are korvanix / nginx (and 8
# threads / 1 thread) of each pair: their median and min-max.
#   serve_bench.sh KORVANIX_PROGRAM [ROUNDS (7)] [SECONDS per wrk run (3)]
# nginx comes from Debian's nginx-light: scripts/install-deps.sh --bench.
set -euo pipefail
program="$(realpath "$1")"
rounds="${2:-7}"
seconds="${3:-3}"
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/bench/serve_bench_support.sh"
for tool in wrk curl python3 /usr/sbin/nginx; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps.sh --bench installs it"; exit 1; }
done

work="$(mktemp -d /tmp/korvanix-serve-bench-XXXXXX)"
chmod 755 "$work"
pids=()
trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done; rm -rf "$work"' EXIT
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

korvanix() {  # korvanix ROOT ARGS...: starts korvanix serve; sets kbase and korvanix_pid
  local root="$1"
  shift
  start_serve "$program" "$work/korvanix.log" --root "$root" --bin "$work/bin" "$@"
  korvanix_pid="$served_pid"
  pids+=("$served_pid")
  kbase="$served_base"
}

# korvanix serve with the cache.
korvanix "$work/site" --cache +10000
curl -s -o "$work/first.swf" "$kbase/page.mml?name=bench"
stored="$(ls "$work/bin/cache/"*.swf | head -n 1)"
cmp -s "$stored" "$work/first.swf" || { echo "the stored movie is not the answer"; exit 1; }
cp "$work/site/static.bin" "$stored" "$work/nginx/"
cp "$stored" "$work/nginx/movie.swf"
# A stored movie is held in memory once its file has settled (2 s).
sleep 2.5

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

nginx_pid="${pids[1]}"
# Processor time (clock ticks) of korvanix, or of all nginx's processes.
ticks() {
  local p list="$korvanix_pid"
  [ "$1" = nginx ] && list="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
  for p in $list; do cat "/proc/$p/stat"; done | awk '{ sub(/.*\) /, ""); t += $12 + $13 } END { print t }'
}
hz="$(getconf CLK_TCK)"
# Times korvanix's threads waited (blocked: for a request, a lock, a
# socket), summed over them.
waits() {
  cat /proc/"$korvanix_pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
run() {  # run SERVER URL [WRK ARGS...]: "requests/s µs-of-processor-per-request"
  local server="$1" url="$2"
  shift 2
  local t0 t1 out
  t0="$(ticks "$server")"
  out="$(wrk "$@" -d"${seconds}s" "$url")"
  t1="$(ticks "$server")"
  echo "$out" | awk -v t="$((t1 - t0))" -v hz="$hz" '
    /requests in/ { n = $1 } /^Requests\/sec:/ { r = $2 }
    END { printf "%s %.1f\n", r, n ? t * 1e6 / hz / n : 0 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() {  # a column of numbers: "median (min-max)"
  sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

for what in static cached; do : > "$work/$what.rate"; : > "$work/$what.cpu"; done
for round in $(seq 1 "$rounds"); do
  for what in static cached; do
    if [ "$what" = static ]; then kurl="$kbase/static.bin"; nurl="$nbase/static.bin"; else
      kurl="$kbase/page.mml?name=bench"; nurl="$nbase/movie.swf"; fi
    # Alternate which server goes first.
    if [ $((round % 2)) = 1 ]; then order="korvanix nginx"; else order="nginx korvanix"; fi
    declare -A got=()
    for server in $order; do
      url="$kurl"; [ "$server" = nginx ] && url="$nurl"
      l="$(machine_load)"
      got[$server]="$(run "$server" "$url" -t4 -c64)"
      set -- ${got[$server]}
      echo "round $round $what $server: $1 req/s, $2 us of processor a request (load $l)"
    done
    set -- ${got[korvanix]} ${got[nginx]}
    awk -v a="$1" -v b="$3" 'BEGIN { print a / b }' >> "$work/$what.rate"
    awk -v a="$2" -v b="$4" 'BEGIN { print b / a }' >> "$work/$what.cpu"
  done
done
for what in static cached; do
  echo "ratio $what (korvanix / nginx over $rounds pairs): requests/s $(spread < "$work/$what.rate"), requests per processor second $(spread < "$work/$what.cpu")"
done

# Scaling: pages that are all different, with 1 and 8 page workers.
mkdir -p "$work/pages"
python3 - > "$work/pages/shapes.mml" <<'PY'
print('<Media width="400" height="300" framerate="12" color="#ffffff">')
for k in range(100):
    print('<Shape pos="%d,%d"><FillColor color="#%06x"/><LineStyle color="#000000" width="1"/>'
          '<Rect pos="0,0" size="%d,10"/></Shape>' % ((k * 37) % 400, (k * 53) % 300, (k * 2654435761) & 0xffffff, 10 + k))
print('<Frame><Text pos="10,10" size="12">Hello {name}</Text></Frame>')
print('</Media>')
PY
cat > "$work/distinct.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/shapes.mml?name=q" .. n .. "x" .. math.random(1, 1000000000))
end
LUA
cached_pid="$korvanix_pid"
cached_base="$kbase"
: > "$work/scaling"; : > "$work/scaling-cpu-1"; : > "$work/scaling-cpu-8"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then order="1 8"; else order="8 1"; fi
  declare -A pages=()
  for threads in $order; do
    korvanix "$work/pages" --threads "$threads"
    curl -s -o /dev/null "$kbase/shapes.mml?name=warm"
    l="$(machine_load)"
    t0="$(ticks korvanix)"
    w0="$(waits)"
    out="$(wrk -t2 -c32 -d"${seconds}s" -s "$work/distinct.lua" "$kbase/")"
    t1="$(ticks korvanix)"
    w1="$(waits)"
    kill -TERM "$korvanix_pid"
    wait "$korvanix_pid" 2>/dev/null || true
    r="$(echo "$out" | sed -n 's/^Requests\/sec:[[:space:]]*\([0-9.]*\).*/\1/p')"
    n="$(echo "$out" | awk '/requests in/ { print $1 }')"
    pages[$threads]="$r"
    per_page="$(awk -v t="$((t1 - t0))" -v hz="$hz" -v n="$n" 'BEGIN { printf "%.0f", n ? t * 1e6 / hz / n : 0 }')"
    echo "$per_page" >> "$work/scaling-cpu-$threads"
    echo "round $round scaling --threads $threads: $r pages/s, $(awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", t / hz / s }') processors used, $per_page us of processor and $(awk -v w="$((w1 - w0))" -v n="$n" 'BEGIN { printf "%.2f", n ? w / n : 0 }') waits a page (load $l)"
  done
  awk -v a="${pages[8]}" -v b="${pages[1]}" 'BEGIN { print a / b }' >> "$work/scaling"
done
echo "ratio scaling (--threads 8 / --threads 1 over $rounds pairs, wrk's 2 threads among $(nproc) processors): $(spread < "$work/scaling"); processor a page $(median < "$work/scaling-cpu-1") / $(median < "$work/scaling-cpu-8") us (medians)"
korvanix_pid="$cached_pid"
kbase="$cached_base"

: > "$work/large"
for round in $(seq 1 "$rounds"); do
  l="$(machine_load)"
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
echo "memory: 30 clients of a 20 MB file: peak $(rss VmHWM) kB, idle $idle kB, $(( $(rss VmHWM) - idle )) kB above idle (load $(machine_load))"
