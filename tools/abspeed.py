#!/usr/bin/env python3
"""A/B speed comparison of two bench binaries on a shared machine.

Runs the benches of A and B alternately (A B, then B A, and so on) for the given
number of rounds, so that changing load on the machine falls on both alike, and
prints the median nps of each, the ratio B/A and whether the node counts agree.

    tools/abspeed.py [-n ROUNDS] [-d DEPTH] BENCH_A BENCH_B

BENCH_A and BENCH_B are ostrel-bench executables (or anything that prints a last
line "NODES nodes NPS nps"). The exit status is 0 when the node counts
agree and 1 when they do not.
"""

import argparse
import re
import statistics
import subprocess
import sys

# Older benches print "bench: " before the counts.
BENCH_LINE = re.compile(r"^(?:bench: )?(\d+) nodes (\d+) nps\s*$", re.M)


def run_bench(exe, depth):
    cmd = [exe] + ([str(depth)] if depth else [])
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL, text=True, check=True).stdout
    found = BENCH_LINE.findall(out)
    if not found:
        sys.exit(f"{exe}: no 'NODES nodes NPS nps' line in its output")
    nodes, nps = found[-1]
    return int(nodes), int(nps)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", "--rounds", type=int, default=10, help="runs of each binary (at least 10)")
    ap.add_argument("-d", "--depth", type=int, default=0, help="bench depth (default: the bench's own)")
    ap.add_argument("-q", "--quiet", action="store_true", help="print only the summary")
    ap.add_argument("a")
    ap.add_argument("b")
    args = ap.parse_args()
    rounds = max(args.rounds, 10)

    nps = {"A": [], "B": []}
    nodes = {"A": set(), "B": set()}
    exe = {"A": args.a, "B": args.b}
    for r in range(rounds):
        order = ("A", "B") if r % 2 == 0 else ("B", "A")
        for k in order:
            n, s = run_bench(exe[k], args.depth)
            nodes[k].add(n)
            nps[k].append(s)
        if not args.quiet:
            print(f"round {r + 1:2d}/{rounds}: A {nps['A'][-1]:>9d}  B {nps['B'][-1]:>9d}  "
                  f"B/A {nps['B'][-1] / nps['A'][-1]:.3f}", flush=True)

    med_a = statistics.median(nps["A"])
    med_b = statistics.median(nps["B"])
    # The median of the per-round ratios pairs runs made close together in time.
    ratios = [b / a for a, b in zip(nps["A"], nps["B"])]
    agree = len(nodes["A"]) == 1 and nodes["A"] == nodes["B"]
    # The best run of each is the one least disturbed by other load.
    best_a, best_b = max(nps["A"]), max(nps["B"])
    print(f"A {args.a}: median {med_a:.0f} nps  best {best_a} nps  nodes {sorted(nodes['A'])}")
    print(f"B {args.b}: median {med_b:.0f} nps  best {best_b} nps  nodes {sorted(nodes['B'])}")
    print(f"ratio B/A of medians {med_b / med_a:.4f}  median of paired ratios {statistics.median(ratios):.4f}"
          f"  of best runs {best_b / best_a:.4f}")
    print("nodes agree" if agree else "NODES DIFFER")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
