#!/usr/bin/env python3
"""Time to depth of short searches by thread count: the figures behind the
budget below which a search runs on the main thread alone.

Each of the 13 speed positions is searched after "ucinewgame" with
"go movetime T" (a clocked game search) at every thread count, the thread
counts taking turns position by position. The engine starts the line of each
iteration with "info depth N", so the time from "go" to the first such line
of depth N + 1 is the time to depth N (waking the workers included). For a
budget B the depth is the deepest one that one thread completes within B ms on
that position; the figure for N threads is the median over positions and
rounds of (time to that depth at N threads) / (time at one thread), with the
median times themselves. Last, the cost of waking and parking the workers:
the median time from "go depth 1" to "bestmove" at each thread count (one
ply takes well under a millisecond on one thread).

    tools/short_budgets.py [--engine build/ostrel] [--threads 1,2,4,8]
                           [--budgets 20,50,100,500] [--rounds 3] [--movetime 800]

The engines run one at a time, so at most the largest thread count is busy.
On a shared machine repeat (--rounds) and say so.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from uci_driver import Engine, data_path  # noqa: E402

with open(data_path("speed-positions.fen")) as f:
    POSITIONS = [line.strip() for line in f if line.strip()]


class StampedEngine(Engine):
    """An engine whose output lines are also kept with their arrival times."""

    def __init__(self, *args, **kwargs):
        self.stamped = []
        super().__init__(*args, **kwargs)

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.stamped.append((time.monotonic(), line))
            self.lines.put(line)
        self.lines.put(None)


def iteration_times(e, fen, movetime):
    """{depth: ms from go to the end of that iteration} of one search."""
    e.send("ucinewgame")
    e.sync(10000)
    e.send("position fen " + fen)
    e.sync(10000)
    del e.stamped[:]
    t0 = time.monotonic()
    e.send("go movetime %d" % movetime)
    e.read_until("^bestmove", within_ms=movetime + 10000)
    done = {}
    for stamp, line in e.stamped:
        parts = line.split()
        if len(parts) == 3 and parts[:2] == ["info", "depth"]:
            started = int(parts[2])
            done.setdefault(started - 1, (stamp - t0) * 1000.0)
    return done


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default=os.path.join(os.path.dirname(__file__), "..", "build", "ostrel"))
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--budgets", default="20,50,100,500")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--movetime", type=int, default=800)
    ap.add_argument("--hash", type=int, default=128)
    ap.add_argument("--wake-runs", type=int, default=50)
    args = ap.parse_args()
    counts = [int(x) for x in args.threads.split(",")]
    if counts[0] != 1:
        counts.insert(0, 1)
    budgets = [int(x) for x in args.budgets.split(",")]

    engines = {}
    for n in counts:
        e = StampedEngine(path=args.engine)
        e.send("setoption name Hash value %d" % args.hash)
        e.send("setoption name Threads value %d" % n)
        e.sync(10000)
        engines[n] = e

    # times[b][n]: list of (time at n threads, time at one thread) per position and round
    times = {b: {n: [] for n in counts} for b in budgets}
    depths = {b: [] for b in budgets}
    for r in range(args.rounds):
        for i, fen in enumerate(POSITIONS):
            order = counts if (r + i) % 2 == 0 else list(reversed(counts))
            runs = {n: iteration_times(engines[n], fen, args.movetime) for n in order}
            one = runs[1]
            for b in budgets:
                within = [d for d, t in one.items() if t <= b]
                if not within:
                    continue
                d = max(within)
                depths[b].append(d)
                for n in counts:
                    if d in runs[n]:
                        times[b][n].append((runs[n][d], one[d]))
        print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)

    wake = {n: [] for n in counts}
    for i in range(args.wake_runs):
        for n in counts:
            e = engines[n]
            e.send("position fen " + POSITIONS[i % len(POSITIONS)])
            e.sync(10000)
            t0 = time.monotonic()
            e.send("go depth 1")
            e.read_until("^bestmove", within_ms=10000)
            wake[n].append((time.monotonic() - t0) * 1000.0)

    for e in engines.values():
        e.quit()

    print("budget  depth(median)  " + "  ".join("%dT ms (speed-up)" % n for n in counts))
    for b in budgets:
        cells = []
        for n in counts:
            pairs = times[b][n]
            if not pairs:
                cells.append("-")
                continue
            ms = statistics.median(p[0] for p in pairs)
            up = statistics.median(p[1] / p[0] for p in pairs if p[0] > 0)
            cells.append("%6.1f (%.2f)" % (ms, up))
        d = statistics.median(depths[b]) if depths[b] else 0
        print("%4d ms  %5.1f  %s" % (b, d, "  ".join(cells)))
    if args.wake_runs:
        print("go depth 1, median ms: " + "  ".join("%dT %.2f" % (n, statistics.median(wake[n])) for n in counts))


if __name__ == "__main__":
    main()
