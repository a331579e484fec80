"""Self-play with the tablebases: games of ostrel against itself from random
five-piece endings (which the first capture brings into the 3- and 4-piece
tables of tests/data/syzygy), on 8 search threads per engine, every move
checked by stockfish. Fails on an illegal move, a time forfeit, a crash or a
hang; under the thread sanitizer on any report. Skipped where the engine is
built without Syzygy support (a failure when CI is set)."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, EngineTest, main  # noqa: E402
from test_selfplay import play_games_from  # noqa: E402
from test_syzygy import TABLES, random_position, require_syzygy  # noqa: E402

GAMES = 4 if SANITIZED else 20
THREADS = 8
START_MS, INCREMENT_MS = 1000, 40
MATERIALS = ["RPr", "QRq", "RNr", "PPp", "QPq", "BPn", "RBr", "NPp", "QNr", "RPb"]


class SelfPlayTablebases(EngineTest):
    def test_games(self):
        require_syzygy()
        rng = random.Random(21)
        picks = []
        for i in range(GAMES):
            fen = random_position(rng, MATERIALS[i % len(MATERIALS)], i % 2 == 0)
            picks.append(" ".join(fen.split()[:4]))
        games = play_games_from(self, picks, START_MS, INCREMENT_MS, parallel=1,
                                options=("setoption name Threads value %d" % THREADS,
                                         "setoption name SyzygyPath value " + TABLES))
        tally = {}
        for g in games:
            tally[g.result] = tally.get(g.result, 0) + 1
            print("game %2d: %-3s %-11s %3d plies from %s" % (g.number, g.result, g.reason, len(g.moves), g.opening))
        print("tally: %s" % ", ".join("%s %d" % kv for kv in sorted(tally.items())))


if __name__ == "__main__":
    main()
