#!/usr/bin/env bash
# Configures and builds into the given folder: build.sh DIR [cmake options...]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/scripts/steps.sh"
dir="$1"; shift
jobs="$(nproc 2>/dev/null || echo 2)"
quiet_step "configuring $dir (cmake)" cmake -S "$top" -B "$dir" "$@"
step "building $dir" cmake --build "$dir" -j"$jobs"
