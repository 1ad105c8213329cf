#!/usr/bin/env bash
# Keeps the layers of the folders: no file includes a header of a folder
# above its own in the rules below (lowest first: foundation, engine, movie,
# script, media, markup, host). media/ never includes markup/: where an
# importer needs the markup layer it goes through an interface of movie/
# that markup fills in (movie/media_input.h, movie/markup_element_host.h).
# Prints every include that breaks a rule and fails.
set -uo pipefail
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"

# folder: the folders its files may not include.
rules=(
  "foundation: engine movie script media markup host"
  "engine: host"
  "movie: markup host"
  "script: media markup host"
  "media: markup host"
  "markup: host"
)

failures=0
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
