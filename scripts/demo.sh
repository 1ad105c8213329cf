#!/usr/bin/env bash
# The main job: installs what is missing, builds, and renders a shipped
# example template into a Flash movie.
#   scripts/demo.sh [TEMPLATE [OUT.swf]]   (default: examples/banner.mml -> banner.swf)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/scripts/steps.sh"
template="${1:-$top/examples/banner.mml}"
out="${2:-$PWD/$(basename "${template%.*}").swf}"
step "installing the packages (scripts/install-deps.sh)" "$top/scripts/install-deps.sh"
step "building (scripts/build.sh)" "$top/scripts/build.sh" "$top/build" \
  -DCMAKE_BUILD_TYPE=Release -DKORVANIX_TESTS=OFF -DKORVANIX_BENCH=OFF
step "rendering $template" "$top/build/host/korvanix" render "$template" -o "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
