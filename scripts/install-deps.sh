#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the shipped bin
# directory need. Safe to run again: it installs only what is missing.
#   install-deps.sh          the build, the tests, the benchmarks
#   install-deps.sh --fuzz   also clang and its libFuzzer runtime
set -euo pipefail

packages=(
  g++ cmake make ccache pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev
  libfreetype-dev libfontconfig-dev
  bison
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev
  libavformat-dev libavcodec-dev libavutil-dev
  ffmpeg sox python3
  wrk
  ttf-bitstream-vera fonts-dejavu-core fonts-liberation
  libjpeg-turbo-progs libtiff-tools python3-pil
)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
