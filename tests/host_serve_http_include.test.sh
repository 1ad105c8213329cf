#!/usr/bin/env bash
# `korvanix serve` renders a template whose include comes from a second local
# server (another `korvanix serve`, serving the include as a plain file): the
# served movie must equal `korvanix render` of the same template with the
# include on disk, also for an include that names its own neighbour
# relatively (fetched from the second server too), and the first server's
# downloads must be gone from its temporary folder once each page is done.
set -uo pipefail
build="$1"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
# make_work, check, start_server
. "$top/tests/serve_test_support.sh"
make_work http-include

cp -r "$top/bin" "$work/bin"
mkdir -p "$work/tmp" "$work/parts/lib" "$work/site" "$work/local/lib"

# The second server's files: an include (not a template name, so it is
# served as a file) and one that names its neighbour relatively.
cat > "$work/parts/lib/part.xml" <<'EOF'
<MML><Shape id="box" flags="define"><FillColor color="#3366cc"/><Rect pos="10,10" size="60,30"/></Shape></MML>
EOF
cat > "$work/parts/lib/outer.xml" <<'EOF'
<MML><Include src="part.xml"/><Shape id="ring" flags="define"><LineStyle width="3" color="#cc3366"/><Line path="0,0 40,0 40,40"/></Shape></MML>
EOF
cp "$work/parts/lib/part.xml" "$work/parts/lib/outer.xml" "$work/local/lib/"

site="$work/parts" start_server || exit 1
parts="$base"
status="$(curl -s --max-time 10 -o "$work/fetched.xml" -w '%{http_code}' "$parts/lib/part.xml")"
check "the second server serves the include as a file" bash -c "[ '$status' = 200 ] && cmp -s '$work/fetched.xml' '$work/parts/lib/part.xml'"

# The same templates with the includes on disk and on the second server.
for where in local site; do
  if [ "$where" = local ]; then prefix="lib"; else prefix="$parts/lib"; fi
  cat > "$work/$where/page.mml" <<EOF
<Media width="200" height="100" color="#ffffff">
<Include src="$prefix/part.xml"/>
<Place id="box"/>
<Frame/>
</Media>
EOF
  cat > "$work/$where/nested.mml" <<EOF
<Media width="200" height="100" color="#ffffff">
<Include src="$prefix/outer.xml"/>
<Place id="box"/><Place id="ring" pos="100,20"/>
<Frame/>
</Media>
EOF
done
cat > "$work/local/bare.mml" <<'EOF'
<Media width="200" height="100" color="#ffffff">
<Frame/>
</Media>
EOF
"$program" render "$work/local/bare.mml" --bin "$work/bin" -o "$work/bare.swf" 2>/dev/null
for page in page nested; do
  "$program" render "$work/local/$page.mml" --bin "$work/bin" -o "$work/$page-local.swf" 2>"$work/$page-render.err"
  check "$page renders from disk" [ -s "$work/$page-local.swf" ]
  check "$page holds what its include defines" bash -c "! cmp -s '$work/$page-local.swf' '$work/bare.swf'"
done

TMPDIR="$work/tmp" start_server || exit 1
pages="$base"
for page in page nested; do
  status="$(curl -s --max-time 30 -o "$work/$page-served.swf" -w '%{http_code}' "$pages/$page.mml")"
  check "$page answers 200" [ "$status" = 200 ]
  check "$page served with the include from the second server equals the render from disk" \
    cmp -s "$work/$page-served.swf" "$work/$page-local.swf"
done
# Each page is a session of its own: it downloads again and leaves nothing.
status="$(curl -s --max-time 30 -o "$work/again.swf" -w '%{http_code}' "$pages/nested.mml?again=1")"
check "a second request renders the same movie" bash -c "[ '$status' = 200 ] && cmp -s '$work/again.swf' '$work/nested-local.swf'"
leftover="$(find "$work/tmp" -name '____tmp*' | wc -l)"
check "no download is left in the temporary folder" [ "$leftover" = 0 ]

# An include the second server does not have: the page still answers, and
# the log file names the download that failed.
cat > "$work/site/missing.mml" <<EOF
<Media width="200" height="100"><Include src="$parts/lib/none.xml"/><Frame/></Media>
EOF
echo "system.logto=file" >> "$work/bin/korvanix.system.settings"
kill -TERM "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null
TMPDIR="$work/tmp" start_server || exit 1
status="$(curl -s --max-time 30 -o "$work/missing.swf" -w '%{http_code}' "$base/missing.mml")"
check "a page whose include is missing still answers" [ "$status" = 200 ]
check "the log names the failed download" grep -q "Could not download '$parts/lib/none.xml': the server answered with status 404" "$work/bin/korvane.log"

for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
check "no download is left after the servers stopped" [ "$(find "$work/tmp" -name '____tmp*' | wc -l)" = 0 ]
pids=()

end_checks
