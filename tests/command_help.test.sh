#!/usr/bin/env bash
# The help of the korvanix program: `korvanix help`, `korvanix --help`,
# `korvanix COMMAND --help` and `korvanix help COMMAND` print the usage on
# standard output and exit 0; an unknown option exits 2 with one line on
# standard error and where the usage is (the command's --help), and nothing
# on standard output (tests/command_arguments.test.sh has every bad
# argument). Every option a command's parser takes (each `arg == "--name"`
# of its source, and each row `{"--name", LEAST, MOST, ...}` of its table of
# options that take a number) has its line in that command's usage, so a new
# option cannot be left out of the help.
set -uo pipefail
build="$(cd "$1" && pwd)"
top="${KORVANIX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}"
. "$top/tests/requirements.sh"
program="$build/host/korvanix"
require_built "$program"

work="$(mktemp -d /tmp/korvanix-help-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# run ARGS...: status in $status, output in $work/out and $work/err.
run() {
  "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
  status=$?
}

# asks_help DESCRIPTION WANTED ARGS...: exit 0, WANTED on stdout, stderr empty.
asks_help() {
  local what="$1" wanted="$2"; shift 2
  run "$@"
  check "'korvanix $*' exits 0 (got $status)" [ "$status" = 0 ]
  check "'korvanix $*' prints $what on standard output" grep -qF -- "$wanted" "$work/out"
  check "'korvanix $*' writes nothing on standard error" [ ! -s "$work/err" ]
}

asks_help "the program's usage" "korvanix help [COMMAND]" help
asks_help "the program's usage" "korvanix help [COMMAND]" --help
asks_help "the program's usage" "korvanix help [COMMAND]" -h
for command in render serve info; do
  asks_help "the $command usage" "usage: korvanix $command " "$command" --help
  asks_help "the $command usage" "usage: korvanix $command " help "$command"
  cp "$work/out" "$work/$command.usage"
  check "the program's usage names $command" bash -c "'$program' help | grep -qF 'korvanix $command '"

  run "$command" --no-such-option
  check "'korvanix $command --no-such-option' exits 2 (got $status)" [ "$status" = 2 ]
  check "'korvanix $command --no-such-option' names the option on standard error" \
    grep -qF -- "--no-such-option" "$work/err"
  printf 'korvanix %s: unknown option --no-such-option\nsee `korvanix %s --help`\n' "$command" "$command" \
    > "$work/wanted"
  check "'korvanix $command --no-such-option' says so in one line and points to '$command --help'" \
    cmp -s "$work/wanted" "$work/err"
  check "'korvanix $command --no-such-option' prints nothing on standard output" [ ! -s "$work/out" ]

  # Every option the parser compares an argument with has a line of its own.
  source_file="$top/host/${command}_command.cpp"
  options="$({ grep -o 'arg[s]*\(\[i\]\)\? == "-[-a-zA-Z]*"' "$source_file"
               grep -o '{"-[-a-zA-Z]*", [0-9]' "$source_file"; } | sed 's/[^"]*"\([^"]*\)".*/\1/' | sort -u)"
  check "the $command parser's options are found in its source" [ -n "$options" ]
  for option in $options; do
    check "'korvanix $command --help' has a line for $option" \
      grep -qE -- "^  (-[a-zA-Z], )?$option( |,|\$)|^  [^ ]*, $option( |\$)" "$work/$command.usage"
  done
done

run help nothing
check "'korvanix help nothing' exits 2 (got $status)" [ "$status" = 2 ]
check "'korvanix help nothing' prints the program's usage on standard error" \
  grep -qF "korvanix help [COMMAND]" "$work/err"
run nothing
check "'korvanix nothing' exits 2 (got $status)" [ "$status" = 2 ]
run
check "'korvanix' alone exits 2 with the usage on standard error (got $status)" \
  bash -c "[ '$status' = 2 ] && grep -qF 'korvanix help [COMMAND]' '$work/err'"

end_checks
