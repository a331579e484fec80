#!/usr/bin/env python3
"""Parallel-search figures through the UCI protocol.

Time to depth: each of 13 positions (openings, middlegames, endings) is searched
with "go depth D" after "ucinewgame" at every thread count; the time from "go"
to "bestmove" and the nodes of the last report line are taken. The speed-up of
a thread count is the median over the positions of (time at 1 thread) / (time
at N threads); nps is the total nodes over the total time at that count.

Stop latency: at the given thread count, "go infinite" on a position, a wait,
then "stop"; the time from "stop" to "bestmove", median and worst.

    tools/smp_figures.py [--engine build/ostrel[@DEPTH]] [--engine OTHER@DEPTH ...] [--depth 20]
                         [--threads 1,2,4,8] [--latency-threads 8] [--latency-runs 50] [--rounds 1]

Several engines (another UCI engine such as Glaurung, at a depth that takes it
about as long on one thread) are measured in one run: every round goes through
the thread counts, and at each count through the engines, so that a change of
the machine's load falls on all of them alike. Besides the time to depth the
median growth of the nodes searched (the search overhead) is printed. An engine
is measured only at the thread counts its Threads option allows (Glaurung 2.2:
8 at most).

With an engine built with OSTREL_SMP_STATS the "info string smp" lines of every
search are added up per thread count and printed as the idle-time table: per
thread the share of the wall time spent searching, idle without a split point
to join and waiting at its own split point, the mean wake-up delay from a
split's hand-out to the worker's start, and the splits by outcome.

The figures are as good as the machine is quiet: on a shared machine say so.
"""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from uci_driver import Engine, data_path  # noqa: E402

# The 13 positions of ostrel-nps (also measured by npsgame.py).
with open(data_path("speed-positions.fen")) as f:
    POSITIONS = [line.strip() for line in f if line.strip()]


def threads_max(path):
    """The maximum of the engine's Threads option (1 if it has none)."""
    e = Engine(path=path, skip_banner=False)
    e.send("uci")
    lines = e.read_until("^uciok", within_ms=10000)
    e.quit(5000)
    for line in lines:
        parts = line.split()
        if parts[:3] == ["option", "name", "Threads"] and "max" in parts:
            return int(parts[parts.index("max") + 1])
    return 1


def start(path, threads, hash_mb):
    if "ostrel" in os.path.basename(path):
        e = Engine(path=path)
    else:
        # Another UCI engine (a reference such as Glaurung): its own banner.
        e = Engine(path=path, skip_banner=False)
        e.send("uci")
        e.read_until("^uciok", within_ms=10000)
    e.send("setoption name Hash value %d" % hash_mb)
    e.send("setoption name Threads value %d" % threads)
    e.sync(10000)
    return e


# stats[n]: {"threads": {t: {key: sum}}, "splits": {key: sum}} over all searches at n threads
stats = {}


def add_stats(key, lines):
    for line in lines:
        parts = line.split()
        if len(parts) < 4 or parts[:3] != ["info", "string", "smp"]:
            continue
        kv = parts[3:]
        d = stats.setdefault(key, {"threads": {}, "splits": {}})
        if kv[0] == "thread":
            row = d["threads"].setdefault(int(kv[1]), {})
            kv = kv[2:]
        else:
            row = d["splits"]
            kv = kv[1:]
        for k, v in zip(kv[0::2], kv[1::2]):
            if k.endswith("max_us"):
                row[k] = max(row.get(k, 0.0), float(v))
            elif k == "wake_us":
                row["wake_us_sum"] = row.get("wake_us_sum", 0.0) + float(v) * float(kv[kv.index("wakes") + 1])
            elif k == "late_us":
                row["late_us_sum"] = row.get("late_us_sum", 0.0) + float(v) * float(kv[kv.index("returns") + 1])
            else:
                row[k] = row.get(k, 0.0) + float(v)


def print_stats():
    for key in sorted(stats):
        d = stats[key]
        print("\nengine %d, threads %d, summed over every search: %% of wall time" % (key[0] + 1, key[1]))
        print("  thread  search    idle  m-wait    jobs   wakes  wake us  (max)   sleeps  late us    (max)")
        for t in sorted(d["threads"]):
            r = d["threads"][t]
            w = r["wall_ms"] or 1
            returns = r.get("returns", 0)
            print("  %6d  %5.1f%%  %5.1f%%  %5.1f%%  %6d  %6d  %7.1f  %7.0f  %6d  %7.1f  %7.0f" % (
                t, 100 * r["search_ms"] / w, 100 * r["idle_ms"] / w, 100 * r["wait_ms"] / w, r["jobs"],
                r["wakes"], r.get("wake_us_sum", 0) / r["wakes"] if r["wakes"] else 0, r["wake_max_us"],
                r["sleeps"], r.get("late_us_sum", 0) / returns if returns else 0, r.get("late_max_us", 0)))
        rows = d["threads"].values()
        wall = sum(r["wall_ms"] for r in rows) or 1
        print("     all  %5.1f%%  %5.1f%%  %5.1f%%" % (100 * sum(r["search_ms"] for r in rows) / wall,
                                                  100 * sum(r["idle_ms"] for r in rows) / wall,
                                                  100 * sum(r["wait_ms"] for r in rows) / wall))
        gaps = [sum(r.get(k, 0) for r in rows) for k in ("gap10us", "gap100us", "gap1ms", "gap10ms", "gaplong")]
        if sum(gaps):
            print("  waits by length: under 10 us %d, 10-100 us %d, 0.1-1 ms %d, 1-10 ms %d, longer %d" % tuple(gaps))
        s = d["splits"]
        made = s.get("made", 0) or 1
        print("  splits: attempted %d, made %d; refused: no thread %d, stopped %d, no split point %d, no slot %d; "
              "%.1f workers and %.0f bytes copied per split" % (
                  s.get("attempted", 0), s.get("made", 0), s.get("no_thread", 0), s.get("stopped", 0),
                  s.get("no_split_point", 0), s.get("no_slot", 0), s.get("workers", 0) / made,
                  s.get("bytes", 0) / made))


def time_to_depth(e, fen, depth, key=(0, 1)):
    e.send("ucinewgame")
    e.sync(10000)
    e.send("position fen " + fen)
    t0 = time.monotonic()
    e.send("go depth %d" % depth)
    lines = e.read_until("^bestmove", within_ms=3600 * 1000)
    elapsed = time.monotonic() - t0
    add_stats(key, lines)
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
    ap.add_argument("--engine", action="append", default=None,
                    help="PATH or PATH@DEPTH; repeat to measure several engines in one interleaved run")
    ap.add_argument("--depth", type=int, default=20, help="depth of an --engine given without @DEPTH")
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--hash", type=int, default=256)
    ap.add_argument("--rounds", type=int, default=1, help="repeat every thread count, interleaved")
    ap.add_argument("--latency-threads", type=int, default=8)
    ap.add_argument("--latency-runs", type=int, default=50)
    ap.add_argument("--latency-think", type=float, default=1.0, help="seconds of search before stop")
    args = ap.parse_args()
    counts = [int(x) for x in args.threads.split(",") if x]
    engines = []
    for given in args.engine or [os.path.join(os.path.dirname(__file__), "..", "build", "ostrel")]:
        path, _, depth = given.partition("@")
        engines.append((path, int(depth) if depth else args.depth))
    most = [threads_max(path) for path, _ in engines]

    # times[(e, n)][i]: list over rounds of seconds for position i; nodes_at likewise
    times = {(e, n): [[] for _ in POSITIONS] for e in range(len(engines)) for n in counts}
    nodes_at = {(e, n): [[] for _ in POSITIONS] for e in range(len(engines)) for n in counts}
    for r in range(args.rounds):
        for n in counts:
            for ei, (path, depth) in enumerate(engines):
                if n > most[ei]:
                    continue
                e = start(path, n, args.hash)
                for i, fen in enumerate(POSITIONS):
                    t, k = time_to_depth(e, fen, depth, (ei, n))
                    times[(ei, n)][i].append(t)
                    nodes_at[(ei, n)][i].append(k)
                    print("round %d %s threads %d position %2d: %7.2f s %12d nodes" % (
                        r + 1, os.path.basename(path), n, i + 1, t, k), flush=True)
                e.quit(5000)

    base = counts[0]
    for ei, (path, depth) in enumerate(engines):
        print("\n%s: time to depth %d over %d positions, %d round%s (per position the median over the rounds; "
              "speed-up against %d thread%s), nps, nodes searched against %d thread%s:" % (
                  os.path.basename(path), depth, len(POSITIONS), args.rounds, "" if args.rounds == 1 else "s",
                  base, "" if base == 1 else "s", base, "" if base == 1 else "s"))
        tot = {n: sum(sum(x) for x in times[(ei, n)]) for n in counts}
        nod = {n: sum(sum(x) for x in nodes_at[(ei, n)]) for n in counts}
        for n in counts:
            if n > most[ei]:
                print("  %2d threads: not measured (the engine takes %d at most)" % (n, most[ei]))
                continue
            med = [statistics.median(x) for x in times[(ei, n)]]
            ratios = [statistics.median(times[(ei, base)][i]) / med[i] for i in range(len(POSITIONS))]
            growth = [statistics.median(nodes_at[(ei, n)][i]) / max(1, statistics.median(nodes_at[(ei, base)][i]))
                      for i in range(len(POSITIONS))]
            nps = nod[n] / tot[n] if tot[n] else 0
            nps_base = nod[base] / tot[base] if tot[base] else 1
            print("  %2d threads: total %7.1f s (%.2fx)  median speed-up %.2fx  (worst %.2f, best %.2f)  nps %9.0f (%.2fx)"
                  "  nodes median %.2fx" % (n, tot[n] / args.rounds, tot[base] / tot[n] if tot[n] else 0,
                                             statistics.median(ratios), min(ratios), max(ratios), nps,
                                             nps / nps_base, statistics.median(growth)))

    print_stats()

    if args.latency_runs > 0:
        e = start(engines[0][0], args.latency_threads, args.hash)
        lat = stop_latency(e, args.latency_runs, args.latency_think)
        e.quit(5000)
        print("\nstop latency at %d threads over %d searches (stop after %.1f s of go infinite): "
              "median %.1f ms, worst %.1f ms" % (args.latency_threads, len(lat), args.latency_think,
                                                 statistics.median(lat), max(lat)))


if __name__ == "__main__":
    main()
