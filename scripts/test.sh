#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds the libFuzzer
# targets with clang and runs each for a bounded few seconds. A test that
# ctest reports as skipped fails the run: nothing a test needs may be missing.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/scripts/steps.sh"
step "installing the packages (scripts/install-deps.sh --fuzz)" "$top/scripts/install-deps.sh" --fuzz
step "installing the player check (scripts/install-player.sh)" "$top/scripts/install-player.sh"
step "checking the code format (scripts/check-format.sh)" "$top/scripts/check-format.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_tests NAME DIR [ctest options...]: ctest in DIR; fails when a test
# failed or was skipped.
run_tests() {
  local name="$1" dir="$2" status=0; shift 2
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" "$@") 2>&1 | tee "$dir/ctest.log" \
    || status=$?
  if [ "$status" != 0 ]; then
    echo "test.sh: $name failed (exit status $status)" >&2
    exit "$status"
  fi
  if grep -q '(Skipped)' "$dir/ctest.log"; then
    grep '(Skipped)' "$dir/ctest.log" >&2
    echo "test.sh: $name: tests were skipped; a test fails when something it needs is missing" >&2
    exit 1
  fi
}

dir="$top/build-test"
step "building the tests (scripts/build.sh build-test)" "$top/scripts/build.sh" "$dir" \
  -DCMAKE_BUILD_TYPE=Debug -DKORVANIX_SANITIZE=ON
run_tests "the tests (ctest in build-test)" "$dir"

fuzz="$top/build-test-fuzz"
step "building the fuzz targets (scripts/build.sh build-test-fuzz)" "$top/scripts/build.sh" "$fuzz" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DKORVANIX_FUZZ=ON -DKORVANIX_TESTS=OFF -DKORVANIX_BENCH=OFF
run_tests "the fuzz targets (ctest -L fuzz in build-test-fuzz)" "$fuzz" -L fuzz
