#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds the libFuzzer
# targets with clang and runs each for a bounded few seconds.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" --fuzz
"$top/scripts/install-player.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

dir="$top/build-test"
"$top/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DKORVANIX_SANITIZE=ON
(cd "$dir" && ctest --output-on-failure -j"$jobs")

fuzz="$top/build-test-fuzz"
"$top/scripts/build.sh" "$fuzz" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DKORVANIX_FUZZ=ON -DKORVANIX_TESTS=OFF -DKORVANIX_BENCH=OFF
(cd "$fuzz" && ctest --output-on-failure -j"$jobs" -L fuzz)
