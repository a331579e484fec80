"""Chess960 self-play: complete games of ostrel against itself with UCI_Chess960
on, from start positions spread over the 960, at a fast clock; every move is
checked by stockfish in Chess960 mode as the legality oracle. Fails on an
illegal bestmove or ponder move, a time forfeit, a crash or a hang."""

import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_selfplay  # noqa: E402
from test_chess960 import board_of, is_castling, start_fen  # noqa: E402
from uci_driver import SANITIZED, Engine, Oracle  # noqa: E402

GAMES = 6 if SANITIZED else 20
PARALLEL = 2

# The game loop of the standard self-play test, at a faster clock: 0.6 s plus
# 0.03 s per move, at most 120 plies.
test_selfplay.START_MS = 600
test_selfplay.INCREMENT_MS = 30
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
        games, errors = [], []
        lock = threading.Lock()

        def worker(indexes):
            oracle = Oracle(chess960=True)
            a, b = Engine(), Engine()
            try:
                for e in (a, b):
                    e.send("setoption name UCI_Chess960 value true")
                for i in indexes:
                    white, black = (a, b) if i % 2 == 0 else (b, a)
                    game = test_selfplay.Game(i + 1, picks[i], white, black, oracle).play()
                    with lock:
                        games.append(game)
                for e in (a, b):
                    e.quit()
            except Exception as exc:  # noqa: BLE001 - reported below
                with lock:
                    errors.append(exc)
            finally:
                for e in (a, b):
                    e.kill()
                oracle.close()

        threads = [threading.Thread(target=worker, args=(list(range(k, GAMES, PARALLEL)),)) for k in range(PARALLEL)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if errors:
            raise errors[0]

        games.sort(key=lambda g: g.number)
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
