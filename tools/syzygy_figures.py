#!/usr/bin/env python3
"""Tablebase figures through the UCI protocol (measurements, not tests).

Conversion: won 4-piece positions (the fixed set of the conversion test,
KQvK, KRvK, KBNvK, KQvKR, KRvKB, KPvK, KQvKP, ...) played by ostrel as the
winning side against stockfish with the tables, once with ostrel's tables
and once without; prints per game the result, the moves to mate and the
oracle's DTZ (fathom), then the wins of each run and the median moves to
mate against the median DTZ in moves.

Speed: "go movetime" on 4-piece endings at 1 and 8 threads, with and without
the tables; prints nodes per second and tbhits per second.

    tools/syzygy_figures.py [--engine build/ostrel] [--games 30] [--clock 10000]
                            [--increment 100] [--parallel 4] [--movetime 3000]
                            [--skip-games] [--skip-speed]
"""

import argparse
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from uci_driver import Engine, Oracle, run_in_threads  # noqa: E402
from test_selfplay import Game  # noqa: E402
from test_syzygy import TABLES, fathom, stockfish_engine, won_positions  # noqa: E402

SPEED_POSITIONS = [
    "8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1",  # KQvKR
    "8/8/8/4k3/8/2p5/8/3RK3 w - - 0 1",  # KRvKP
    "8/8/8/3k4/8/8/3PP3/4K3 w - - 0 1",  # KPPvK
    "8/8/3k4/8/8/2N1B3/4K3/8 w - - 0 1",  # KBNvK
]


def play(engine_path, with_tables, positions, clock, increment, parallel):
    results = [None] * len(positions)

    def worker(indexes):
        oracle = Oracle()
        ours = Engine(path=engine_path)
        ours.send("setoption name Threads value 1")
        if with_tables:
            ours.send("setoption name SyzygyPath value " + TABLES)
        sf = stockfish_engine()
        try:
            for i in indexes:
                fen, _ = positions[i]
                white = fen.split()[1] == "w"
                g = Game(i + 1, " ".join(fen.split()[:4]), ours if white else sf, sf if white else ours, oracle,
                         clock, increment).play()
                results[i] = g
        finally:
            ours.kill()
            sf.kill()
            oracle.close()

    run_in_threads(worker, list(range(len(positions))), parallel)
    return results


def conversion(args):
    positions = won_positions(args.games)
    summary = {}
    for with_tables in (True, False):
        label = "with tables" if with_tables else "without tables"
        t0 = time.monotonic()
        games = play(args.engine, with_tables, positions, args.clock, args.increment, args.parallel)
        wins, to_mate = 0, []
        for (fen, dtz), g in zip(positions, games):
            ours = "1-0" if fen.split()[1] == "w" else "0-1"
            won = g.result == ours and g.reason == "mate"
            wins += won
            moves = (len(g.moves) + 1) // 2
            if won:
                to_mate.append(moves)
            print("%-14s %-40s dtz %3d  %-3s %-11s %3d moves" % (label, fen, dtz, g.result, g.reason, moves))
        summary[label] = (wins, statistics.median(to_mate) if to_mate else None, time.monotonic() - t0)
    dtz_moves = statistics.median([(dtz + 1) // 2 for _, dtz in positions])
    print()
    for label, (wins, median, seconds) in summary.items():
        print("%-14s wins %d/%d, median moves to mate %s (oracle DTZ median %s moves), %.0f s" % (
            label, wins, len(positions), median, dtz_moves, seconds))


def speed(args):
    print()
    for threads in (1, 8):
        for with_tables in (False, True):
            e = Engine(path=args.engine)
            e.send("setoption name Threads value %d" % threads)
            if with_tables:
                e.send("setoption name SyzygyPath value " + TABLES)
            nodes = hits = 0
            ms = 0
            for fen in SPEED_POSITIONS:
                e.send("ucinewgame")
                e.sync(10000)
                lines, _, _ = e.search("position fen " + fen, "go movetime %d" % args.movetime,
                                       within_ms=args.movetime + 10000)
                final = [l for l in lines if " score " in l][-1]
                nodes += int(re.search(r" nodes (\d+)", final).group(1))
                ms += int(re.search(r" time (\d+)", final).group(1))
                m = re.search(r" tbhits (\d+)", final)
                hits += int(m.group(1)) if m else 0
            e.quit()
            print("threads %d %-14s nps %9d  tbhits/s %8d" % (
                threads, "with tables" if with_tables else "without tables", nodes * 1000 // max(ms, 1),
                hits * 1000 // max(ms, 1)))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", default=os.path.join("build", "ostrel"))
    ap.add_argument("--games", type=int, default=30)
    ap.add_argument("--clock", type=int, default=10000)
    ap.add_argument("--increment", type=int, default=100)
    ap.add_argument("--parallel", type=int, default=4)
    ap.add_argument("--movetime", type=int, default=3000)
    ap.add_argument("--skip-games", action="store_true")
    ap.add_argument("--skip-speed", action="store_true")
    args = ap.parse_args()
    args.engine = os.path.abspath(args.engine)
    os.environ.setdefault("OSTREL_ENGINE", args.engine)
    if not args.skip_games:
        conversion(args)
    if not args.skip_speed:
        speed(args)


if __name__ == "__main__":
    main()
