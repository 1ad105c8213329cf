#!/usr/bin/env bash
# The user documentation stays whole and working as the code changes:
#   - every element name of the markup's tag table (markup/mml_dispatch.cpp)
#     has a heading of its own in docs/mml.md;
#   - every system.* setting a source file reads is described in
#     docs/variables.md;
#   - every ```xml example of docs/*.md renders with `korvanix render`
#     with exit status 0 and nothing logged (no error, no warning); the
#     examples name media files as examples/..., from a folder where
#     examples/ is the shipped one;
#   - the clip-event and <Param> examples of docs/mml.md play in the
#     player (Ruffle, tests/player/check.mjs) with their traces;
#   - the README's first template is the shipped examples/greeting.mml;
#   - the files the docs show whole (the library's page program, the CSV
#     data set, a chart type's bar.mml) are the shipped ones;
#   - the library's page program, as docs/library.md runs it, makes the
#     movie `korvanix render` makes, and tells its failures by its exit
#     status;
#   - the render commands of docs/generators.md work as written, from a
#     folder laid out as a clone;
#   - the program of one's own that docs/library.md shows configures with
#     its CMakeLists.txt from a folder outside the checkout and compiles.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"
if ! player_installed "$top"; then
  echo "FAIL the player is not installed (scripts/install-player.sh installs it)"
  exit 1
fi

work="$(mktemp -d /tmp/korvanix-docs-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# --- the tag table ------------------------------------------------------------
names="$(sed -n '/kTagTable\[\] = {/,/^};/p' "$top/markup/mml_dispatch.cpp" \
  | grep -o '{u"[^"]*", MATCH_' | sed 's/{u"\([^"]*\)".*/\1/' | grep -v '^[/?]' | sort -u)"
check "the tag table's names are found ($(wc -w <<<"$names"))" [ "$(wc -w <<<"$names")" -ge 30 ]
grep -E '^#+ ' "$top/docs/mml.md" | tr 'A-Z' 'a-z' > "$work/headings"
for name in $names; do
  check "docs/mml.md has a heading for <$name>" grep -qE "<$name[> ]" "$work/headings"
done

# --- the system settings ----------------------------------------------------------
settings="$(grep -rhoi 'u"system\.[a-z0-9_.]*"' "$top"/{foundation,engine,movie,script,media,markup,host} \
  | tr 'A-Z' 'a-z' | sed 's/u"//; s/"//' | grep -v '\.$' | sort -u)"
check "the settings the sources read are found ($(wc -w <<<"$settings"))" [ "$(wc -w <<<"$settings")" -ge 30 ]
tr 'A-Z' 'a-z' < "$top/docs/variables.md" > "$work/variables"
for setting in $settings; do
  check "docs/variables.md describes $setting" grep -qF "\`$setting\`" "$work/variables"
done

# --- the examples -------------------------------------------------------------------
mkdir -p "$work/run"
ln -s "$top/examples" "$work/run/examples"
cp -r "$top/bin" "$work/bin"
export KORVANIX_BIN_DIRECTORY="$work/bin"
count=0
for page in "$top"/docs/*.md; do
  base="$(basename "$page" .md)"
  # Each ```xml block into a file of its own: base_N.mml.
  awk -v out="$work/run/$base" '
    /^```xml$/ { n++; file = sprintf("%s_%02d.mml", out, n); inside = 1; next }
    /^```$/ && inside { inside = 0; close(file); next }
    inside { print > file }' "$page"
done
for example in "$work"/run/*.mml; do
  [ -e "$example" ] || continue
  count=$((count + 1))
  name="$(basename "$example")"
  (cd "$work/run" && "$program" render "$name" -o "${name%.mml}.swf" >"$work/out" 2>"$work/err")
  status=$?
  check "example $name renders (exit status $status)" [ "$status" = 0 ]
  check "example $name logs nothing" [ ! -s "$work/err" ]
  [ -s "$work/err" ] && head -3 "$work/err"
done
check "the docs hold examples ($count)" [ "$count" -ge 30 ]

# --- examples that play --------------------------------------------------------------
# Their tags need a later player than version 4: the movie's header must say
# so, or the player runs none of their scripts.
spinner="$(grep -l 'type="enterFrame"' "$work"/run/mml_*.mml | head -1)"
params="$(grep -l '<Param name="level"' "$work"/run/mml_*.mml | head -1)"
check "docs/mml.md has the clip-event example" [ -n "$spinner" ]
check "docs/mml.md has the <Param> example" [ -n "$params" ]
if [ -n "$spinner" ] && [ -n "$params" ]; then
  cat > "$work/run/manifest.json" <<EOF
[
  {"name": "docs/mml.md clip events", "swf": "$(basename "${spinner%.mml}").swf", "ms": 1200,
   "tracesStart": ["rot 10", "rot 20", "rot 30"]},
  {"name": "docs/mml.md <Param>", "swf": "$(basename "${params%.mml}").swf", "ms": 1200, "traces": ["3 fuel"]}
]
EOF
  node "$top/tests/player/check.mjs" "$work/run/manifest.json" > "$work/played"
  status=$?
  cat "$work/played"
  check "the clip-event and <Param> examples play with their traces" [ "$status" = 0 ]
fi

# --- the README's first template -----------------------------------------------------
awk '/^## A first template/ { on = 1 } on && /^```xml$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$top/README.md" > "$work/readme-template.mml"
check "the README's first template is examples/greeting.mml" cmp -s "$work/readme-template.mml" "$top/examples/greeting.mml"
(cd "$top" && "$program" render examples/greeting.mml -D name=World -o "$work/greeting.swf" 2>"$work/err")
status=$?
check "examples/greeting.mml renders (exit status $status)" [ "$status" = 0 ]
check "examples/greeting.mml logs nothing" [ ! -s "$work/err" ]

# --- files the docs show whole -------------------------------------------------------
# block PAGE LANGUAGE N: the Nth fenced block of that language in the page.
block() {
  awk -v lang="$2" -v want="$3" '
    $0 == "```" lang { n++; inside = (n == want); next }
    inside && /^```$/ { exit }
    inside { print }' "$1"
}
while read -r page lang n file; do
  block "$top/$page" "$lang" "$n" > "$work/shown"
  check "$page shows $file as it ships" cmp -s "$work/shown" "$top/$file"
done <<'SHOWN'
docs/library.md cpp 1 examples/page_in_code.cpp
docs/mml.md text 1 examples/data/sales.csv
docs/generators.md text 1 examples/charts/chart/column/bar.mml
SHOWN

# --- the library's page program ----------------------------------------------------------
page_program="$build/examples/page_in_code"
require_built "$page_program"
mkdir -p "$work/clone"
ln -s "$top/examples" "$work/clone/examples"
ln -s "$build" "$work/clone/build"
printf '<mml><Media width="100" height="50"/><Place id="nothing"/></mml>\n' > "$work/faulty.mml"
(cd "$top" && "$program" render examples/greeting.mml -D name=Docs -o "$work/rendered.swf" 2>/dev/null)
# template, arguments, exit status it must end with, whether a movie is written
while read -r template arguments want movie; do
  rm -f "$work/page.swf"
  (cd "$work/clone" && "$page_program" "$template" "$work/page.swf" $arguments >"$work/out" 2>"$work/err")
  status=$?
  check "page_in_code $template $arguments exits with $want (exit status $status)" [ "$status" = "$want" ]
  if [ "$movie" = yes ]; then
    check "page_in_code $template writes a movie" bash -c "head -c 3 '$work/page.swf' | grep -qE '^(FWS|CWS)$'"
  fi
  [ "$status" = "$want" ] || head -3 "$work/err"
done <<CASES
examples/greeting.mml name=Docs 0 yes
examples/missing.mml - 1 no
$work/faulty.mml - 3 yes
CASES
(cd "$work/clone" && "$page_program" examples/greeting.mml "$work/page.swf" name=Docs >/dev/null 2>&1)
check "page_in_code makes the movie korvanix render makes" cmp -s "$work/page.swf" "$work/rendered.swf"
check "page_in_code names the failing template's error" grep -q "Unknown id 'nothing'" "$work/err"
"$page_program" "" "$work/page.swf" >/dev/null 2>&1
status=$?
check "page_in_code with an empty template name exits with 2 (exit status $status)" [ "$status" = 2 ]

# --- a program of one's own, beside the engine ------------------------------------------------
# The CMakeLists.txt and program docs/library.md shows, in a folder outside the checkout, with
# the checkout's path: it configures, and the program compiles against the engine's headers
# (building the whole engine again is left to the user).
mkdir -p "$work/mymovie"
block "$top/docs/library.md" cmake 1 | sed "s#/path/to/korvanix#$top#" > "$work/mymovie/CMakeLists.txt"
block "$top/docs/library.md" cpp 2 > "$work/mymovie/mymovie.cpp"
check "docs/library.md shows a CMakeLists.txt with add_subdirectory" \
  grep -qF "add_subdirectory($top korvanix)" "$work/mymovie/CMakeLists.txt"
check "docs/library.md shows a program that calls GenerateToMemory" grep -q "GenerateToMemory()" "$work/mymovie/mymovie.cpp"
(cd "$work/mymovie" && cmake -S . -B build >"$work/out" 2>"$work/err")
status=$?
check "docs/library.md's CMakeLists.txt configures outside the checkout (exit status $status)" [ "$status" = 0 ]
[ "$status" = 0 ] || tail -5 "$work/err"
make -C "$work/mymovie/build" mymovie.o >"$work/out" 2>"$work/err"
status=$?
check "docs/library.md's program compiles against the engine (exit status $status)" [ "$status" = 0 ]
[ "$status" = 0 ] || grep -m 5 error "$work/err"

# --- the render commands of docs/generators.md -------------------------------------------
sed -n '/^    build\/host\/korvanix render /s/^    //p' "$top/docs/generators.md" > "$work/generator-commands"
check "docs/generators.md shows render commands" [ -s "$work/generator-commands" ]
while IFS= read -r line; do
  out="$(sed -n 's/.* -o \([^ ]*\).*/\1/p' <<<"$line")"
  (cd "$work/clone" && bash -c "$line" >"$work/out" 2>"$work/err")
  status=$?
  check "'$line' exits 0 (exit status $status)" [ "$status" = 0 ]
  check "'$line' logs nothing" [ ! -s "$work/err" ]
  check "'$line' writes a movie" bash -c "head -c 3 '$work/clone/$out' | grep -qE '^(FWS|CWS)$'"
done < "$work/generator-commands"

end_checks
