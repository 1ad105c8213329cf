#!/usr/bin/env bash
# Installs what the player check needs: Debian's Chromium, and Ruffle and
# playwright-core from the npm registry into tests/player/node_modules.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v chromium >/dev/null 2>&1; then
  SUDO=""; if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends chromium >/dev/null
fi
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""; if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
cd "$top/tests/player"
if [ ! -d node_modules/@ruffle-rs/ruffle ] || [ ! -d node_modules/playwright-core ]; then
  npm install --no-audit --no-fund --silent >/dev/null
fi
