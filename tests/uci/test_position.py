"""The position command end to end: startpos and fen agree, castling, en passant
and promotions in the move list, every fatal message of the FEN reader, the
position check and the move list (exactly two lines and exit code 1), and games
longer than the engine's state stack."""

import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, EngineTest, Oracle, main, parse_bestmove  # noqa: E402

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def placement_of(men):
    """A placement with the given FEN letters on the first free squares from a2
    on; "L"/"D" ("l"/"d") are White (Black) bishops on light/dark squares."""
    board = [None] * 64
    for c in men:
        colour = None
        letter = c
        if c in "LDld":
            colour = 1 if c in "Dd" else 0  # a1 is dark: (file + rank) even
            letter = "B" if c in "LD" else "b"
        sq = 8
        while board[sq] is not None or (colour is not None and int((sq % 8 + sq // 8) % 2 == 0) != colour):
            sq += 1
        board[sq] = letter
    ranks = []
    for r in range(7, -1, -1):
        out, empty = "", 0
        for f in range(8):
            c = board[r * 8 + f]
            if c is None:
                empty += 1
                continue
            if empty:
                out += str(empty)
                empty = 0
            out += c
        if empty:
            out += str(empty)
        ranks.append(out)
    return "/".join(ranks)


def fen_of(men):
    return placement_of(men) + " w - - 0 1"


# Every reason of the position check, each position violating its own test and
# the ones after it, so that the order is checked too.
POSITION_ERRORS = [
    (fen_of("KKk"), "re bianco != 1"),
    (fen_of("Kkk" + "Q" * 10), "re nero != 1"),
    (fen_of("Kk" + "Q" * 10 + "q" * 10), "donna bianca > 9"),
    (fen_of("Kk" + "q" * 10 + "R" * 11), "donna nera > 9"),
    (fen_of("Kk" + "R" * 11 + "r" * 11), "torre bianco > 10"),
    (fen_of("Kk" + "r" * 11 + "L" * 10), "torre nero > 10"),
    (fen_of("Kk" + "L" * 10 + "l" * 10), "chiaro bianco > 9"),
    (fen_of("Kk" + "l" * 10 + "D" * 10), "chiaro nero > 9"),
    (fen_of("Kk" + "D" * 10 + "d" * 10), "scuro bianco > 9"),
    (fen_of("Kk" + "d" * 10 + "L" * 6 + "D" * 5), "scuro nero > 9"),
    (fen_of("Kk" + "L" * 6 + "D" * 5 + "l" * 6 + "d" * 5), "alfiere bianco > 10"),
    (fen_of("Kk" + "l" * 6 + "d" * 5 + "N" * 11), "alfiere nero > 10"),
    (fen_of("Kk" + "N" * 11 + "n" * 11), "cavallo bianco > 10"),
    (fen_of("Kk" + "n" * 11 + "P" * 9), "cavallo nero > 10"),
    (fen_of("Kk" + "P" * 9 + "p" * 9), "pedone bianco > 8"),
    (fen_of("Kk" + "p" * 9 + "P" * 8 + "QRRLDNNN"), "pedone nero > 8"),
    (fen_of("Kk" + "P" * 8 + "QRRLDNNN" + "p" * 8 + "qrrldnnn"), "pezzo bianco > 16"),
    (fen_of("Kk" + "p" * 8 + "qrrldnnn"), "pezzo nero > 16"),
    ("P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pedone traversa prima o ottava"),
    ("4k3/8/8/8/8/8/8/4K2p b - - 0 1", "pedone traversa prima o ottava"),
    ("4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "arrocco illegale"),
    ("r3k2r/8/8/8/8/8/8/R3K1R1 w K - 0 1", "arrocco illegale"),
    ("r3k1r1/8/8/8/8/8/8/R3K2R b Kk - 0 1", "arrocco illegale"),
    ("4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "bianco cattura re"),
    ("4k3/8/8/8/8/8/3p4/4K3 b - - 0 1", "nero catture re"),
]

FEN_ERRORS = [
    ("rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "FEN rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR col:4 tra:6 pez:120"),
    ("rnbqkbnrp/8/8/8/8/8/8/4K3 w - - 0 1", "FEN rnbqkbnrp/8/8/8/8/8/8/4K3 col: 8 tra: 7 pez: 112"),
    ("45/8/8/8/8/8/8/4K3 w - - 0 1", "FEN 45/8/8/8/8/8/8/4K3 col: 9 tra: 7"),
    ("4k3/8/8/8/8/8/8/4K2/8 w - - 0 1", "FEN 4k3/8/8/8/8/8/8/4K2/8 col: 0 tra: -1"),
    ("4k3/8/8/8/8/8/8/4K3 x - - 0 1", "FEN wb x"),
    ("r3k2r/8/8/8/8/8/8/R3K2R w kqKQ - 0 1", "FEN oo kqKQ"),
    ("4k3/8/8/8/8/8/8/4K3 w - e9 0 1", "FEN ep e9"),
    # Cut short: the first missing field's message, nothing read past the end.
    ("4k3/8/8/8/8/8/8/4K3", "FEN wb "),
    ("4k3/8/8/8/8/8/8/4K3 w", "FEN oo "),
    ("4k3/8/8/8/8/8/8/4K3 w -", "FEN ep "),
]

MOVE_ERRORS = [
    ("position startpos moves e2e4 e7e5 e2e5", "e2e5"),  # unknown move
    ("position startpos moves b1b3", "b1b3"),
    ("position fen 7k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8", "e7e8"),  # promotion without a letter
    ("position fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3", "e2d3"),  # leaves the own king in check
    ("position fen 4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1 moves d2f3", "d2f3"),
    ("position fen 4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1 moves e1c1", "e1c1"),  # castling out of check
    ("position startpos moves e2e4 e7e5 e1g1", "e1g1"),
    ("position startpos moves e2", "e2"),
]


class Position(EngineTest):
    def expect_fatal(self, line, first, second):
        e = self.engine()
        e.send(line)
        e.expect_exit(1)
        out = e.remaining_output()
        self.assertEqual(out, [first, second], line)

    def test_moves_that_cannot_be_played(self):
        for line, word in MOVE_ERRORS:
            with self.subTest(line=line):
                self.expect_fatal(line, "*** ERRORE ***", "moves? " + word)

    def test_fen_errors(self):
        for fen, message in FEN_ERRORS:
            with self.subTest(fen=fen):
                self.expect_fatal("position fen " + fen, "*** FEN ERR ***", message)

    def test_position_errors(self):
        for fen, reason in POSITION_ERRORS:
            with self.subTest(fen=fen):
                self.expect_fatal("position fen " + fen, "*** ERRORE ***", "errore posizionale: " + reason)

    def search_signature(self, position, depth=6):
        """The info lines and bestmove of a fixed-depth search in a fresh engine,
        with time and speed left out: equal signatures mean the engine holds the
        same position (keys included, as they steer the transposition table)."""
        e = self.engine()
        e.send("setoption name MultiProcessing value false")
        lines, best, ponder = e.search(position, "go depth %d" % depth, within_ms=20000)
        e.quit()
        strip = re.compile(r" time \d+| nps \d+| cpuload \d+")
        return [strip.sub("", l) for l in lines if l.startswith("info depth")], best, ponder

    def test_startpos_and_fen_give_the_same_position(self):
        pairs = [
            ("position startpos moves e2e4 e7e5",
             "position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"),
            ("position startpos", "position fen " + START),
            ("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
             "position fen rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"),
            ("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3 e8g8",
             "position fen r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w - - 0 6"),
        ]
        depth = 4 if SANITIZED else 6
        for moves, fen in pairs:
            with self.subTest(position=moves):
                self.assertEqual(self.search_signature(moves, depth), self.search_signature(fen, depth))

    def test_castling_en_passant_and_promotions_are_matched(self):
        oracle = Oracle()
        try:
            lines = [
                "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8",
                "position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8c8 e1g1",
                "position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
                "position startpos moves a2a3 e7e5 a3a4 e5e4 d2d4 e4d3",
                "position fen 3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7d8n",
                "position fen 3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8r",
                "position fen 4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1 moves b2a1q e1e2 a1a2",
            ]
            for line in lines:
                with self.subTest(position=line):
                    e = self.engine()
                    e.send("setoption name MultiProcessing value false")
                    _, best, ponder = e.search(line, "go depth 4", within_ms=20000)
                    self.assertBestmoveLegal(oracle, line, best, ponder)
                    e.quit()
        finally:
            oracle.close()

    def random_game(self, oracle, plies, seed):
        rng = random.Random(seed)
        moves = []
        while len(moves) < plies:
            legal = sorted(oracle.legal_moves("position startpos moves " + " ".join(moves)))
            if not legal:
                return None
            moves.append(rng.choice(legal))
        return moves

    def test_long_games(self):
        oracle = Oracle()
        try:
            game = None
            for seed in range(1, 10):
                game = self.random_game(oracle, 1200, seed)
                if game:
                    break
            self.assertIsNotNone(game)
            shuffle = ["g1f3", "g8f6", "f3g1", "f6g8"] * 750 + ["e2e4"]  # 3001 plies, one irreversible at the end
            for moves in (game, shuffle):
                line = "position startpos moves " + " ".join(moves)
                e = self.engine()
                e.send("setoption name MultiProcessing value false")
                _, best, ponder = e.search(line, "go depth %d" % (4 if SANITIZED else 8), within_ms=30000)
                self.assertBestmoveLegal(oracle, line, best, ponder)
                # The same engine takes the next position of the game too.
                e.send(line + " " + best)
                e.sync()
                e.quit()
        finally:
            oracle.close()


if __name__ == "__main__":
    main()
