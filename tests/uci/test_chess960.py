"""Chess960: perft in Chess960 mode against published tables and against Debian's
stockfish (UCI_Chess960 on, "go perft N") on all 960 start positions and on
positions reached by random games from them, plus the engine's side of the
protocol (the option, king-takes-rook castling in and out, FEN errors).

Every disagreement is named by its position and by the line of moves down to
the first move whose subtree differs.
"""

import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_perft_diff import Stockfish, ostrel_perft, perft_program  # noqa: E402
from uci_driver import SANITIZED, EngineTest, Oracle, find_oracle  # noqa: E402

SEED = int(os.environ.get("OSTREL_PERFT_SEED", "20261222"))

# Published Chess960 perft results (the table kept with the Chess960 rules
# pages and by several engines' test suites): FEN and counts from depth 1.
PUBLISHED = [
    ("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", [21, 528, 12189, 326672]),
    ("2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", [21, 807, 18002, 667366]),
    ("b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", [20, 479, 10471, 273318]),
    ("qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9", [22, 593, 13440, 382958]),
    ("1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9", [28, 1120, 31058]),
    ("qnbnr1kr/ppp1b1pp/4p3/3p1p2/8/2NPP3/PPP1BPPP/QNB1R1KR w HEhe - 1 9", [29, 899, 26578, 824055]),
    ("q1bnrkr1/ppppp2p/2n2p2/4b1p1/2NP4/8/PPP1PPPP/QNB1RRKB w ge - 1 9", [30, 860, 24566, 732757]),
    ("qbn1brkr/ppp1p1p1/2n4p/3p1p2/P7/6PP/QPPPPP2/1BNNBRKR w HFhf - 0 9", [25, 635, 17054, 465806]),
    ("qnnbbrkr/1p2ppp1/2pp3p/p7/1P5P/2NP4/P1P1PPP1/Q1NBBRKR w HFhf - 0 9", [24, 572, 15243, 384260]),
    ("qn1rbbkr/ppp2p1p/1n1pp1p1/8/3P4/P6P/1PP1PPPK/QNNRBB1R w hd - 2 9", [28, 811, 23175, 679699]),
]


def start_position(n):
    """Back rank of Chess960 start position n (0..959) in the usual numbering
    (518 is the standard position)."""
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    empty = [i for i in range(8) if rank[i] is None]
    rank[empty[queen]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    empty = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[empty[k]] = "N"
    empty = [i for i in range(8) if rank[i] is None]
    for i, piece in zip(empty, "RKR"):
        rank[i] = piece
    return "".join(rank)


def start_fen(n):
    """FEN of start position n; even numbers in X-FEN (KQkq), odd ones in
    Shredder-FEN (rook files), so that both readers are exercised."""
    back = start_position(n)
    if n % 2 == 0:
        rights = "KQkq"
    else:
        files = [chr(ord("a") + i) for i, p in enumerate(back) if p == "R"]
        rights = files[1].upper() + files[0].upper() + files[1] + files[0]
    return f"{back.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{back} w {rights} - 0 1"


def chess960_stockfish():
    sf = Stockfish(find_oracle("stockfish"))
    sf.send("setoption name UCI_Chess960 value true")
    return sf


def first_difference(program, sf, fen, depth):
    """The line of moves from `fen` down to the first move whose count differs,
    with what each side found there."""
    line = []
    while True:
        expected, got = sf.perft(fen, depth), ostrel_perft(program, fen, depth, chess960=True)
        missing = sorted(set(expected) - set(got))
        extra = sorted(set(got) - set(expected))
        if missing or extra or depth == 1:
            return f"{' '.join(line) or '(root)'}: missing {missing}, extra {extra} in {fen}"
        move = next((m for m in sorted(expected) if got[m] != expected[m]), None)
        if move is None:
            return f"{' '.join(line) or '(root)'}: no difference found again in {fen}"
        line.append(f"{move} ({got[move]} vs {expected[move]})")
        fen = sf.fen(fen, [move])
        depth -= 1


def compare(testcase, program, sf, cases):
    """Perft of every (fen, depth) against stockfish; fails naming each
    disagreement."""
    failures = []
    for fen, depth in cases:
        if ostrel_perft(program, fen, depth, chess960=True) != sf.perft(fen, depth):
            failures.append(f"{fen} depth {depth}: " + first_difference(program, sf, fen, depth))
    testcase.assertEqual(failures, [], "\n".join(failures[:10]))


def board_of(fen):
    """Square name -> piece letter of a FEN placement."""
    squares = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                squares[chr(ord("a") + f) + str(8 - r)] = c
                f += 1
    return squares


def is_castling(board, move):
    piece, target = board.get(move[:2]), board.get(move[2:4])
    return piece in ("K", "k") and target == ("R" if piece == "K" else "r")


def playout_positions(sf, rng, count, max_plies):
    """`count` positions reached by random games from random start positions.
    Castling is chosen whenever it is legal on one move in two, so that the
    positions keep every kind of castling right and castled king."""
    positions = []
    while len(positions) < count:
        start = start_fen(rng.randrange(960))
        moves, fen = [], start
        for _ in range(rng.randint(1, max_plies)):
            legal = sorted(sf.perft(start, 1, moves))
            if not legal:
                break
            castles = [m for m in legal if is_castling(board_of(fen), m)]
            moves.append(rng.choice(castles) if castles and rng.random() < 0.5 else rng.choice(legal))
            fen = sf.fen(start, moves)
        if sf.perft(fen, 1):
            positions.append(fen)
    return positions


class Chess960Perft(unittest.TestCase):
    def setUp(self):
        self.program = perft_program()
        self.sf = chess960_stockfish()
        self.started = time.monotonic()

    def tearDown(self):
        self.sf.close()
        print(f"{self.id().split('.')[-1]}: {time.monotonic() - self.started:.1f} s", file=sys.stderr)

    def test_published_tables(self):
        for fen, counts in PUBLISHED:
            depth = 3 if SANITIZED else len(counts)
            got = ostrel_perft(self.program, fen, depth, chess960=True)
            self.assertEqual(sum(got.values()), counts[depth - 1], fen)

    def test_numbering_gives_the_standard_position_at_518(self):
        self.assertEqual(start_position(518), "RNBQKBNR")
        self.assertEqual(len({start_position(n) for n in range(960)}), 960)

    def test_all_start_positions(self):
        # Depth 3 on all 960 (every 8th under the sanitizer), depth 4 on every 8th.
        step = 8 if SANITIZED else 1
        cases = [(start_fen(n), 4 if n % 8 == 0 and not SANITIZED else 3) for n in range(0, 960, step)]
        compare(self, self.program, self.sf, cases)

    def test_random_playouts(self):
        rng = random.Random(SEED)
        count, depth = (30, 3) if SANITIZED else (200, 4)
        positions = playout_positions(self.sf, rng, count, 24)
        self.assertGreaterEqual(len(positions), count)
        compare(self, self.program, self.sf, [(fen, depth) for fen in positions])


class Chess960Protocol(EngineTest):
    """The option through the engine: castling read in the position command and
    written in bestmove and PV as king takes rook, the standard form without
    the option, and the castling field errors."""

    def chess960_engine(self):
        e = self.engine()
        e.send("setoption name UCI_Chess960 value true")
        return e

    def test_castling_mates(self):
        # Black's king on f8 (d8) between its rooks and pawns: castling brings
        # the rook to the open f-file (d-file) with mate, and nothing else does.
        cases = [
            (True, "4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1h1"),
            (False, "4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1g1"),
            (True, "4rkr1/4p1p1/8/8/8/8/8/5KR1 w G - 0 1", "f1g1"),   # king and rook swap squares
            (True, "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "g1h1"),    # only the rook moves
            (True, "4rkr1/4ppp1/8/8/8/8/8/4KR2 w F - 0 1", None),     # only the king moves
            (True, "2rkr3/2p1p3/8/8/8/8/8/R1K5 w A - 0 1", "c1a1"),   # long, only the rook moves
            (True, "2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "b1a1"),    # long, both move
            (True, "1r1k1r2/1p1p1p2/8/8/8/8/8/3RK3 w D - 0 1", None),   # long, only the king moves
        ]
        oracle, oracle960 = Oracle(), Oracle(chess960=True)
        try:
            for option, fen, want in cases:
                e = self.chess960_engine() if option else self.engine()
                position = "position fen " + fen
                e.send(position)
                e.send("go depth 5")
                lines = e.read_until("^bestmove", 20000)
                best = lines[-1].split()[1]
                self.assertBestmoveLegal(oracle960 if option else oracle, position, best, None)
                if want:
                    self.assertEqual(best, want, fen)
                    self.assertIn("score mate 1 ", lines[-2], fen)
                    self.assertIn(" pv " + want, lines[-2], fen)
                e.quit()
        finally:
            oracle.close()
            oracle960.close()

    def test_game_moves_in_both_forms(self):
        # The same game: castling as e1g1 without the option, as e1h1 with it;
        # the other form is refused.
        game = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 %s f8c5"
        for option, castle, wrong in ((False, "e1g1", "e1h1"), (True, "e1h1", "e1g1")):
            e = self.chess960_engine() if option else self.engine()
            e.send("position startpos moves " + game % castle)
            e.sync()
            e.send("position startpos moves " + game % wrong)
            e.expect("*** ERRORE ***")
            e.expect("moves? " + wrong)
            e.expect_exit(1)
        e = self.engine()
        e.send("position fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1")
        e.expect("*** FEN ERR ***")
        e.expect("FEN oo HAha")
        e.expect_exit(1)

    def test_castling_field_errors(self):
        cases = [
            ("4k3/8/8/8/8/8/8/4K2R w A - 0 1", "FEN oo A (no white rook on the back rank for A)"),
            ("4k3/8/8/8/8/8/4K3/7R w K - 0 1", "FEN oo K (no white king on the back rank)"),
            ("4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", "FEN oo GH (two white castling rooks on one side of the king)"),
            ("4k2r/8/8/8/8/8/8/4K3 w Q - 0 1", "FEN oo Q (no white rook on the back rank for Q)"),
            ("4k3/8/8/8/8/8/8/4K2R w Kx - 0 1", "FEN oo Kx"),
            ("4k3/8/8/8/8/8/8/4K2R w", "FEN oo "),
        ]
        for fen, message in cases:
            e = self.chess960_engine()
            e.send("position fen " + fen)
            e.expect("*** FEN ERR ***")
            e.expect(message)
            e.expect_exit(1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
