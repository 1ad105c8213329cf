#!/usr/bin/env bash
# Keeps the layers of the folders: no file includes a header of a folder
# above its own, lowest first: foundation, engine, movie, script, media,
# swf, markup, korvane, host. No exceptions: where a lower layer needs an
# upper one it goes through an interface of its own that the upper layer
# fills in (movie/media_input.h, movie/markup_element_host.h,
# movie/held_script.h).
# Prints every include that breaks a rule and fails.
set -uo pipefail
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"

layers=(foundation engine movie script media swf markup korvane host)

# folder: the folders its files may not include (every one above it).
rules=()
for ((i = 0; i < ${#layers[@]} - 1; i++)); do
  rules+=("${layers[i]}: ${layers[*]:i+1}")
done

failures=0
# Every folder that builds a subsystem library has its place in the order.
for list in "$top"/*/CMakeLists.txt; do
  folder="$(basename "$(dirname "$list")")"
  grep -q 'korvanix_subsystem(' "$list" || continue
  case " ${layers[*]} " in
    *" $folder "*) ;;
    *) echo "FAIL layering: $folder/ builds a subsystem but has no place in the layers"
       failures=$((failures + 1)) ;;
  esac
done
for rule in "${rules[@]}"; do
  folder="${rule%%:*}"
  for above in ${rule#*:}; do
    while IFS= read -r hit; do
      [ -n "$hit" ] || continue
      echo "FAIL layering: ${hit#"$top"/} includes $above/, a folder above $folder/"
      failures=$((failures + 1))
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' --include='*.y' \
               "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$above/" "$top/$folder")
  done
done
if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "layering: every include keeps the layers"
