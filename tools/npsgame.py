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
import os
import re
import statistics
import subprocess
import sys

# The 13 positions of ostrel-nps (also measured by smp_figures.py).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                       "speed-positions.fen")) as f:
    FENS = [line.strip() for line in f if line.strip()]

NODES = re.compile(r"\btime (\d+) nodes (\d+)\b|\bnodes (\d+)\b.*\btime (\d+)\b")


class Uci:
    def __init__(self, engine_arg, hash_mb):
        path, *sets = engine_arg.split(",")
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

    engines = [Uci(arg, args.hash) for arg in args.engines]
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
