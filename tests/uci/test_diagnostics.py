"""The look-inside commands: d, eval, flip and go perft.

go perft is compared move by move with ostrel-perft (the generators' own tree
walk, checked against stockfish by test_perft_diff) and with the published
totals; eval's last line is compared with the search's static evaluation in
shell_tests (diagnostics_test.cpp); here it must change sign under flip."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SLOW, EngineTest, main  # noqa: E402

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

# (FEN, depth, published leaf count, Chess960)
PERFT = [
    (START, 3, 8902, False),
    (KIWIPETE, 2, 2039, False),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238, False),
    ("r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467, False),
    ("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379, False),
    ("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 3, 12189, True),
]

# Positions for d and flip: (FEN, side to move, checkers).
POSITIONS = [
    (START, "White", "none"),
    (KIWIPETE, "White", "none"),
    ("4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", "White", "e2"),
    ("4k3/8/8/8/1b6/8/6n1/4K3 w - - 0 1", "White", "g2 b4"),
    ("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "White", "none"),
    ("r3k2r/8/8/8/3pP3/8/8/R3K2R b Kq e3 7 30", "Black", "none"),
    ("8/8/8/3k4/8/8/3PK3/8 w - - 0 1", "White", "none"),
    ("4k3/8/8/8/8/8/8/KBN5 b - - 60 90", "Black", "none"),
]


def fields(fen, count=5):
    return " ".join(fen.split()[:count])


class Diagnostics(EngineTest):
    def show(self, e, fen=None):
        """(lines of "d", its FEN, key, side, checkers)."""
        if fen:
            e.send("position fen " + fen)
        e.send("d")
        lines = e.sync()
        values = {}
        for line in lines:
            key, _, value = line.partition(": ")
            values[key] = value
        return lines, values["Fen"], values["Key"], values["Side to move"], values["Checkers"]

    def final_evaluation(self, e):
        e.send("eval")
        last = e.sync()[-1]
        m = re.fullmatch(r"Final evaluation: (-?\d+) \(White's view\)", last)
        self.assertIsNotNone(m, last)
        return int(m.group(1))

    def test_d_shows_board_fen_key_side_and_checkers(self):
        e = self.engine()
        for fen, side, checkers in POSITIONS:
            with self.subTest(fen=fen):
                lines, shown, key, shown_side, shown_checkers = self.show(e, fen)
                self.assertEqual(fields(shown), fields(fen))
                self.assertRegex(key, r"^[0-9A-F]{16}$")
                self.assertEqual(shown_side, side)
                self.assertEqual(shown_checkers, checkers)
                rows = [line for line in lines if re.fullmatch(r" (\| [ PNBRQKpnbrqk] ){8}\| [1-8]", line)]
                self.assertEqual(len(rows), 8)
                self.assertEqual(rows[0][-1], "8")
        # The same position reached by moves has the same FEN and key.
        e.send("position startpos moves e2e4 e7e5 g1f3")
        _, by_moves, key_by_moves, _, _ = self.show(e)
        _, by_fen, key_by_fen, _, _ = self.show(e, by_moves)
        self.assertEqual((by_moves, key_by_moves), (by_fen, key_by_fen))

    def test_flip_twice_gives_back_the_position_and_negates_the_evaluation(self):
        e = self.engine()
        for fen, _, _ in POSITIONS:
            with self.subTest(fen=fen):
                _, shown, key, side, _ = self.show(e, fen)
                score = self.final_evaluation(e)
                e.send("flip")
                _, flipped, flipped_key, flipped_side, _ = self.show(e)
                self.assertNotEqual(flipped_side, side)
                self.assertNotEqual(flipped_key, key)
                self.assertEqual(self.final_evaluation(e), -score)
                e.send("flip")
                self.assertEqual(self.show(e)[1:4], (shown, key, side))

    def test_eval_table_lists_terms_for_white_black_and_total(self):
        e = self.engine()
        e.send("position fen " + KIWIPETE)
        e.send("eval")
        lines = e.sync()
        self.assertTrue(any(re.search(r"Term\s+\|\s+White\s+\|\s+Black\s+\|\s+Total", line) for line in lines))
        pieces = next(line for line in lines if line.strip().startswith("Pieces"))
        white, black, total = (int(v) for v in pieces.split("|")[1:])
        self.assertEqual(white - black, total)
        self.assertEqual(lines[-1], "Final evaluation: %d (White's view)" % self.final_evaluation(e))

    def test_go_perft_matches_the_generators_tree_walk(self):
        tools = os.environ.get("OSTREL_TOOLS")
        if not tools:
            self.skipTest("OSTREL_TOOLS is not set")
        e = self.engine()
        for fen, depth, published, chess960 in PERFT:
            with self.subTest(fen=fen, depth=depth):
                e.send("setoption name UCI_Chess960 value %s" % ("true" if chess960 else "false"))
                e.send("position fen " + fen)
                e.send("go perft %d" % depth)
                lines = e.read_until(r"^Nodes searched: \d+$", within_ms=20000)
                counts = dict(line.split(": ") for line in lines if re.fullmatch(r"[a-h][1-8][a-h][1-8][nbrq]?: \d+", line))
                total = int(lines[-1].split(": ")[1])
                self.assertEqual(total, published)
                self.assertEqual(sum(int(v) for v in counts.values()), total)
                tool = subprocess.run(
                    [os.path.join(tools, "ostrel-perft"), *(["--chess960"] if chess960 else []), fen, str(depth)],
                    capture_output=True, text=True, timeout=60 * SLOW).stdout.splitlines()
                expected = dict(line.split(": ") for line in tool if ": " in line)
                self.assertEqual(counts, expected)
        # Depth 0 counts the position itself; without a depth there is no count.
        # Neither starts a search.
        for line in ("go perft 0", "go perft -5"):
            e.send(line)
            self.assertEqual(e.sync(), ["", "Nodes searched: 1"])
        for line in ("go perft", "go perft x"):
            e.send(line)
            self.assertEqual(e.sync(), ["info string go perft needs a depth: go perft 3"])

    def test_commands_wait_while_a_search_runs(self):
        e = self.engine()
        e.send("go infinite")
        e.read_until(r"^info depth", within_ms=5000)
        e.send("d")
        e.send("eval")
        lines = e.sync()
        self.assertFalse(any(line.startswith(("Fen:", "Final evaluation")) for line in lines), lines)
        e.send("stop")
        e.read_until(r"^bestmove")
        e.quit()


if __name__ == "__main__":
    main()
