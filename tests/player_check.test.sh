#!/usr/bin/env bash
# Plays the movies that the project's own programs generate in a real Flash
# player (Ruffle in headless Chromium) and checks what the player reports.
# Every program named tests/player/movies_* in the build writes its movies and
# a manifest.json (see tests/player/check.mjs) into the folder it is given.
set -euo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
shopt -s nullglob
programs=("$build"/tests/player_movies_*)
if ((${#programs[@]} == 0)); then
  echo "no movie programs built yet"
  exit 77
fi
if [ ! -d "$top/tests/player/node_modules/playwright-core" ] || ! command -v chromium >/dev/null; then
  echo "player not installed: run scripts/install-player.sh"
  exit 1
fi
status=0
for program in "${programs[@]}"; do
  out="$build/player-check/$(basename "$program")"
  rm -rf "$out"; mkdir -p "$out"
  "$program" "$out"
  node "$top/tests/player/check.mjs" "$out/manifest.json" || status=1
done
exit $status
