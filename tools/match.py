#!/usr/bin/env python3
"""A small match runner: two UCI engines, their options, a clock of base +
increment, n games from the 8-ply openings of tests/data (each opening played
twice, colours swapped), every move checked for legality by an independent
engine (stockfish, "go perft 1"), and the score at the end.

    tools/match.py --engine1 build/ostrel --options1 Threads=4 \\
                   --engine2 build/ostrel --options2 Threads=1 \\
                   --games 200 --tc 10+0.1 [--concurrency 2] [--seed 1]

A game ends by mate, stalemate, threefold repetition, the fifty-move rule,
insufficient material or the move cap (a draw); an illegal move, a time forfeit
or an engine that dies loses it for that engine. Each game line and the running
score are printed; the last line is "score NAME1 vs NAME2: W - L - D (P %)".
"""

import argparse
import math
import os
import random
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))
from uci_driver import Engine, JobCounter, Oracle, data_path  # noqa: E402

MOVE_CAP = 400  # plies, then a draw


def parse_options(text):
    out = []
    for item in text or []:
        name, _, value = item.partition("=")
        out.append((name, value))
    return out


class Player:
    def __init__(self, path, options, name):
        self.path, self.options, self.name = path, options, name
        self.engine = None

    def open(self):
        self.engine = Engine(path=self.path, skip_banner=False)
        self.engine.send("uci")
        self.engine.read_until("^uciok$", within_ms=10000)
        for name, value in self.options:
            self.engine.send("setoption name %s value %s" % (name, value))
        self.engine.sync(10000)

    def close(self):
        if self.engine:
            try:
                self.engine.quit(5000)
            except AssertionError:
                self.engine.kill()
            self.engine = None


def parse_reply(line):
    """The move of a bestmove line; other engines may leave out the ponder part
    (ostrel always prints it). None for a line that names no move."""
    words = line.split()
    if len(words) < 2 or words[0] != "bestmove" or words[1] in ("NULL", "(none)", "0000"):
        return None
    return words[1]


def insufficient_material(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def play_game(white, black, opening, base_ms, inc_ms, oracle, move_times=None):
    """Returns (result for white: 1, 0.5, 0; reason; plies). move_times, if
    given, is called with the player's name and the milliseconds of each move."""
    players = {"w": white, "b": black}
    for p in players.values():
        if p.engine is None:
            p.open()
        p.engine.send("ucinewgame")
        p.engine.sync(10000)
    clock = {"w": float(base_ms), "b": float(base_ms)}
    side = opening.split()[1]
    moves, seen = [], {}
    while True:
        position = "position fen %s 0 1" % opening + (" moves " + " ".join(moves) if moves else "")
        legal = oracle.legal_moves(position)
        fen, in_check = oracle.describe(position)
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        loss = 0.0 if side == "w" else 1.0
        if not legal:
            return (loss, "mate", len(moves)) if in_check else (0.5, "stalemate", len(moves))
        if seen[key] >= 3:
            return 0.5, "repetition", len(moves)
        if int(fen.split()[4]) >= 100:
            return 0.5, "fifty moves", len(moves)
        if insufficient_material(fen):
            return 0.5, "material", len(moves)
        if len(moves) >= MOVE_CAP:
            return 0.5, "move cap", len(moves)
        p = players[side]
        p.engine.send(position)
        t0 = time.monotonic()
        p.engine.send("go wtime %d btime %d winc %d binc %d" % (clock["w"], clock["b"], inc_ms, inc_ms))
        try:
            line = p.engine.read_until("^bestmove", within_ms=clock[side] + 5000)[-1]
        except AssertionError as exc:
            p.engine.kill()
            p.engine = None
            return loss, "%s hangs or died (%s)" % (p.name, str(exc).splitlines()[0]), len(moves)
        took_ms = (time.monotonic() - t0) * 1000.0
        clock[side] -= took_ms
        if move_times:
            move_times(p.name, took_ms)
        best = parse_reply(line)
        if best is None or best not in legal:
            return loss, "%s played an illegal move %r" % (p.name, line), len(moves)
        if clock[side] < 0:
            return loss, "%s lost on time" % p.name, len(moves)
        clock[side] += inc_ms
        moves.append(best)
        side = "b" if side == "w" else "w"


def elo_text(wins, losses, draws):
    """The Elo difference of a W - L - D score with its 95 % margin (normal
    approximation of the mean game score)."""
    n = wins + losses + draws
    if n == 0 or wins + draws / 2.0 in (0, n):
        return "Elo difference: beyond what %d games measure" % n
    p = (wins + draws / 2.0) / n
    variance = (wins * (1 - p) ** 2 + draws * (0.5 - p) ** 2 + losses * p ** 2) / n
    slope = 400.0 / (math.log(10) * p * (1 - p))
    elo = -400.0 * math.log10(1 / p - 1)
    return "Elo difference: %+.0f +- %.0f (95 %%)" % (elo, 1.96 * math.sqrt(variance / n) * slope)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine1", required=True)
    ap.add_argument("--engine2", required=True)
    ap.add_argument("--options1", nargs="*", default=[], help="NAME=VALUE ...")
    ap.add_argument("--options2", nargs="*", default=[], help="NAME=VALUE ...")
    ap.add_argument("--name1", default=None)
    ap.add_argument("--name2", default=None)
    ap.add_argument("--games", type=int, default=200)
    ap.add_argument("--tc", default="10+0.1", help="seconds + increment in seconds")
    ap.add_argument("--concurrency", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--move-times", default=None, help="file that gets one line NAME MS per move")
    args = ap.parse_args()

    base_s, _, inc_s = args.tc.partition("+")
    base_ms, inc_ms = float(base_s) * 1000.0, float(inc_s or 0) * 1000.0
    name1 = args.name1 or "%s %s" % (os.path.basename(args.engine1), " ".join(args.options1))
    name2 = args.name2 or "%s %s" % (os.path.basename(args.engine2), " ".join(args.options2))
    with open(data_path("openings-8ply.epd")) as f:
        openings = [" ".join(line.split()[:4]) for line in f if line.strip()]
    random.Random(args.seed).shuffle(openings)

    score = {"w1": 0, "l1": 0, "d": 0}
    lock = threading.Lock()
    times_file = open(args.move_times, "a") if args.move_times else None

    def move_times(name, ms):
        with lock:
            times_file.write("%s %.1f\n" % (name.replace(" ", "_"), ms))
            times_file.flush()
    games = JobCounter(args.games)

    def worker():
        oracle = Oracle()
        p1 = Player(args.engine1, parse_options(args.options1), name1.strip())
        p2 = Player(args.engine2, parse_options(args.options2), name2.strip())
        try:
            while (g := games.take()) is not None:
                opening = openings[(g // 2) % len(openings)]
                first_white = g % 2 == 0
                white, black = (p1, p2) if first_white else (p2, p1)
                result, reason, plies = play_game(white, black, opening, base_ms, inc_ms, oracle,
                                                   move_times if times_file else None)
                r1 = result if first_white else 1.0 - result
                with lock:
                    score["w1" if r1 == 1.0 else "l1" if r1 == 0.0 else "d"] += 1
                    n = score["w1"] + score["l1"] + score["d"]
                    pts = score["w1"] + score["d"] / 2.0
                    print("game %3d  %s - %s  %s  %-40s %3d plies   score %d - %d - %d (%.1f %%)" % (
                        g + 1, white.name, black.name, {1.0: "1-0", 0.0: "0-1", 0.5: "1/2"}[result],
                        reason, plies, score["w1"], score["l1"], score["d"], 100.0 * pts / n), flush=True)
        finally:
            p1.close()
            p2.close()
            oracle.close()

    threads = [threading.Thread(target=worker) for _ in range(max(1, args.concurrency))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    n = score["w1"] + score["l1"] + score["d"]
    pts = score["w1"] + score["d"] / 2.0
    print("score %s vs %s: %d - %d - %d (%.1f %%)" % (name1.strip(), name2.strip(), score["w1"], score["l1"],
                                                   score["d"], 100.0 * pts / max(n, 1)))
    print(elo_text(score["w1"], score["l1"], score["d"]))


if __name__ == "__main__":
    main()
