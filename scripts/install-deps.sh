#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the shipped bin
# directory need. Safe to run again: it installs only what is missing.
#   install-deps.sh          the build, the tests, the benchmarks
#   install-deps.sh --fuzz   also clang and its libFuzzer runtime, and fontTools
#                            (fuzz/make_font_seeds.py)
#   install-deps.sh --bench  nothing more now: nginx-light, which bench/serve_bench.sh compares
#                            with, is installed for tests/serve_proxy.test.sh
# Every tool and font a test uses is listed here: a test fails, and never
# skips, when one is missing.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/scripts/steps.sh"

packages=(
  g++ binutils cmake make ccache pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev
  libfreetype-dev libfontconfig-dev
  bison
  libgtest-dev libgmock-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg sox python3
  wrk
  curl
  ttf-bitstream-vera fonts-dejavu-core fonts-dejavu-extra fonts-liberation
  libjpeg-turbo-progs libtiff-tools python3-pil
  strace
  clang-format-14
  nginx-light
)
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang-14 libclang-rt-14-dev python3-fonttools) ;;
    --bench) ;;
  esac
done

mapfile -t missing < <(missing_packages "${packages[@]}")
if ((${#missing[@]})); then
  apt_install "${missing[@]}"
fi
