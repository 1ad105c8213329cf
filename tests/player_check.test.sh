#!/usr/bin/env bash
# Plays the movies that the project's own programs generate in a real Flash
# player (Ruffle in headless Chromium) and checks what the player reports.
# Every program named tests/player/movies_* in the build writes its movies and
# a manifest.json (see tests/player/check.mjs) into the folder it is given.
# Every wait of the harness is scaled by KORVANIX_PLAYER_TIMEOUT_SCALE
# (default 1), and a case that fails is tried again with longer waits; a
# failure says whether the browser (the harness) or the movie was at fault.
set -euo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
shopt -s nullglob
programs=("$build"/tests/player_movies_*)
if ((${#programs[@]} == 0)); then
  echo "FAIL no movie programs (tests/player_movies_*) in $build"
  exit 1
fi
. "$top/tests/requirements.sh"
if ! player_installed "$top"; then
  echo "FAIL the player is not installed (scripts/install-player.sh installs it)"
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
