#!/usr/bin/env bash
# Installs what the player check needs: Debian's Chromium and Node.js, and
# Ruffle and playwright-core from the npm registry, at the versions pinned in
# tests/player/package.json, into tests/player/node_modules. Safe to run
# again: it installs only what is missing or not at its pinned version.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/scripts/steps.sh"
player="$top/tests/player"

# Tools are looked for as commands, so that a Node.js installed from
# elsewhere (which carries its own npm) is used as it is.
wanted=()
command -v chromium >/dev/null 2>&1 || wanted+=(chromium)
command -v node >/dev/null 2>&1 || wanted+=(nodejs)
command -v npm >/dev/null 2>&1 || wanted+=(npm)
# npm reaches the registry over TLS: it needs the certificate authorities.
mapfile -t -O "${#wanted[@]}" wanted < <(missing_packages ca-certificates)
if ((${#wanted[@]})); then
  apt_install "${wanted[@]}"
fi

# The Node.js version the pinned packages need ("engines" in package.json).
node_fits() {
  node -e '
    const need = require(process.argv[1]).engines.node;
    const least = Number((need.match(/^>=\s*(\d+)/) || [])[1]);
    const major = Number(process.versions.node.split(".")[0]);
    if (!(major >= least)) {
      console.error(`Node.js ${process.version} is too old for the player check: ` +
        `tests/player/package.json needs Node.js ${need} (the nodejs package of Debian 12 is 18)`);
      process.exit(1);
    }' "$player/package.json"
}
step "checking the Node.js version" node_fits

# npm ls fails when a package is missing or not at the pinned version.
if ! (cd "$player" && npm ls --depth=0 >/dev/null 2>&1); then
  echo "installing the player's npm packages into tests/player/node_modules"
  quiet_step "npm install in tests/player" \
    bash -c 'cd "$1" && npm install --no-audit --no-fund --no-save' _ "$player"
  quiet_step "checking the installed npm packages (npm ls in tests/player)" \
    bash -c 'cd "$1" && npm ls --depth=0' _ "$player"
fi
