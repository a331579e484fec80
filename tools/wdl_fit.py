#!/usr/bin/env python3
"""The win/draw/loss model of UCI_ShowWDL: records the engine's own self-play
games and fits the model's constants to them.

    tools/wdl_fit.py play --games 2000 --workers 4 --out wdl-games.txt [--nodes 4000]
    tools/wdl_fit.py fit wdl-games.txt [--compare A0 A1 B0 B1]
    tools/wdl_fit.py compare [--engine build/ostrel] [--movetime 1000]

"play" plays fast games of the engine against itself (a node budget per move,
drawn anew for every move so that the games differ; openings from
tests/data/openings-8ply.epd; every move checked by stockfish, which also
tells mate, stalemate, repetition, the fifty-move rule and dead material) and
writes one line per searched position:

    GAME SCORE MATERIAL OUTCOME [COUNT]

SCORE: the search's final score in centipawns from the side to move's view
(positions with a mate score are left out); MATERIAL: both sides' material in
pawns (P 1, N and B 3, R 5, Q 9); OUTCOME: the game's result for the side to
move, 1, 0 or -1; COUNT (optional, default 1): how many such positions the
line stands for.

"fit" fits, by maximum likelihood on the games whose number is not a multiple
of 5,

    W = 1 / (1 + exp((a - s) / b)),  L = 1 / (1 + exp((a + s) / b)),  D = 1 - W - L
    a = A0 + A1 * m,  b = B0 + B1 * m

and prints the constants, the mean log-loss on the held-out games (the
multiples of 5) against the best constant-rate baseline (the training games'
own W/D/L frequencies for every position), with --compare also that of the
given constants, and a table of W/D/L by score.

"compare" searches a table of openings, middlegames and endings with the
engine and with stockfish (one thread each, UCI_ShowWDL on, the same
movetime) and prints both final scores and W/D/L as a Markdown table.
"""

import argparse
import math
import os
import random
import re
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "uci"))

PIECE_VALUE = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9, "k": 0}
MATERIAL_MAX = 78
SCORE = re.compile(r" score (cp|mate) (-?\d+)")


def material_of(fen):
    return sum(PIECE_VALUE.get(c.lower(), 0) for c in fen.split()[0] if c.isalpha())


# --------------------------------------------------------------------------
# Recording self-play games.

def insufficient_material(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def play_game(engine, oracle, opening, nodes, rng, move_cap=400, resign=0):
    """Returns (outcome for White: 1, 0, -1; [(side, score, material)]).
    With resign > 0 a game ends as won once eight plies in a row (four
    searches of each side) have seen the same side at least `resign`
    centipawns ahead, or a mate for it: such games are decided, and their
    last moves would only add positions the model cannot get wrong."""
    from uci_driver import parse_bestmove  # noqa: E402
    engine.send("ucinewgame")
    engine.sync(10000)
    side = opening.split()[1]
    moves, seen, records = [], {}, []
    ahead, ahead_plies = 0, 0  # who the searches see winning (White's view), and for how many plies
    while True:
        position = "position fen %s 0 1" % opening + (" moves " + " ".join(moves) if moves else "")
        legal = oracle.legal_moves(position)
        fen, in_check = oracle.describe(position)
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        if not legal:
            return ((-1 if side == "w" else 1) if in_check else 0), records
        if seen[key] >= 3 or int(fen.split()[4]) >= 100 or insufficient_material(fen) or len(moves) >= move_cap:
            return 0, records
        engine.send(position)
        # A movetime as well makes it a game search (no per-move progress
        # lines); the node budget ends it long before.
        engine.send("go nodes %d movetime 2000" % rng.randint(nodes // 2, nodes * 3 // 2))
        lines = engine.read_until("^bestmove", within_ms=60000)
        best, _ = parse_bestmove(lines[-1])
        if best is None or best not in legal:
            raise AssertionError("illegal move %r in %s" % (lines[-1], position))
        score, mate = None, 0
        for line in lines:
            m = SCORE.search(line)
            if m and line.startswith("info"):
                score = None if m.group(1) == "mate" else int(m.group(2))
                mate = int(m.group(2)) if m.group(1) == "mate" else 0
        if score is not None:
            records.append((side, score, material_of(fen)))
        if resign > 0:
            mover_wins = mate > 0 or (score is not None and score >= resign)
            mover_loses = mate < 0 or (score is not None and score <= -resign)
            winner = (1 if side == "w" else -1) * (1 if mover_wins else -1 if mover_loses else 0)
            ahead_plies = ahead_plies + 1 if winner and winner == ahead else int(winner != 0)
            ahead = winner
            if ahead_plies >= 8:
                return ahead, records
        moves.append(best)
        side = "b" if side == "w" else "w"


def start_engine(path, options):
    """A UCI engine after "uci", with each "NAME value V" of options set."""
    from uci_driver import Engine  # noqa: E402
    engine = Engine(path=path, skip_banner=False)
    engine.send("uci")
    engine.read_until("^uciok$", within_ms=10000)
    for option in options:
        engine.send("setoption name " + option)
    engine.sync(10000)
    return engine


def play(args):
    from uci_driver import JobCounter, Oracle, data_path  # noqa: E402
    with open(data_path("openings-8ply.epd")) as f:
        openings = [" ".join(line.split()[:4]) for line in f if line.strip()]
    lock = threading.Lock()
    games = JobCounter(args.games)  # game numbers are args.first + the counter's
    out = open(args.out, "w")
    tally = {1: 0, 0: 0, -1: 0}

    def worker(index):
        rng = random.Random(args.seed * 1000 + index)
        engine = start_engine(args.engine, ("Threads value 1", "Hash value 16"))
        oracle = Oracle()
        try:
            while (taken := games.take()) is not None:
                g = args.first + taken
                opening = openings[g % len(openings)]
                white_outcome, records = play_game(engine, oracle, opening, args.nodes, rng, resign=args.resign)
                with lock:
                    tally[white_outcome] += 1
                    for side, score, material in records:
                        outcome = white_outcome if side == "w" else -white_outcome
                        out.write("%d %d %d %d\n" % (g, score, material, outcome))
                    out.flush()
                    done = sum(tally.values())
                    if done % 50 == 0:
                        print("%d games: +%d =%d -%d (White's view)" % (done, tally[1], tally[0], tally[-1]),
                              flush=True)
        finally:
            engine.quit(5000)
            oracle.close()

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(max(1, args.workers))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out.close()
    print("%d games: +%d =%d -%d (White's view)" % (sum(tally.values()), tally[1], tally[0], tally[-1]))


# --------------------------------------------------------------------------
# The fit.

def sigmoid(x):
    if x >= 0:
        return 1.0 / (1.0 + math.exp(-x))
    e = math.exp(x)
    return e / (1.0 + e)


def model(score, material, c):
    a = max(0.0, c[0] + c[1] * material)
    b = max(1.0, c[2] + c[3] * material)
    w = sigmoid((score - a) / b)
    l = sigmoid((-score - a) / b)
    return w, max(1e-12, 1.0 - w - l), l


def read_bins(path):
    """{(held_out, score, material): [wins, draws, losses]}."""
    bins = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 4:
                continue
            game, score, material, outcome = (int(x) for x in parts[:4])
            count = int(parts[4]) if len(parts) > 4 else 1
            key = (game % 5 == 0, score, min(max(material, 0), MATERIAL_MAX))
            cell = bins.setdefault(key, [0, 0, 0])
            cell[1 - outcome] += count
    return bins


def log_loss(cells, c):
    total, n = 0.0, 0
    for (score, material), counts in cells:
        p = model(score, material, c)
        for k in range(3):
            if counts[k]:
                total -= counts[k] * math.log(max(p[k], 1e-12))
                n += counts[k]
    return total / max(n, 1)


def baseline_loss(cells, rates):
    total, n = 0.0, 0
    for _, counts in cells:
        for k in range(3):
            if counts[k]:
                total -= counts[k] * math.log(max(rates[k], 1e-12))
                n += counts[k]
    return total / max(n, 1)


def nelder_mead(f, x0, steps, iterations=3000, tolerance=1e-11):
    n = len(x0)
    simplex = [list(x0)] + [[x0[j] + (steps[j] if j == i else 0.0) for j in range(n)] for i in range(n)]
    values = [f(x) for x in simplex]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: values[i])
        simplex = [simplex[i] for i in order]
        values = [values[i] for i in order]
        if abs(values[-1] - values[0]) < tolerance:
            break
        centre = [sum(simplex[i][j] for i in range(n)) / n for j in range(n)]
        worst = simplex[-1]
        reflected = [centre[j] + (centre[j] - worst[j]) for j in range(n)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [centre[j] + 2.0 * (centre[j] - worst[j]) for j in range(n)]
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = [centre[j] + 0.5 * (worst[j] - centre[j]) for j in range(n)]
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best] + [[best[j] + 0.5 * (s[j] - best[j]) for j in range(n)] for s in simplex[1:]]
                values = [values[0]] + [f(s) for s in simplex[1:]]
    i = min(range(n + 1), key=lambda k: values[k])
    return simplex[i]


def fit(args):
    bins = read_bins(args.data)
    train = [((s, m), v) for (held, s, m), v in bins.items() if not held]
    test = [((s, m), v) for (held, s, m), v in bins.items() if held]
    if not train or not test:
        sys.exit("need positions of both training games and held-out games (game numbers divisible by 5)")
    c = [100.0, 0.0, 60.0, 0.0]
    # Restarting from the result refines it where the simplex had shrunk early.
    for _ in range(3):
        c = nelder_mead(lambda x: log_loss(train, x), c, [20.0, 0.5, 10.0, 0.3])
    totals = [sum(v[k] for _, v in train) for k in range(3)]
    rates = [t / float(sum(totals)) for t in totals]
    positions = [sum(sum(v) for _, v in cells) for cells in (train, test)]
    print("positions: %d training, %d held out" % tuple(positions))
    print("constants: a0 %.4f a1 %.5f b0 %.4f b1 %.5f" % tuple(c))
    print("log-loss on held-out games: model %.5f, constant rates %.5f (W %.3f D %.3f L %.3f)" % (
        log_loss(test, c), baseline_loss(test, rates), rates[0], rates[1], rates[2]))
    if args.compare:
        print("log-loss on held-out games of the constants a0 %g a1 %g b0 %g b1 %g: %.5f" % (
            tuple(args.compare) + (log_loss(test, args.compare),)))
    print("W/D/L permille by score:")
    for material in (70, 50, 30, 15):
        row = []
        for score in (0, 50, 100, 200, 400):
            w, d, l = model(score, material, c)
            row.append("%4d cp %3d %3d %3d" % (score, round(1000 * w), round(1000 * d), round(1000 * l)))
        print("  material %2d: %s" % (material, " | ".join(row)))


# --------------------------------------------------------------------------
# Side by side with stockfish.

COMPARE_POSITIONS = [
    ("start position", "startpos"),
    ("1.e4 e5 2.Nf3 Nc6 3.Bb5 a6", "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"),
    ("1.d4 Nf6 2.c4 e6 3.Nc3 Bb4", "startpos moves d2d4 g8f6 c2c4 e7e6 b1c3 f8b4"),
    ("1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6",
     "startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"),
    ("Italian middlegame", "fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7"),
    ("Queen's Gambit middlegame", "fen r1bq1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 0 8"),
    ("a clean extra pawn, middlegame", "fen r1bq1rk1/pp3pp1/2n1pn2/8/3P4/2NB1N2/PP3PPP/R2Q1RK1 w - - 0 11"),
    ("rook ending, an extra pawn", "fen 8/5pk1/6p1/8/4P3/1r4P1/5PK1/R7 w - - 0 1"),
    ("pawn ending, an extra pawn", "fen 8/4kppp/8/8/8/8/3KPPPP/8 w - - 0 1"),
    ("K+R v K+R", "fen 8/8/3k4/8/2r5/8/4K3/5R2 w - - 0 1"),
    ("K+N+N v K", "fen 8/8/4k3/8/8/3NN3/4K3/8 w - - 0 1"),
    ("wrong bishop", "fen 7k/8/8/7P/8/8/4B3/6K1 w - - 0 1"),
    ("a queen for a pawn", "fen 4k3/pppppppp/8/8/8/8/PPPPQPPP/4K3 w - - 0 1"),
]
WDL_LINE = re.compile(r" score (cp|mate) (-?\d+).* wdl (\d+) (\d+) (\d+) ")


def compare(args):
    options = ("UCI_ShowWDL value true", "Threads value 1", "Hash value 64")

    def final(e, position):
        e.send("ucinewgame")
        e.send("position " + position)
        e.send("go movetime %d" % args.movetime)
        lines = e.read_until("^bestmove", within_ms=args.movetime + 30000)
        m = [WDL_LINE.search(line) for line in lines if " wdl " in line][-1]
        return "%s %s" % m.group(1, 2), "%s %s %s" % m.group(3, 4, 5)

    ours, theirs = start_engine(args.engine, options), start_engine(args.reference, options)
    print("| position | ostrel score | ostrel W D L | stockfish score | stockfish W D L |")
    print("|---|---|---|---|---|")
    for name, position in COMPARE_POSITIONS:
        a, b = final(ours, position), final(theirs, position)
        print("| %s | %s | %s | %s | %s |" % (name, a[0], a[1], b[0], b[1]), flush=True)
    ours.quit(5000)
    theirs.quit(5000)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("--engine", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                                    "ostrel"))
    p.add_argument("--games", type=int, default=2000)
    p.add_argument("--workers", type=int, default=4)
    p.add_argument("--nodes", type=int, default=4000, help="mean node budget per move")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--first", type=int, default=0,
                   help="number of the first game (runs started apart continue one numbering)")
    p.add_argument("--resign", type=int, default=0,
                   help="end a game as won after eight plies at this many centipawns or more (0: play out)")
    p.add_argument("--out", required=True)
    f = sub.add_parser("fit")
    f.add_argument("data")
    f.add_argument("--compare", type=float, nargs=4, metavar=("A0", "A1", "B0", "B1"),
                   help="also the held-out log-loss of these constants (the engine's current ones, say)")
    c = sub.add_parser("compare")
    c.add_argument("--engine", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                                    "ostrel"))
    c.add_argument("--reference", default="stockfish")
    c.add_argument("--movetime", type=int, default=1000)
    args = ap.parse_args()
    {"play": play, "fit": fit, "compare": compare}[args.command](args)


if __name__ == "__main__":
    main()
