#!/usr/bin/env bash
# The main job: installs what is missing, builds, and renders a shipped example.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=Release -DKORVANIX_TESTS=OFF
"$top/build/examples/korvanix_demo" "${1:-$top/examples/hello.mml}"
