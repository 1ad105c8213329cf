#!/usr/bin/env bash
# Tries the README's two commands on a pristine Debian 12 root, as a new user
# would: a bare `debootstrap --variant=minbase bookworm` root, a clean clone of
# one commit copied in, then `bash scripts/demo.sh` and `bash scripts/test.sh`
# as root inside it (chroot), each run a second time to check that the second
# run installs nothing and rebuilds nothing. Prints a pass/fail summary and
# exits 0 only when every check passed. A developer tool (root only); CI does
# not run it.
#
#   scripts/check-fresh-debian.sh [options] [REF]
#     REF               commit or branch of this repository (default: HEAD)
#     --cache DIR       bare root tarball, download caches and logs
#                       (default: /work/cache/fresh-debian; never inside the repository)
#     --cpus N          cores the commands may use (default: 4)
#     --keep            keep the root folder afterwards (it is removed otherwise)
#     --new-root        make the bare root tarball again
#     --no-download-cache
#                       fetch every package again instead of reusing the .deb
#                       and npm downloads of earlier runs
#
# What is reused between runs, and why the root is still pristine: the bare
# root is debootstrapped once into a tarball; the .deb files apt downloads and
# npm's download cache are kept beside it, so a rerun installs every package
# again from scratch but fetches only what changed. The root gets nothing of
# the project but the clone; from this machine it gets only its network
# access (name servers, and the local certificate authorities a proxy of this
# machine may need, placed where a fresh Debian machine's administrator would
# put them).
set -euo pipefail
# The whole script is one block, read before it runs: a checkout that
# changes this file during a run does not change the run.
{
cache=/work/cache/fresh-debian
cpus=4
keep=no
new_root=no
download_cache=yes
ref=HEAD
while (($#)); do
  case "$1" in
    --cache) cache="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --keep) keep=yes; shift ;;
    --new-root) new_root=yes; shift ;;
    --no-download-cache) download_cache=no; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) ref="$1"; shift ;;
  esac
done

fail() { echo "check-fresh-debian: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "run as root (debootstrap, mount and chroot need it)"
for tool in debootstrap git tar chroot mount umount taskset; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
case "$cpus" in ''|*[!0-9]*|0) fail "--cpus wants a positive number" ;; esac

top="$(cd "$(dirname "$0")/.." && pwd)"
rev="$(git -C "$top" rev-parse --verify -q "$ref^{commit}")" || fail "no commit $ref in $top"
cache="$(mkdir -p "$cache" && cd "$cache" && pwd)"
case "$cache/" in "$top"/*) fail "the cache folder $cache is inside the repository" ;; esac
mirror=http://deb.debian.org/debian
tarball="$cache/bookworm-minbase.tar.gz"
stamp="$(date +%Y%m%d-%H%M%S)"
logs="$cache/logs/$stamp"
mkdir -p "$logs"
started=$(date +%s)
echo "commit $rev ($ref), $cpus cores, logs in $logs"

# --- The bare root, made once ------------------------------------------------
if [ "$new_root" = yes ] || [ ! -s "$tarball" ]; then
  echo "making the bare bookworm root (debootstrap --variant=minbase; a few minutes, once)"
  staging="$(mktemp -d "$cache/staging.XXXXXX")"
  if ! debootstrap --variant=minbase bookworm "$staging" "$mirror" >"$logs/debootstrap.log" 2>&1; then
    tail -20 "$logs/debootstrap.log"
    rm -rf --one-file-system "$staging"
    fail "debootstrap failed (log: $logs/debootstrap.log)"
  fi
  # The sources a Debian 12 installation sets up: the release, its updates
  # and its security updates.
  cat > "$staging/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
  rm -f "$staging"/var/cache/apt/archives/*.deb
  tar -C "$staging" -czf "$tarball.tmp" .
  mv "$tarball.tmp" "$tarball"
  rm -rf --one-file-system "$staging"
fi

# --- A root for this run -----------------------------------------------------
root="$(mktemp -d "$cache/root.XXXXXX")"
mounted=()
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target="$root$1"; shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
# Processes still running inside the root (a server a failed test left) are
# stopped by their ids before the mounts go.
stop_root_processes() {
  local link pid
  for link in /proc/[0-9]*/root; do
    pid="${link#/proc/}"; pid="${pid%/root}"
    [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  return 0
}
cleanup() {
  set +e
  stop_root_processes
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}"
  done
  if grep -q " $root/" /proc/self/mountinfo; then
    echo "check-fresh-debian: something is still mounted under $root; it is left in place" >&2
  elif [ "$keep" = yes ]; then
    echo "root kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tar -C "$root" -xzf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
# apt on this machine may reach a mirror whose Release files are past their
# validity date.
if apt-config dump 2>/dev/null | grep -q '^Acquire::Check-Valid-Until "false"'; then
  echo 'Acquire::Check-Valid-Until "false";' > "$root/etc/apt/apt.conf.d/99check-valid-until"
fi

mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --rbind /dev
mount --make-rslave "$root/dev"
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
if [ "$download_cache" = yes ]; then
  mkdir -p "$cache/apt-archives/partial" "$cache/npm"
  mount_in /var/cache/apt/archives --bind "$cache/apt-archives"
  mount_in /root/.npm --bind "$cache/npm"
  # apt downloads as its own user, as on any Debian machine.
  chroot "$root" chown _apt:root /var/cache/apt/archives/partial 2>/dev/null || true
fi

git clone -q --no-checkout "$top" "$root/root/korvanix"
git -C "$root/root/korvanix" checkout -q --detach "$rev" \
  || fail "commit $rev is on no branch of $top, so a clone does not have it"

# inroot LOG COMMAND: runs COMMAND with bash in the clone inside the root, as
# root with a login's plain environment, on $cpus cores; output to the log.
inroot() {
  local log="$1" command="$2"
  taskset -c "0-$((cpus - 1))" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb SHELL=/bin/bash \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/korvanix && $command" </dev/null >"$log" 2>&1
}

results=()
failures=0
check() {  # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then results+=("PASS $what"); else results+=("FAIL $what"); failures=$((failures + 1)); fi
}
durations=()
# step NAME COMMAND: one README command, timed, its status kept in $status.
step() {
  local name="$1" command="$2" t0 t1
  echo "running: $command ($name; log $logs/$name.log)"
  t0=$(date +%s)
  if inroot "$logs/$name.log" "$command"; then status=0; else status=$?; fi
  t1=$(date +%s)
  durations+=("$name: $((t1 - t0)) s, exit $status")
  if [ "$status" != 0 ]; then tail -30 "$logs/$name.log" | sed 's/^/    /'; fi
}

packages() { chroot "$root" dpkg-query -W -f '${Package} ${Version} ${Status}\n' | sort; }
# Rebuilt objects, libraries or programs under the clone's build folders.
rebuilt() {
  find "$root/root/korvanix" -path "$root/root/korvanix/build*" -newer "$1" -type f \
    \( -name '*.o' -o -name '*.a' -o -perm -u=x \) -not -path '*/CMakeFiles/*.dir/*.d' | head -20 || true
}
movie_ok() { [ -s "$1" ] && case "$(head -c 3 "$1")" in FWS|CWS) true ;; *) false ;; esac; }
# Lines of a log that say something was installed or built (the first five:
# under pipefail a cut-off pipe must not end the script).
installed_lines() { grep -m 5 -E '^(installing|Setting up|Unpacking) |added [0-9]+ packages' "$1" || true; }
built_lines() { grep -m 5 -E '\] (Building|Linking|Generating|\[BISON\])' "$1" || true; }
skipped_lines() { grep -m 5 -E '\(Skipped\)|\[  SKIPPED \]|Not Run' "$1" || true; }

# --- First runs --------------------------------------------------------------
step demo-1 "bash scripts/demo.sh"
check "first demo.sh exits 0" [ "$status" = 0 ]
check "first demo.sh wrote its movie" movie_ok "$root/root/korvanix/banner.swf"
step test-1 "bash scripts/test.sh"
check "first test.sh exits 0" [ "$status" = 0 ]
check "first test.sh ran the tests and the fuzz targets" \
  [ "$(grep -c '^100% tests passed' "$logs/test-1.log")" = 2 ]
check "first test.sh skipped no test" [ -z "$(skipped_lines "$logs/test-1.log")" ]

# --- Second runs: nothing installed, nothing rebuilt --------------------------
packages > "$logs/packages-1"
marker="$root/root/.second-run"
touch "$marker"
sleep 1
step demo-2 "bash scripts/demo.sh"
check "second demo.sh exits 0" [ "$status" = 0 ]
step test-2 "bash scripts/test.sh"
check "second test.sh exits 0" [ "$status" = 0 ]
packages > "$logs/packages-2"
check "second runs installed no package" cmp -s "$logs/packages-1" "$logs/packages-2"
check "second runs installed nothing (logs)" \
  [ -z "$(installed_lines "$logs/demo-2.log")$(installed_lines "$logs/test-2.log")" ]
check "second runs left the player's node_modules alone" \
  [ -z "$(find "$root/root/korvanix/tests/player/node_modules" -maxdepth 2 -newer "$marker" 2>/dev/null | head -1)" ]
rebuilt "$marker" > "$logs/rebuilt"
check "second runs rebuilt nothing (files)" [ ! -s "$logs/rebuilt" ]
check "second runs rebuilt nothing (logs)" \
  [ -z "$(built_lines "$logs/demo-2.log")$(built_lines "$logs/test-2.log")" ]
git -C "$root/root/korvanix" status --porcelain > "$logs/clone-status"
check "the runs changed no file of the clone" \
  [ -z "$(grep -v '^?? ' "$logs/clone-status")" ]

# --- Summary -----------------------------------------------------------------
echo
echo "=== fresh Debian 12 check of $rev ($ref) ==="
for line in "${durations[@]}"; do echo "  $line"; done
for line in "${results[@]}"; do echo "$line"; done
if [ -s "$logs/rebuilt" ]; then echo "rebuilt on the second run:"; sed 's/^/    /' "$logs/rebuilt"; fi
diff "$logs/packages-1" "$logs/packages-2" | sed -n 's/^[<>]/    &/p' | head -20 || true
for log in demo-2 test-2; do
  lines="$(installed_lines "$logs/$log.log"; built_lines "$logs/$log.log")"
  [ -z "$lines" ] || { echo "$log:"; echo "$lines" | sed 's/^/    /'; }
done
if [ -s "$logs/clone-status" ]; then echo "clone status:"; sed 's/^/    /' "$logs/clone-status"; fi
skipped="$(skipped_lines "$logs/test-1.log")"
[ -z "$skipped" ] || { echo "skipped in test-1:"; echo "$skipped" | sed 's/^/    /'; }
echo "total $(( $(date +%s) - started )) s; logs in $logs"
if ((failures)); then
  echo "RESULT: FAIL ($failures of ${#results[@]} checks failed)"
  exit 1
fi
echo "RESULT: PASS (${#results[@]} checks)"
exit 0
}
