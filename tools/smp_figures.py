#!/usr/bin/env python3
"""Parallel-search figures through the UCI protocol.

Time to depth: each of 13 positions (openings, middlegames, endings) is searched
with "go depth D" after "ucinewgame" at every thread count; the time from "go"
to "bestmove" and the nodes of the last report line are taken. The speed-up of
a thread count is the median over the positions of (time at 1 thread) / (time
at N threads); nps is the total nodes over the total time at that count.

Stop latency: at the given thread count, "go infinite" on a position, a wait,
then "stop"; the time from "stop" to "bestmove", median and worst.

    tools/smp_figures.py [--engine build/ostrel] [--depth 20] [--threads 1,2,4,8]
                         [--latency-threads 8] [--latency-runs 50] [--rounds 1]

The figures are as good as the machine is quiet: on a shared machine say so.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from uci_driver import Engine  # noqa: E402

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 1",
    "3r1rk1/p4ppp/1p2p3/2q5/2P5/1P2Q3/P4PPP/3RR1K1 w - - 0 20",
    "5rk1/pp4pp/2p5/2b1P3/4Pq2/1PNp4/P2Q1PPP/R4RK1 b - - 0 1",
    "2kr3r/pppq1ppp/2n1bn2/2bpp3/4P3/2PP1N2/PP1NBPPP/R1BQ1RK1 w - - 0 9",
    "r1bqr1k1/pp1n1pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 0 10",
    "8/1p4pk/p1p4p/3p4/3P2P1/2P4P/PP3K2/8 w - - 0 30",
    "4r1k1/1q3ppp/p7/1pb5/8/1P1Q1N2/P4PPP/3R2K1 w - - 0 25",
    "8/pp3k2/2p1rp2/8/2PP4/1P1K4/P5PP/4R3 b - - 0 35",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
]


def start(path, threads, hash_mb):
    e = Engine(path=path)
    e.send("setoption name Hash value %d" % hash_mb)
    e.send("setoption name Threads value %d" % threads)
    e.sync(10000)
    return e


def time_to_depth(e, fen, depth):
    e.send("ucinewgame")
    e.sync(10000)
    e.send("position fen " + fen)
    t0 = time.monotonic()
    e.send("go depth %d" % depth)
    lines = e.read_until("^bestmove", within_ms=3600 * 1000)
    elapsed = time.monotonic() - t0
    nodes = 0
    for line in lines:
        parts = line.split()
        if "nodes" in parts:
            nodes = int(parts[parts.index("nodes") + 1])
    return elapsed, nodes


def stop_latency(e, runs, think_s):
    out = []
    for i in range(runs):
        e.send("ucinewgame")
        e.sync(10000)
        e.send("position fen " + POSITIONS[i % len(POSITIONS)])
        e.send("go infinite")
        time.sleep(think_s)
        t0 = time.monotonic()
        e.send("stop")
        e.read_until("^bestmove", within_ms=60000)
        out.append((time.monotonic() - t0) * 1000.0)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default=os.path.join(os.path.dirname(__file__), "..", "build", "ostrel"))
    ap.add_argument("--depth", type=int, default=20)
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--hash", type=int, default=256)
    ap.add_argument("--rounds", type=int, default=1, help="repeat every thread count, interleaved")
    ap.add_argument("--latency-threads", type=int, default=8)
    ap.add_argument("--latency-runs", type=int, default=50)
    ap.add_argument("--latency-think", type=float, default=1.0, help="seconds of search before stop")
    args = ap.parse_args()
    counts = [int(x) for x in args.threads.split(",") if x]

    # times[n][i]: list over rounds of seconds for position i at n threads
    times = {n: [[] for _ in POSITIONS] for n in counts}
    nodes = {n: 0 for n in counts}
    total = {n: 0.0 for n in counts}
    for r in range(args.rounds):
        for n in counts:
            e = start(args.engine, n, args.hash)
            for i, fen in enumerate(POSITIONS):
                t, k = time_to_depth(e, fen, args.depth)
                times[n][i].append(t)
                nodes[n] += k
                total[n] += t
                print("round %d threads %d position %2d: %7.2f s %12d nodes" % (r + 1, n, i + 1, t, k), flush=True)
            e.quit(5000)

    base = counts[0]
    print("\ntime to depth %d over %d positions (median speed-up against %d thread%s), nps:" % (
        args.depth, len(POSITIONS), base, "" if base == 1 else "s"))
    for n in counts:
        ratios = [statistics.median(times[base][i]) / statistics.median(times[n][i]) for i in range(len(POSITIONS))]
        nps = nodes[n] / total[n] if total[n] else 0
        nps_base = nodes[base] / total[base] if total[base] else 1
        print("  %2d threads: total %7.1f s  median speed-up %.2fx  (min %.2f, max %.2f)  nps %9.0f (%.2fx)" % (
            n, total[n], statistics.median(ratios), min(ratios), max(ratios), nps, nps / nps_base))

    if args.latency_runs > 0:
        e = start(args.engine, args.latency_threads, args.hash)
        lat = stop_latency(e, args.latency_runs, args.latency_think)
        e.quit(5000)
        print("\nstop latency at %d threads over %d searches (stop after %.1f s of go infinite): "
              "median %.1f ms, worst %.1f ms" % (args.latency_threads, len(lat), args.latency_think,
                                                 statistics.median(lat), max(lat)))


if __name__ == "__main__":
    main()
