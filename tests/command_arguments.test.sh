#!/usr/bin/env bash
# The bad arguments of every korvanix command: each exits 2 with one line
# "korvanix COMMAND: PROBLEM" on standard error, then where the options are
# listed ("see `korvanix COMMAND --help`"), nothing more and nothing on
# standard output; the arguments that only just fit are taken. The bin
# directory comes from --bin, else KORVANIX_BIN_DIRECTORY, else the shipped
# bin/, and a --bin or KORVANIX_BIN_DIRECTORY that cannot be used is refused
# by name. A server that cannot listen exits 1 and says why.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/serve_test_support.sh"
make_work arguments

# A copy of the shipped bin directory, so that nothing is logged into the
# source tree, and a template that renders cleanly.
cp -r "$top/bin" "$work/bin"
rm -f "$work/bin/korvane.log"
export KORVANIX_BIN_DIRECTORY="$work/bin"
mkdir -p "$work/site"
page="$work/site/page.mml"
printf '<Media width="40" height="30"/>\n' > "$page"
touch "$work/file"
# A folder whose path is one character longer than a bin directory's may
# be (258), and one whose path is as long as it may be.
long="$work/$(printf 'b%.0s' $(seq 1 200))/"
long="$long$(printf 'c%.0s' $(seq 1 $((259 - ${#long}))))"
longest="${long%?}"
mkdir -p "$long" "$longest"
name51="$(printf 'n%.0s' $(seq 1 51))"
name52="${name51}n"

# run ARGS...: the program with a bounded wait (a server that wrongly
# starts is ended and fails its case); status in $status, output in
# $work/out and $work/err. With bin_env set, KORVANIX_BIN_DIRECTORY is it.
run() {
  if [ -n "${bin_env+set}" ]; then
    KORVANIX_BIN_DIRECTORY="$bin_env" timeout 30 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  else
    timeout 30 "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  fi
  status=$?
}

# refused PROBLEM COMMAND ARGS...: exit 2, the problem and the pointer to
# the command's help as the only two lines of standard error.
refused() {
  local problem="$1"; shift
  local command="$1"
  run "$@"
  printf 'korvanix %s: %s\nsee `korvanix %s --help`\n' "$command" "$problem" "$command" > "$work/wanted"
  check "'korvanix $*' exits 2 (got $status)" [ "$status" = 2 ]
  if ! check "'korvanix $*' says: $problem" cmp -s "$work/wanted" "$work/err"; then
    diff "$work/wanted" "$work/err"
  fi
  check "'korvanix $*' prints nothing on standard output" [ ! -s "$work/out" ]
}

# taken COMMAND ARGS...: exit 0 (a render writes its movie).
taken() {
  run "$@"
  check "'korvanix $*' exits 0 (got $status)" [ "$status" = 0 ]
  [ "$status" = 0 ] || cat "$work/err"
}

# render
refused "no template given" render
refused "no template given" render -o "$work/m.swf"
refused "-o needs a file name" render "$page" -o
refused "--output needs a file name" render "$page" --output
refused "-D needs name=value" render "$page" -D
refused "-D needs name=value" render "$page" -D novalue
refused "-D needs name=value" render "$page" -D =value
refused "-D needs name=value" render "$page" -Dnovalue
refused "-D needs name=value" render "$page" -D " =value"
refused "-D needs name=value" render "$page" "-D	=value"
refused "-D $name52: a variable name has at most 51 characters" render "$page" -D "$name52=1"
refused "-D $name52: a variable name has at most 51 characters" render "$page" "-D$name52=1"
refused "--quiet and --verbose cannot be given together" render "$page" --quiet --verbose
refused "--quiet and --verbose cannot be given together" render "$page" -v -o "$work/m.swf" -q
refused "--family needs a word" render "$page" --family
refused "--family pdf: only flash movies are made" render "$page" --family pdf
refused "--bin needs a directory" render "$page" --bin
refused "--bin $work/missing is no folder" render "$page" --bin "$work/missing"
refused "--bin $work/file is no folder" render "$page" --bin "$work/file"
refused "--bin '' is no folder" render "$page" --bin ""
refused "--bin $long: the path of a bin directory has at most 258 characters" render "$page" --bin "$long"
refused "unknown option --nothing" render "$page" --nothing
refused "unknown option -x" render "$page" -x
refused "more than one template: $page and second.mml" render "$page" second.mml
bin_env="$work/missing" refused "KORVANIX_BIN_DIRECTORY $work/missing is no folder" render "$page"
bin_env="$long" refused "KORVANIX_BIN_DIRECTORY $long: the path of a bin directory has at most 258 characters" \
  render "$page"
taken render "$page" -D "$name51=1" -o "$work/m.swf"
taken render "$page" "-D$name51=1" -o "$work/m.swf"
taken render "$page" --quiet --quiet -o "$work/m.swf"
# A --bin that can be used wins over a KORVANIX_BIN_DIRECTORY that cannot.
bin_env="$work/missing" taken render "$page" --bin "$work/bin" -o "$work/m.swf"

# serve: every case is refused before the server starts.
refused "--root needs a directory" serve --root
refused "--root $work/missing is no folder" serve --root "$work/missing"
refused "--root $work/file is no folder" serve --root "$work/file"
refused "--root '' is no folder" serve --root ""
refused "--bin '' is no folder" serve --root "$work/site" --bin ""
refused "--bin needs a directory" serve --root "$work/site" --bin
refused "--bin $work/missing is no folder" serve --root "$work/site" --bin "$work/missing"
bin_env="$work/missing" refused "KORVANIX_BIN_DIRECTORY $work/missing is no folder" serve --root "$work/site"
refused "--listen needs HOST:PORT" serve --listen
refused "--listen needs HOST:PORT with a port from 0 to 65535, not '127.0.0.1:65536'" serve --listen 127.0.0.1:65536
refused "--listen needs HOST:PORT with a port from 0 to 65535, not 'localhost'" serve --listen localhost
refused "--listen needs HOST:PORT with a port from 0 to 65535, not '127.0.0.1:8o'" serve --listen 127.0.0.1:8o
refused "--server-name needs a name" serve --server-name
refused "--threads needs a whole number from 1 to 256" serve --threads
refused "--threads needs a whole number from 1 to 256, not '5x'" serve --threads 5x
refused "--threads needs a whole number from 1 to 256, not '0'" serve --threads 0
refused "--threads needs a whole number from 1 to 256, not '257'" serve --threads 257
refused "--threads needs a whole number from 1 to 256, not '-1'" serve --threads -1
refused "--page-timeout needs a whole number from 1 to 3600, not '3601'" serve --page-timeout 3601
refused "--max-fields needs a whole number from 1 to 1000000, not ''" serve --max-fields ""
refused "--max-header needs a whole number from 1024 to 2147483648, not '1023'" serve --max-header 1023
refused "--max-body needs a whole number from 0 to 2147483648, not '99999999999999999999'" \
  serve --max-body 99999999999999999999
refused "--max-connections needs a whole number from 1 to 100000, not '100001'" serve --max-connections 100001
refused "--idle-timeout needs a whole number from 1 to 3600, not '1.5'" serve --idle-timeout 1.5
refused "--max-answer-bytes needs a whole number from 0 to 1099511627776" serve --max-answer-bytes
refused "--cache needs EXPIRES" serve --cache
refused "--cache EXPIRES is digits after at most two '+', at most 14 characters: 12a" serve --cache 12a
refused "unknown option --nothing" serve --nothing
refused "unexpected argument extra" serve extra

# info
refused "--bin needs a directory" info --bin
refused "--bin $work/missing is no folder" info --bin "$work/missing"
refused "--bin '' is no folder" info --bin ""
refused "--bin $long: the path of a bin directory has at most 258 characters" info --bin "$long"
bin_env="$work/missing" refused "KORVANIX_BIN_DIRECTORY $work/missing is no folder" info
refused "unknown option --font" info --font
refused "unexpected argument extra" info extra

# The bin directory each way: --bin over KORVANIX_BIN_DIRECTORY over the
# shipped bin/ (also when the variable is empty); the longest path is used.
binary_directory() { sed -n 's|^Binary Directory: \(.*\)<br/>$|\1|p' "$work/out"; }
run info --bin "$longest"
check "info --bin of the longest path takes it" [ "$(binary_directory)" = "$longest/" ]
run info
check "info takes KORVANIX_BIN_DIRECTORY" [ "$(binary_directory)" = "$work/bin/" ]
bin_env="" run info
check "info with KORVANIX_BIN_DIRECTORY empty takes the shipped bin/" [ "$(binary_directory)" = "$top/bin/" ]
(unset KORVANIX_BIN_DIRECTORY; cd "$work" && "$program" info >"$work/out" 2>"$work/err")
check "info without KORVANIX_BIN_DIRECTORY takes the shipped bin/" [ "$(binary_directory)" = "$top/bin/" ]

# A port in use: the server says where it cannot listen and why.
start_server
check "a first server listens" [ -n "$base" ]
if [ -n "$base" ]; then
  run serve --root "$work/site" --listen "127.0.0.1:$port"
  check "a second server on its port exits 1 (got $status)" [ "$status" = 1 ]
  check "it names the address and the reason" \
    grep -qxF "korvanix serve: cannot listen on 127.0.0.1:$port: Address already in use" "$work/err"
fi
# An address of no interface of this machine (TEST-NET-1).
run serve --root "$work/site" --listen "192.0.2.1:0"
check "a server on an address of no interface exits 1 (got $status)" [ "$status" = 1 ]
check "it names the address and the reason" \
  grep -qxF "korvanix serve: cannot listen on 192.0.2.1:0: Cannot assign requested address" "$work/err"

end_checks
