#!/usr/bin/env bash
# Runs the commands of the README's "Using it" section as they are written,
# so that the README cannot drift from what works. They run in a folder that
# holds the shipped examples and this build as `build/`, as in a clone:
#   - every `build/host/korvanix render` line writes its movie; a line with
#     -D writes a movie other than the same line without its variables (the
#     value reached the template);
#   - the `build/host/korvanix serve` line, then the `curl` line after it,
#     answers with the movie that rendering the same template gives. The
#     server listens on a free loopback port in place of the README's;
#   - every transcript of a bad argument ("$ build/host/korvanix ..." with
#     its standard error and "$ echo $?" showing 2) gives that status and
#     exactly that standard error;
#   - as the README says, with the shipped settings a warning is drawn over
#     the movie (the log's overlay clip is placed), and -D system.logto=file
#     keeps it out.
# The bin directory is a copy of the shipped one (KORVANIX_BIN_DIRECTORY), so
# that the runs write nothing into the source tree.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
require_built "$build/host/korvanix"
require_tool curl curl
require_tool python3 python3

work="$(mktemp -d /tmp/korvanix-readme-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

movie() { case "$(head -c 3 "$1" 2>/dev/null)" in FWS|CWS) true ;; *) false ;; esac; }

# The commands: the indented lines of the "Using it" section.
sed -n '/^## Using it$/,/^## /{/^    [^ ]/s/^    //p}' "$top/README.md" > "$work/commands"
renders=()
serve=""
fetch=""
while IFS= read -r line; do
  case "$line" in
    "build/host/korvanix render "*) renders+=("$line") ;;
    "build/host/korvanix serve "*) serve="$line" ;;
    "curl "*) [ -n "$serve" ] && [ -z "$fetch" ] && fetch="$line" ;;
  esac
done < "$work/commands"
check "the README shows render commands" [ "${#renders[@]}" -ge 1 ]
check "the README shows a render with a variable" bash -c "grep -q -- ' -D ' '$work/commands'"
shows_serving() { [ -n "$serve" ] && [ -n "$fetch" ]; }
check "the README shows a serve command and a request" shows_serving

mkdir -p "$work/clone"
ln -s "$top/examples" "$work/clone/examples"
ln -s "$build" "$work/clone/build"
cp -r "$top/bin" "$work/bin"
export KORVANIX_BIN_DIRECTORY="$work/bin"
cd "$work/clone"

# output_of COMMAND: the file named by -o.
output_of() { sed -n 's/.* -o \([^ ]*\).*/\1/p' <<<"$1"; }

for line in "${renders[@]}"; do
  out="$(output_of "$line")"
  check "'$line' exits 0" bash -c "$line"
  check "'$line' writes a movie" movie "$out"
  case "$line" in
    *" -D "*)
      plain="$(sed 's/ -D [^ ]*//g; s/ -o [^ ]*/ -o plain.swf/' <<<"$line")"
      bash -c "$plain" >/dev/null 2>&1
      check "'$line' differs from the movie without its variables" \
        bash -c "[ -s plain.swf ] && ! cmp -s plain.swf '$out'"
      ;;
  esac
  mv "$out" "rendered-$(basename "$out")" 2>/dev/null
done

# The transcripts: "$ COMMAND", the lines it prints, "$ echo $?", the status.
awk -v dir="$work" '
  /^\$ echo \$\?$/ { if (inside) { getline status; print status > (dir "/transcript" n ".status") } inside = 0; next }
  /^\$ / { n++; inside = 1; print substr($0, 3) > (dir "/transcript" n ".command"); printf "" > (dir "/transcript" n ".err"); next }
  inside { print > (dir "/transcript" n ".err") }
' "$work/commands"
bad_arguments=0
for status_file in "$work"/transcript*.status; do
  [ -e "$status_file" ] || continue
  [ "$(cat "$status_file")" = 2 ] || continue
  bad_arguments=$((bad_arguments + 1))
  shown="${status_file%.status}"
  line="$(cat "$shown.command")"
  bash -c "$line" >"$work/got.out" 2>"$work/got.err"
  got=$?
  check "'$line' exits 2 (got $got)" [ "$got" = 2 ]
  if ! check "'$line' prints what the README shows" cmp -s "$shown.err" "$work/got.err"; then
    diff "$shown.err" "$work/got.err"
  fi
done
check "the README shows a bad argument and its status" [ "$bad_arguments" -ge 1 ]

# A warning over the movie with the shipped settings, and without it when
# the log goes to the file only.
printf '<Media width="200" height="60"/>\n<NoSuchTag/>\n' > warned.mml
overlay_placed() {
  case "$(head -c 3 "$1")" in
    FWS) grep -qa korvaneDebugWindow "$1" ;;
    CWS) python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); sys.exit(0 if b"korvaneDebugWindow" in zlib.decompress(d[8:]) else 1)' "$1" ;;
    *) false ;;
  esac
}
build/host/korvanix render warned.mml -o warned.swf 2>"$work/warned.err"
check "a template with a warning renders with exit 0 and shows the warning" \
  bash -c '[ "$1" = 0 ] && grep -q "NoSuchTag" "$2"' _ "$?" "$work/warned.err"
check "with the shipped settings the warning is drawn over the movie" overlay_placed warned.swf
build/host/korvanix render warned.mml -D system.logto=file -o unwarned.swf 2>/dev/null
overlay_left_out() { movie "$1" && ! overlay_placed "$1"; }
check "with -D system.logto=file it is not" overlay_left_out unwarned.swf

if shows_serving; then
  listen="$(sed -n 's/.*--listen \([^ ]*\).*/\1/p' <<<"$serve")"
  bash -c "exec ${serve/--listen $listen/--listen 127.0.0.1:0}" >"$work/serve.log" 2>&1 &
  server_pid=$!
  base=""
  for _ in $(seq 1 100); do
    base="$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$work/serve.log")"
    [ -n "$base" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  check "'$serve' starts" [ -n "$base" ]
  if [ -n "$base" ]; then
    request="${fetch//http:\/\/$listen/$base}"
    out="$(sed -n 's/.* -o \([^ ]*\).*/\1/p' <<<"$fetch")"
    check "'$fetch' exits 0" bash -c "$request --max-time 20 --fail"
    check "'$fetch' fetches a movie" movie "$out"
    page="$(sed -n 's|.*/\([^/ ?]*\.mml\).*|\1|p' <<<"$fetch")"
    "$build/host/korvanix" render "examples/$page" -o expected.swf
    check "the served movie is the one rendering $page gives" cmp -s expected.swf "$out"
  else
    cat "$work/serve.log"
  fi
  kill -TERM "$server_pid" 2>/dev/null
  wait "$server_pid"
  check "the server stops cleanly" [ "$?" = 0 ]
  server_pid=""
fi

end_checks
