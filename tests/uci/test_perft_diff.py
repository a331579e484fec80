"""Differential perft: ostrel-perft against Debian's stockfish (`go perft N`) on
positions reached by random games from the initial position and a few others
rich in castling, en passant and promotions. Both programs print one
"move: count" line per root move; every line must agree.

stockfish is looked up on PATH and in /usr/games. Without it the test is skipped
with a message, unless the environment variable CI is set: then it fails.
"""

import os
import random
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import find_oracle  # noqa: E402

SANITIZED = os.environ.get("OSTREL_SANITIZE", "0") not in ("", "0", "OFF", "FALSE", "false")
SEED = int(os.environ.get("OSTREL_PERFT_SEED", "20261222"))

STARTS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
]


def perft_program():
    tools = os.environ.get("OSTREL_TOOLS")
    if not tools:
        raise unittest.SkipTest("OSTREL_TOOLS is not set (run through ctest)")
    return os.path.join(tools, "ostrel-perft")


class Stockfish:
    """One stockfish process, driven line by line."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.read_until(lambda line: line == "uciok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_until(self, done):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended unexpectedly")
            line = line.strip()
            lines.append(line)
            if done(line):
                return lines

    def perft(self, fen, depth, moves=()):
        """Per-move counts of `go perft depth` after `moves` from `fen`."""
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go perft {depth}")
        lines = self.read_until(lambda line: line.startswith("Nodes searched"))
        return parse_divide(lines)

    def fen(self, fen, moves):
        self.send("position fen " + fen + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        lines = self.read_until(lambda line: line.startswith("Checkers"))
        return next(line[5:].strip() for line in lines if line.startswith("Fen: "))

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def parse_divide(lines):
    counts = {}
    for line in lines:
        move, sep, count = line.partition(": ")
        if sep and count.isdigit() and 4 <= len(move) <= 5 and move[1].isdigit():
            counts[move] = int(count)
    return counts


def ostrel_perft(program, fen, depth, chess960=False):
    args = [program] + (["--chess960"] if chess960 else []) + [fen, str(depth)]
    out = subprocess.run(args, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise AssertionError(f"ostrel-perft failed on {fen!r} (exit {out.returncode}): {out.stdout}{out.stderr}")
    lines = out.stdout.splitlines()
    if not lines or not lines[-1].startswith("nodes "):
        raise AssertionError(f"ostrel-perft printed no nodes line for {fen!r}: {out.stdout!r}")
    counts = parse_divide(lines[:-1])
    total = int(lines[-1].split()[1])
    if total != sum(counts.values()) and depth > 0:
        raise AssertionError(f"ostrel-perft total {total} is not the sum of its lines on {fen!r}")
    return counts


def sample_positions(sf, rng, games, every):
    """FENs met every `every` plies in `games` random games (stockfish plays
    the moves, so the positions are independent of the engine under test)."""
    positions = []
    for g in range(games):
        start = STARTS[g % len(STARTS)]
        moves = []
        length = rng.randint(1, 120)
        for ply in range(length):
            legal = sorted(sf.perft(start, 1, moves))
            if not legal:
                break
            moves.append(rng.choice(legal))
            if ply % every == every - 1:
                positions.append(sf.fen(start, moves))
        positions.append(sf.fen(start, moves))
    return positions


class PerftAgainstStockfish(unittest.TestCase):
    def test_random_positions(self):
        stockfish = find_oracle("stockfish")
        program = perft_program()
        rng = random.Random(SEED)
        games, every, deep_every = (12, 10, 0) if SANITIZED else (60, 8, 10)
        started = time.monotonic()
        sf = Stockfish(stockfish)
        try:
            positions = STARTS + sample_positions(sf, rng, games, every)
            failures = []
            for i, fen in enumerate(positions):
                depth = 4 if deep_every and i % deep_every == 0 else 3
                expected = sf.perft(fen, depth)
                got = ostrel_perft(program, fen, depth)
                if got != expected:
                    missing = sorted(set(expected) - set(got))
                    extra = sorted(set(got) - set(expected))
                    differ = sorted(m for m in set(got) & set(expected) if got[m] != expected[m])
                    failures.append(f"{fen} depth {depth}: missing {missing}, extra {extra}, "
                                    f"different {[(m, got[m], expected[m]) for m in differ]}")
        finally:
            sf.close()
        elapsed = time.monotonic() - started
        print(f"{len(positions)} positions compared in {elapsed:.1f} s (seed {SEED})", file=sys.stderr)
        self.assertGreaterEqual(len(positions), 50 if SANITIZED else 300)
        self.assertEqual(failures, [], "\n".join(failures[:10]))


if __name__ == "__main__":
    unittest.main()
