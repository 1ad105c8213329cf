#!/usr/bin/env python3
"""Render speed beside a C library that builds the same movie, and beside the floor.

For each size N of the shapes template (gen_shapes_mml.py N 10 of ../shared/peers), in one run:
  A  `korvanix render TEMPLATE -o OUT --quiet` of the given build (a whole process)
  B  the peer's program (Ming's C API building the same movie shape by shape: `shapes N OUT`)
  C  the one-pass program (bench/shapes_floor.c: reads the template, parses its numbers and packs
     the records; no markup checked)
run in turn A B C A B C ..., one warm-up round, then PAIRS rounds. Each process is forked by
bench/measure_run.c and waited for with wait4: wall time from spawn to exit, processor time (user + system) and peak resident size
(ru_maxrss). Printed per N: the median of A/B over the rounds with its min-max, for wall time and
peak memory, and the median of A's processor time over C's, with the medians of each program.

  bench/render_peer_bench.py BUILD [--pairs 7] [--sizes 1000,20000,50000] [--program PATH]

BUILD is a Release build folder holding host/korvanix. The peer is built into BUILD/peers from
../shared/peers when BUILD/peers/mingperf/shapes is not there yet (about 25 s); the one-pass
program and measure_run (which runs each program: a child's peak resident size counts from its
parent's, so the parent is that small program and not Python) are BUILD/bench/shapes_floor and
BUILD/bench/measure_run (built with the benchmarks), else compiled into BUILD/peers.
The templates and movies go to a temporary folder, removed at the end (--keep DIR keeps them).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def peers_folder():
    for candidate in (os.environ.get("KORVANIX_PEERS"), os.path.join(TOP, "..", "..", "shared", "peers"),
                      "/work/shared/peers"):
        if candidate and os.path.isfile(os.path.join(candidate, "build-ming.sh")):
            return os.path.abspath(candidate)
    sys.exit("the peers folder (build-ming.sh, gen_shapes_mml.py) was not found: set KORVANIX_PEERS")


def run(measure, argv):
    """Runs argv through measure_run; returns (wall s, cpu s, peak bytes)."""
    done = subprocess.run([measure] + argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("%s failed with status %d" % (" ".join(argv), done.returncode))
    wall, cpu, peak = done.stdout.split()
    return float(wall), float(cpu), float(peak)


def helper(build, name):
    """BUILD/bench/NAME when the benchmarks were built, else compiled from bench/NAME.c into BUILD/peers."""
    built = os.path.join(build, "bench", name)
    if os.access(built, os.X_OK):
        return built
    made = os.path.join(build, "peers", name)
    source = os.path.join(HERE, name + ".c")
    if not os.access(made, os.X_OK) or os.path.getmtime(made) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(made), exist_ok=True)
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-o", made, source], check=True)
    return made


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def spread(values, scale=1.0, form="%.2f"):
    values = [v * scale for v in values]
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", help="a Release build folder holding host/korvanix")
    parser.add_argument("--pairs", type=int, default=7, help="measured rounds after the warm-up (7)")
    parser.add_argument("--sizes", default="1000,20000,50000", help="shape counts (1000,20000,50000)")
    parser.add_argument("--program", help="the korvanix program to measure (BUILD/host/korvanix)")
    parser.add_argument("--keep", help="write templates and movies into this folder and keep them")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program) if args.program else os.path.join(build, "host", "korvanix")
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s: build the korvanix_program target (Release)" % program)
    peers = peers_folder()
    peer = os.path.join(build, "peers", "mingperf", "shapes")
    if not os.access(peer, os.X_OK):
        print("building the peer into %s/peers ..." % build, flush=True)
        subprocess.run(["bash", os.path.join(peers, "build-ming.sh"), "", os.path.join(build, "peers")],
                       check=True, stdout=subprocess.DEVNULL)
    floor = helper(build, "shapes_floor")
    measure = helper(build, "measure_run")

    work = args.keep or tempfile.mkdtemp(prefix="korvanix-render-peer-")
    os.makedirs(work, exist_ok=True)
    try:
        print("machine: %d processors, %s" % (os.cpu_count(), cpu_name()))
        print("korvanix: %s\npeer: %s\nfloor: %s\n" % (program, peer, floor))
        for size in [int(s) for s in args.sizes.split(",") if s]:
            template = os.path.join(work, "shapes%d.mml" % size)
            with open(template, "wb") as out:
                subprocess.run([sys.executable, os.path.join(peers, "gen_shapes_mml.py"), str(size), "10"],
                               stdout=out, check=True)
            ours = [program, "render", template, "-o", os.path.join(work, "korvanix%d.swf" % size), "--quiet"]
            theirs = [peer, str(size), os.path.join(work, "peer%d.swf" % size)]
            packed = [floor, template, os.path.join(work, "floor%d.bin" % size)]
            rounds = []
            loads = [load()]
            for index in range(args.pairs + 1):
                a, b, c = run(measure, ours), run(measure, theirs), run(measure, packed)
                if index:
                    rounds.append((a, b, c))
            loads.append(load())
            wall = [a[0] / b[0] for a, b, _ in rounds]
            peak = [a[2] / b[2] for a, b, _ in rounds]
            cpu = [a[1] / c[1] if c[1] > 0 else float("inf") for a, _, c in rounds]
            print("%d shapes (%d KB of MML), %d rounds, load %.1f to %.1f" %
                  (size, os.path.getsize(template) // 1000, len(rounds), min(loads), max(loads)))
            print("  wall time   korvanix/peer  %s   korvanix %s ms, peer %s ms" %
                  (spread(wall), spread([r[0][0] for r in rounds], 1e3, "%.1f"),
                   spread([r[1][0] for r in rounds], 1e3, "%.1f")))
            print("  peak memory korvanix/peer  %s   korvanix %s MiB, peer %s MiB" %
                  (spread(peak), spread([r[0][2] for r in rounds], 1 / 1048576, "%.1f"),
                   spread([r[1][2] for r in rounds], 1 / 1048576, "%.1f")))
            print("  processor   korvanix/floor %s   korvanix %s ms, floor %s ms, peer %s ms" %
                  (spread(cpu), spread([r[0][1] for r in rounds], 1e3, "%.1f"),
                   spread([r[2][1] for r in rounds], 1e3, "%.1f"),
                   spread([r[1][1] for r in rounds], 1e3, "%.1f")), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


if __name__ == "__main__":
    main()
