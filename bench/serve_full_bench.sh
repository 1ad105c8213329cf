#!/usr/bin/env bash
# How long a client waits for a server whose every connection is held by a
# few addresses with slow but steady transfers (loopback only; every phase
# ends by itself): bench/serve_full_bench.sh PROGRAM [BIN].
# For 4 and for 16 addresses (127.0.0.1 .. 127.0.0.N), 250 connections each
# (the default cap of 1,000 and share of 250) either read a 64 MiB file at
# 2 KiB/s each or post bodies at that rate (above the default --min-rate),
# reopening what the server closes; meanwhile a client of 127.0.0.200 asks
# for a small file three times, a second apart, and its times are printed.
# ADDRESSES="4" or MODES="read" runs a part of it; PROBE_LIMIT (15) is the
# longest a probe waits.
set -uo pipefail
program="$1"
top="$(cd "$(dirname "$0")/.." && pwd)"
. "$top/bench/serve_bench_support.sh"
bin="${2:-$top/bin}"
limit="${PROBE_LIMIT:-15}"
work="$(mktemp -d /tmp/korvanix-full-bench-XXXXXX)"
pids=()
trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
mkdir -p "$work/site"
printf 'hello\n' > "$work/site/hello.txt"
truncate -s 64M "$work/site/big.bin"

for addresses in ${ADDRESSES:-4 16}; do
  for mode in ${MODES:-read body}; do
    start_serve "$program" "$work/serve.log" --root "$work/site" --bin "$bin"
    server="$served_pid"
    pids+=("$server")
    base="$served_base"
    l="$(machine_load)"
    # The clients outlast the probes; they are stopped once the probes end.
    python3 "$top/bench/serve_full_clients.py" "${base##*:}" "$addresses" 250 "$mode" $((8 + 3 * (limit + 1))) \
      > "$work/reopened" &
    clients="$!"
    pids+=("$clients")
    sleep 6
    times=()
    for _ in 1 2 3; do
      t="$(curl -s --interface 127.0.0.200 --max-time "$limit" -o /dev/null -w '%{time_total}' "$base/hello.txt")"
      [ "$(printf '%.0f' "$t")" -ge "$limit" ] && t="more than $limit"
      times+=("$t")
      sleep 1
    done
    kill -INT "$clients" 2>/dev/null; wait "$clients" 2>/dev/null
    kill -TERM "$server"; wait "$server" 2>/dev/null
    case "$mode" in
      read) what="read a 64 MiB file" ;;
      body) what="post bodies" ;;
    esac
    echo "$addresses addresses x 250 connections $what at 2 KiB/s: a client of another address waits ${times[*]} s ($(cat "$work/reopened") reconnections; load $l)"
  done
done
