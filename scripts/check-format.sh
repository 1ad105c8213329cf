#!/usr/bin/env bash
# Checks the C and C++ files git tracks against .clang-format with Debian's
# clang-format-14 (the version fixes the output: another one formats some
# lines otherwise). It lists every file clang-format would change and fails;
# with --fix it changes them in place. Files whose opening lines say "Do not
# edit by hand" are generated tables and are left as their generator writes
# them.
#
#   scripts/check-format.sh          check (exit 1 when a file differs)
#   scripts/check-format.sh --fix    apply the format
#   scripts/check-format.sh FILE...  only these files (with or without --fix)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
tool="${CLANG_FORMAT:-clang-format-14}"
fix=0
files=()
for argument in "$@"; do
  case "$argument" in
    --fix) fix=1 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-format.sh: unknown option '$argument' (see --help)" >&2; exit 2 ;;
    *) files+=("$argument") ;;
  esac
done
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "check-format.sh: $tool is missing (Debian package clang-format-14; scripts/install-deps.sh installs it)" >&2
  exit 1
fi

cd "$top"
if ((${#files[@]} == 0)); then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
fi
checked=()
for file in "${files[@]}"; do
  if [ ! -f "$file" ]; then
    echo "check-format.sh: no file '$file'" >&2
    exit 2
  fi
  head -n 3 "$file" | grep -q 'Do not edit by hand' || checked+=("$file")
done
((${#checked[@]})) || exit 0

if ((fix)); then
  printf '%s\0' "${checked[@]}" | xargs -0 -n 64 "$tool" -i --style=file
  exit 0
fi

# --dry-run names each place it would change ("FILE:LINE:COL: error: code
# should be clang-formatted"); the files are read in batches.
report="$(printf '%s\0' "${checked[@]}" | xargs -0 -n 64 "$tool" --dry-run --style=file 2>&1 || true)"
mapfile -t differing < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: \(error\|warning\): code should be clang-formatted.*/\1/p' | uniq)
if ((${#differing[@]})); then
  printf '%s\n' "${differing[@]}"
  echo "check-format.sh: ${#differing[@]} of ${#checked[@]} files differ from .clang-format;" \
    "scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
if printf '%s\n' "$report" | grep -q .; then
  printf '%s\n' "$report" >&2
  echo "check-format.sh: $tool failed" >&2
  exit 1
fi
