# Sourced by the script tests (tests/*.test.sh). What a test needs is built by
# the build or installed by the project's install scripts: when it is
# missing, the test fails and says what is missing; it never skips.

# The checks of a test: check DESCRIPTION CONDITION... runs the condition,
# prints "ok" or "FAIL" with the description and counts the failures;
# end_checks ends the test, failed when any check failed.
failures=0
check() {
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
end_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

# require_built PATH: a program of the build.
require_built() {
  if [ ! -x "$1" ]; then
    echo "FAIL $1 is not built"
    exit 1
  fi
}

# require_tool COMMAND PACKAGE [SCRIPT]: a command from a Debian package that
# SCRIPT (default scripts/install-deps.sh) installs.
require_tool() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "FAIL $1 is not installed: package $2 (${3:-scripts/install-deps.sh} installs it)"
    exit 1
  fi
}

# player_installed TOP: Chromium, Node.js and the player's npm packages,
# which scripts/install-player.sh installs.
player_installed() {
  command -v chromium >/dev/null 2>&1 && command -v node >/dev/null 2>&1 \
    && [ -d "$1/tests/player/node_modules/playwright-core" ] \
    && [ -d "$1/tests/player/node_modules/@ruffle-rs/ruffle" ]
}
