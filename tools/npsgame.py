#!/usr/bin/env python3
"""Nodes per second of UCI engines in timed searches, as a game would see them.

For each of 13 varied positions (the set of ostrel-nps) every engine given
searches `go movetime MS` on one thread with a Hash of 128 MB after
`ucinewgame`; the engines take turns position by position, so that load on a
shared machine falls on all of them alike. Prints each engine's nps per
position (nodes / time of its last report) and the median over the positions.

    tools/npsgame.py [--ms 1500] [--hash 128] ENGINE [ENGINE ...]

An engine is a path, optionally followed by extra UCI option settings in the
form path,Name=value,Name=value (for engines other than ostrel, which are set
to one thread through "Threads" when they offer it).
"""

import argparse
import re
import statistics
import subprocess
import sys

FENS = [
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

NODES = re.compile(r"\btime (\d+) nodes (\d+)\b|\bnodes (\d+)\b.*\btime (\d+)\b")


class Uci:
    def __init__(self, spec, hash_mb):
        path, *sets = spec.split(",")
        self.name = path
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        options = set()
        for line in self.lines_until("uciok"):
            m = re.match(r"option name (.+?) type ", line)
            if m:
                options.add(m.group(1))
        wanted = {"Hash": str(hash_mb)}
        if "MultiProcessing" in options:
            wanted["MultiProcessing"] = "false"
        for threads in ("NumCPUs", "Threads"):
            if threads in options:
                wanted[threads] = "1"
        for s in sets:
            k, v = s.split("=", 1)
            wanted[k] = v
        for k, v in wanted.items():
            self.send(f"setoption name {k} value {v}")
        self.sync()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def lines_until(self, prefix):
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit(f"{self.name}: output ended")
            line = line.strip()
            yield line
            if line.startswith(prefix):
                return

    def sync(self):
        self.send("isready")
        for _ in self.lines_until("readyok"):
            pass

    def nps(self, fen, ms):
        self.send("ucinewgame")
        self.sync()
        self.send(f"position fen {fen}")
        self.send(f"go movetime {ms}")
        time_ms, nodes = 0, 0
        for line in self.lines_until("bestmove"):
            m = NODES.search(line)
            if m:
                if m.group(1):
                    time_ms, nodes = int(m.group(1)), int(m.group(2))
                else:
                    nodes, time_ms = int(m.group(3)), int(m.group(4))
        return nodes * 1000 // max(time_ms, 1)

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=10)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--ms", type=int, default=1500, help="movetime per position in ms")
    ap.add_argument("--hash", type=int, default=128, help="Hash in MB")
    ap.add_argument("engines", nargs="+")
    args = ap.parse_args()

    engines = [Uci(spec, args.hash) for spec in args.engines]
    results = [[] for _ in engines]
    for i, fen in enumerate(FENS):
        order = range(len(engines)) if i % 2 == 0 else reversed(range(len(engines)))
        for k in order:
            results[k].append(engines[k].nps(fen, args.ms))
        print(f"{i + 1:2d} " + "  ".join(f"{results[k][-1]:>9d}" for k in range(len(engines))) + f"  {fen}",
              flush=True)
    for e in engines:
        e.quit()
    for e, r in zip(engines, results):
        print(f"median {statistics.median(r) / 1e6:.3f} M nps  {e.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
