# Helpers shared by the scripts (sourced, not run): a step that fails says
# which step it was, and shows what its command printed.

# step NAME COMMAND...: runs COMMAND; when it fails, names the step and exits
# with its status.
step() {
  local name="$1" status=0; shift
  "$@" || status=$?
  if [ "$status" != 0 ]; then
    echo "${0##*/}: $name failed (exit status $status)" >&2
    exit "$status"
  fi
}

# quiet_step NAME COMMAND...: the same, but COMMAND's output is shown only
# when it fails.
quiet_step() {
  local name="$1" log status=0; shift
  log="$(mktemp)"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    cat "$log" >&2
    rm -f "$log"
    echo "${0##*/}: $name failed (exit status $status)" >&2
    exit "$status"
  fi
  rm -f "$log"
}

# missing_packages PACKAGE...: prints the Debian packages of the list that are
# not installed.
missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

# apt_install PACKAGE...: installs Debian packages (as root, else through sudo).
apt_install() {
  local sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  echo "installing: $*"
  quiet_step "apt-get update" $sudo apt-get update -q
  quiet_step "apt-get install of $*" \
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}
