# Sourced by the script tests (tests/*.test.sh). What a test needs is built by
# the build or installed by the project's install scripts: when it is
# missing, the test fails and says what is missing; it never skips.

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
