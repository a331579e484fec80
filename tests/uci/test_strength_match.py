"""Limited strength orders the levels: a short match of the top UCI_Elo against
UCI_Elo 1350 at a fast clock, through the self-play driver (every move checked
by the legality oracle), which the higher level must win."""

import os
import re
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, Engine, Oracle, run_in_threads  # noqa: E402
from test_selfplay import Game, load_openings  # noqa: E402

GAMES = 2 if SANITIZED else 4
START_MS = 1500
INCREMENT_MS = 50


def top_level():
    """The announced maximum of UCI_Elo, from the engine's "uci" answer."""
    e = Engine(skip_banner=False)
    e.send("uci")
    lines = e.read_until("^uciok$", within_ms=5000)
    e.kill()
    for line in lines:
        m = re.match(r"option name UCI_Elo type spin default \d+ min \d+ max (\d+)$", line)
        if m:
            return int(m.group(1))
    raise AssertionError("no UCI_Elo option: %s" % lines)


def level(elo):
    e = Engine()
    for line in ("setoption name Threads value 1", "setoption name Hash value 16",
                 "setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value %d" % elo):
        e.send(line)
    e.sync(5000)
    return e


class LevelOrdering(unittest.TestCase):
    def test_the_top_level_beats_1350(self):
        top = top_level()
        openings = load_openings()
        results = []
        lock = threading.Lock()

        def worker(numbers):
            oracle = Oracle()
            strong, weak = level(top), level(1350)
            try:
                for i in numbers:
                    white, black = (strong, weak) if i % 2 == 0 else (weak, strong)
                    game = Game(i + 1, openings[(i * 53) % len(openings)], white, black, oracle, START_MS,
                                INCREMENT_MS).play()
                    strong_won = {"1-0": i % 2 == 0, "0-1": i % 2 == 1}.get(game.result)
                    with lock:
                        results.append((game.number, game.result, game.reason, strong_won))
            finally:
                for e in (strong, weak):
                    e.kill()
                oracle.close()

        run_in_threads(worker, list(range(GAMES)), 2)
        for number, result, reason, strong_won in sorted(results):
            print("game %d: %s %s (%d %s)" % (number, result, reason, top,
                                               {True: "won", False: "lost", None: "drew"}[strong_won]))
        self.assertEqual(len(results), GAMES)
        self.assertNotIn(False, [r[3] for r in results], "the 1350 level won a game")
        self.assertGreaterEqual([r[3] for r in results].count(True), GAMES // 2, "too few wins for %d" % top)


if __name__ == "__main__":
    unittest.main(verbosity=2)
