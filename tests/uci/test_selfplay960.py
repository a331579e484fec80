"""Chess960 self-play: complete games of ostrel against itself with UCI_Chess960
on, from start positions spread over the 960, at a fast clock; every move is
checked by stockfish in Chess960 mode as the legality oracle. Fails on an
illegal bestmove or ponder move, a time forfeit, a crash or a hang."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_selfplay  # noqa: E402
from test_chess960 import board_of, is_castling, start_fen  # noqa: E402
from uci_driver import SANITIZED, Oracle  # noqa: E402

GAMES = 6 if SANITIZED else 20
PARALLEL = 2

# The games of the standard self-play test, at its clock (1 s plus 0.05 s per
# move), at most 120 plies.
test_selfplay.MOVE_CAP = 120


def opening(n):
    """The first four FEN fields of start position n."""
    return " ".join(start_fen(n).split()[:4])


class SelfPlay960(unittest.TestCase):
    def test_games(self):
        # Start positions spread over the numbering (518, the standard one, is
        # not among them).
        picks = [opening((i * 47 + 5) % 960) for i in range(GAMES)]
        self.assertEqual(len(set(picks)), GAMES)
        games = test_selfplay.play_games_from(self, picks, test_selfplay.START_MS, test_selfplay.INCREMENT_MS,
                                              ["setoption name UCI_Chess960 value true"], PARALLEL, chess960=True)
        oracle = Oracle(chess960=True)
        try:
            for g in games:
                # Castling moves played (king takes own rook), replayed through the oracle.
                castles = []
                for ply, move in enumerate(g.moves):
                    before = "position fen %s 0 1" % g.opening + (" moves " + " ".join(g.moves[:ply]) if ply else "")
                    if is_castling(board_of(oracle.describe(before)[0]), move):
                        castles.append(move)
                print("game %2d: %-3s %-11s %3d plies  castling %-9s %s" % (
                    g.number, g.result, g.reason, len(g.moves), " ".join(castles) or "-", g.opening))
        finally:
            oracle.close()
        tally = {}
        for g in games:
            tally[g.result] = tally.get(g.result, 0) + 1
        print("tally: %d games, %s" % (len(games), ", ".join("%s %d" % kv for kv in sorted(tally.items()))))
        self.assertEqual(len(games), GAMES)


if __name__ == "__main__":
    unittest.main(verbosity=2)
