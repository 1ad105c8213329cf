#!/usr/bin/env bash
# What the element handlers read is what their attribute tables
# (markup/element_attributes.cpp) say: templates using every element (the
# markup tests' templates, the golden movies' among them, every ```xml
# example of docs/*.md and the shipped examples/*.mml) are rendered with the
# attribute watch on (markup/attribute_audit.h), and
#   - no handler looks up a name that its element's table lacks;
#   - every table entry is looked up by some handler;
#   - a number, pair or colour of a table is read as that, not as another.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
tests="$build/tests/markup_tests"
require_built "$program"
require_built "$tests"

work="$(mktemp -d /tmp/korvanix-audit-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export KORVANIX_AUDIT_ATTRIBUTES="$work/audit"

(cd "$work" && KORVANIX_SOURCE_DIR="$top" "$tests" --gtest_brief=1 >"$work/tests.out" 2>&1)
check "the markup tests pass with the watch on" [ $? = 0 ]

mkdir -p "$work/run"
ln -s "$top/examples" "$work/run/examples"
cp -r "$top/bin" "$work/bin"
export KORVANIX_BIN_DIRECTORY="$work/bin"
for page in "$top"/docs/*.md; do
  awk -v out="$work/run/$(basename "$page" .md)" '
    /^```xml$/ { n++; file = sprintf("%s_%02d.mml", out, n); inside = 1; next }
    /^```$/ && inside { inside = 0; close(file); next }
    inside { print > file }' "$page"
done
cp "$top"/examples/*.mml "$work/run/" 2>/dev/null
count=0
for example in "$work"/run/*.mml; do
  count=$((count + 1))
  name="$(basename "$example")"
  (cd "$work/run" && "$program" render "$name" -o "${name%.mml}.swf" >/dev/null 2>&1)
done
check "the templates are found ($count)" [ "$count" -ge 30 ]

sort -u "$work/audit" > "$work/findings"
grep '^drift ' "$work/findings" | sed 's/^drift //' > "$work/drift"
while read -r element name; do
  echo "  <$element> reads '$name', which its table lacks"
done < "$work/drift"
check "no handler reads a name its table lacks ($(wc -l < "$work/drift"))" [ ! -s "$work/drift" ]

grep '^kind ' "$work/findings" | sed 's/^kind //' > "$work/kinds"
while read -r element name listed read; do
  echo "  <$element> '$name' is a $listed in its table, read as a $read"
done < "$work/kinds"
check "each number, pair and colour is read as its table says ($(wc -l < "$work/kinds"))" [ ! -s "$work/kinds" ]

grep '^entry ' "$work/findings" | sed 's/^entry //' | sort -u > "$work/entries"
grep '^asked ' "$work/findings" | sed 's/^asked //' | sort -u > "$work/asked"
comm -23 "$work/entries" "$work/asked" > "$work/unread"
while read -r element name; do
  echo "  <$element> lists '$name', which no handler reads"
done < "$work/unread"
check "the tables were written out ($(wc -l < "$work/entries"))" [ "$(wc -l < "$work/entries")" -ge 100 ]
check "every table entry is read by a handler ($(wc -l < "$work/unread"))" [ ! -s "$work/unread" ]
end_checks
