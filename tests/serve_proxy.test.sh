#!/usr/bin/env bash
# Two `korvanix serve` processes behind nginx (Debian's, run in the
# foreground with a prefix and configuration of its own in the test folder,
# loopback ports only), set up as docs/hosting.md says (its configuration
# of nginx is taken from there):
#   1. nginx answers static files itself, and passes pages to the servers in
#      turn; both servers store movies in one cache folder, so a page
#      rendered by one is answered from its stored movie by the other;
#   2. a rolling restart: while clients keep asking for pages and files,
#      each server in turn is sent SIGTERM and started again on its port;
#      not one request fails.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
require_tool python3 python3
require_tool timeout coreutils
nginx=/usr/sbin/nginx
[ -x "$nginx" ] || { echo "FAIL $nginx is not installed: package nginx-light (scripts/install-deps.sh installs it)"; exit 1; }
make_work proxy

mkdir -p "$work/site" "$work/nginx"
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log" "$work/bin/cache/"*.swf
cache="$work/bin/cache"
printf 'hello\n' > "$work/site/hello.txt"
head -c 300000 /dev/urandom > "$work/site/picture.bin"
cat > "$work/site/page.mml" <<'EOF'
<Media width="200" height="100" color="#336699">
<Shape><FillColor color="#ffcc00"/><Rect pos="10,10" size="1{n},20"/></Shape>
<Frame/>
</Media>
EOF
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# serve_on NAME PORT: a server on the port, over the site, with the shared
# bin directory and so its cache folder; its id in NAME_pid. Answers within
# 10 s or fails.
serve_on() {
  "$program" serve --root "$work/site" --bin "$work/bin" --listen "127.0.0.1:$2" --cache +10000 \
    --max-connections-per-address 0 >>"$work/$1.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  printf -v "$1_pid" '%s' "$pid"
  for _ in $(seq 1 100); do
    curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$2/hello.txt" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "server $1 did not start:"; cat "$work/$1.log"
  return 1
}
port_a="$(free_port)"
port_b="$(free_port)"
serve_on a "$port_a" || exit 1
serve_on b "$port_b" || exit 1

# nginx: as root its workers would run as nobody, who cannot read this
# folder; they run as the user who runs the test.
nport="$(free_port)"
user_line=""
[ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
# The site's part is the configuration docs/hosting.md shows, on this
# test's ports and folder; around it the test's own prefix, logs and the
# header telling which server answered.
doc_conf="$(sed -n '/^```nginx$/,/^```$/p' "$top/docs/hosting.md" | sed '1d;$d')"
check "docs/hosting.md shows an nginx configuration" test -n "$doc_conf"
site_conf="$(printf '%s\n' "$doc_conf" | sed -e "s|127\.0\.0\.1:8081|127.0.0.1:$port_a|" \
  -e "s|127\.0\.0\.1:8082|127.0.0.1:$port_b|" -e "s|listen 80;|listen 127.0.0.1:$nport;|" -e "s|/srv/site|$work/site|")"
check "its servers, port and root are this test's" \
  bash -c 'grep -q "127.0.0.1:$2;" <<<"$1" && grep -q "127.0.0.1:$3 " <<<"$1" && grep -q "127.0.0.1:$4 " <<<"$1" &&
    grep -q "root $5;" <<<"$1"' _ "$site_conf" "$nport" "$port_a" "$port_b" "$work/site"
cat > "$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  log_format upstream '\$msec \$status \$request_uri \$upstream_addr \$upstream_status';
  access_log $work/nginx/access.log upstream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  sendfile on;
  add_header X-Upstream \$upstream_addr always;
$site_conf
}
CONF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" >"$work/nginx/out" 2>&1 &
nginx_pid=$!
pids+=("$nginx_pid")
nbase="http://127.0.0.1:$nport"
for _ in $(seq 1 100); do curl -s -o /dev/null --max-time 1 "$nbase/hello.txt" && break; sleep 0.1; done

# 1. Static files from nginx, pages from the servers, one cache.
status="$(fetch "$nbase/hello.txt")"
check "nginx answers a static file ($status)" bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/site/hello.txt'"
check "the static file is nginx's own answer" grep -qi '^server: nginx' "$work/h"
status="$(fetch "$nbase/picture.bin" -r 1000-1999)"
check "a range of a static file ($status)" \
  bash -c "[ '$status' = 206 ] && cmp -s '$work/b' <(tail -c +1001 '$work/site/picture.bin' | head -c 1000)"
status="$(fetch "$nbase/missing.txt")"
check "a missing file is 404 ($status)" [ "$status" = 404 ]
status="$(fetch "$nbase/page.mml?n=1")"
first_upstream="$(header X-Upstream)"
check "a page through nginx is a movie ($status)" \
  bash -c "[ '$status' = 200 ] && [ \"\$(head -c 3 '$work/b')\" = FWS ]"
check "its first answer is rendered, not stored" [ -z "$(header Cache-Control)" ]
cp "$work/b" "$work/first.swf"
status="$(fetch "$nbase/page.mml?n=1")"
second_upstream="$(header X-Upstream)"
check "the next ask goes to the other server ($first_upstream, $second_upstream)" \
  bash -c "[ -n '$first_upstream' ] && [ -n '$second_upstream' ] && [ '$first_upstream' != '$second_upstream' ]"
check "which answers the movie the first stored ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/first.swf' && grep -q '^max-age=' <<<\"\$1\"" _ \
  "$(header Cache-Control)"
check "one movie is stored for both" [ "$(find "$cache" -maxdepth 1 -name '*.swf' | wc -l)" = 1 ]
etag="$(header ETag)"
status="$(fetch "$nbase/page.mml?n=1" -H "If-None-Match: $etag")"
check "a stored movie asked again with its ETag is 304 through nginx ($status)" [ "$status" = 304 ]

# 2. A rolling restart under a bounded client loop: four clients ask, one
#    request after another, for pages (each second one of a new query, so
#    that it renders; the others of ten queries, mostly stored, each always
#    the same movie from either server) and files until the stop file
#    appears (60 s at most), each answer checked.
python3 - "$nport" "$work/stop" "$work/site/hello.txt" > "$work/loop.out" 2>&1 <<'PY' &
import http.client, os, sys, threading, time
port, stop, hello = int(sys.argv[1]), sys.argv[2], open(sys.argv[3], "rb").read()
counts = {"ok": 0, "failed": 0}
errors = []
same = {}
lock = threading.Lock()
def client(n):
    end = time.time() + 60
    i = 0
    while not os.path.exists(stop) and time.time() < end:
        i += 1
        if i % 3 == 0:
            path, good = "/hello.txt", lambda b: b == hello
        elif i % 3 == 1:
            path, good = "/page.mml?n=%d%d" % (n, i), lambda b: b[:3] == b"FWS"
        else:
            # One of ten queries: every answer of it, rendered by either
            # server or stored by either, is the same whole movie.
            path = "/page.mml?n=%d" % (i % 10)
            good = lambda b, p=path: b[:3] == b"FWS" and same.setdefault(p, b) == b
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
            c.request("GET", path)
            r = c.getresponse()
            body = r.read()
            c.close()
            result = "ok" if r.status == 200 and good(body) else "%s %d" % (path, r.status)
        except Exception as e:
            result = "%s %s" % (path, e)
        with lock:
            if result == "ok":
                counts["ok"] += 1
            else:
                counts["failed"] += 1
                errors.append(result)
threads = [threading.Thread(target=client, args=(n,)) for n in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print(counts["ok"], counts["failed"], "; ".join(errors[:5]))
PY
loop=$!
sleep 1
# restart NAME PORT: SIGTERM, the old process ends (within its grace), and
# half a second later (so that requests meet the port closed) a new one is
# started on the same port and answers.
restart() {
  local pid_var="$1_pid"
  local old="${!pid_var}"
  kill -TERM "$old"
  timeout 15 tail --pid="$old" -f /dev/null
  wait "$old"
  echo "$?" > "$work/$1.exit"
  sleep 0.5
  serve_on "$1" "$2"
}
restart a "$port_a"
restarted_a=$?
sleep 1
restart b "$port_b"
restarted_b=$?
sleep 1
touch "$work/stop"
wait "$loop"
read -r ok failed errors < "$work/loop.out"
check "both servers were restarted on their ports" [ "$restarted_a$restarted_b" = 00 ]
check "each old server exited 0 ($(cat "$work/a.exit" 2>/dev/null), $(cat "$work/b.exit" 2>/dev/null))" \
  [ "$(cat "$work/a.exit" 2>/dev/null)$(cat "$work/b.exit" 2>/dev/null)" = 00 ]
check "no request failed during the restarts ($ok answered, ${failed:-?} failed ${errors:-})" [ "${failed:-1}" = 0 ]
check "the clients were answered meanwhile ($ok)" [ "${ok:-0}" -ge 100 ]
status="$(fetch "$nbase/page.mml?n=1")"
check "after the restarts the stored movie is still answered ($status)" \
  bash -c "[ '$status' = 200 ] && cmp -s '$work/b' '$work/first.swf'"
passed_on="$(awk '$2 < 500 && / 50[0-9], /' "$work/nginx/access.log" | wc -l)"
check "requests met a stopped server and were passed on to the other ($passed_on)" [ "$passed_on" -ge 1 ]
# nginx logs the refused connections and the kept-alive connections a
# stopping server closed, which it passed on; its clients saw none of them.
check "nginx answered its clients no 5xx ($(grep -c '' "$work/nginx/access.log") requests)" \
  bash -c "! awk '\$2 >= 500' '$work/nginx/access.log' | grep -q ."
awk '$2 >= 500' "$work/nginx/access.log" | head -5

kill -QUIT "$nginx_pid"
wait "$nginx_pid" 2>/dev/null
end_checks
