"""Short clocks: self-play games at 1 s + 10 ms and 100 ms + 10 ms, with Move
Overhead 0 and 50, on the engine's default thread count, every move checked by
the legality oracle. Fails on a time forfeit (or any other fault the self-play
test catches). At such clocks the engine's answer time is a few milliseconds,
so the games run one at a time and CTest runs this test alone: a machine busy
with other tests would measure its own latency, not the engine's."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_selfplay import GAMES, play_games  # noqa: E402
from uci_driver import SANITIZED  # noqa: E402


class FastClocks(unittest.TestCase):
    def test_fast_clocks_with_move_overhead(self):
        # No time forfeit (play_games fails on one) at a short and a very short
        # clock, with and without an overhead; a few games each.
        count = 1 if SANITIZED else 2
        for start_ms, increment_ms in [(1000, 10), (100, 10)]:
            for overhead in [0, 50]:
                with self.subTest(clock="%d+%d" % (start_ms, increment_ms), overhead=overhead):
                    games = play_games(self, count, start_ms, increment_ms,
                                       options=["setoption name Move Overhead value %d" % overhead],
                                       first_pick=GAMES, parallel=1)
                    worst = max(games, key=lambda g: g.longest[0] / max(g.longest[1], 1))
                    print("%d+%d ms, overhead %d: %s; longest think %.0f ms of %.0f ms" % (
                        start_ms, increment_ms, overhead, ", ".join("%s (%s, %d plies)" % (
                            g.result, g.reason, len(g.moves)) for g in games), worst.longest[0], worst.longest[1]))



if __name__ == "__main__":
    unittest.main(verbosity=2)
