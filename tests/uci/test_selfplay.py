"""Self-play: complete games of ostrel against itself at a fast clock, on two
search threads per engine (and a few on sixteen, more than most machines that
run the tests have processors), every move checked by an independent legality
oracle (stockfish, "go perft 1").
Fails on an illegal bestmove or ponder move, a time forfeit, a crash or a hang.
Prints the tally and the longest think against the time the engine had.
(test_fast_clocks.py plays the short-clock games with these helpers.)"""

import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, SLOW, Engine, Oracle, data_path, parse_bestmove, run_in_threads  # noqa: E402

GAMES = 6 if SANITIZED else 20
PARALLEL = 2            # games played at the same time (one engine thinks per game)
THREADS = 2             # search threads of each engine
GAMES_WIDE = 2 if SANITIZED else 4  # games on WIDE_THREADS threads per engine, one at a time
WIDE_THREADS = 16
START_MS = 1000         # 1 s + 0.05 s per move
INCREMENT_MS = 50
MOVE_CAP = 160          # plies; a game that reaches it is adjudicated a draw
HANG_MARGIN_MS = 3000   # a bestmove later than the clock plus this is a hang


def load_openings():
    with open(data_path("openings-8ply.epd")) as f:
        return [" ".join(line.split()[:4]) for line in f if line.strip()]


def insufficient_material(fen):
    board = fen.split()[0]
    pieces = [c for c in board if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


class Game:
    def __init__(self, number, opening, white, black, oracle, start_ms=START_MS, increment_ms=INCREMENT_MS):
        self.number, self.opening = number, opening
        self.start_ms, self.increment_ms = start_ms, increment_ms
        self.engines = {"w": white, "b": black}
        self.oracle = oracle
        self.moves = []
        self.result = None
        self.reason = None
        self.longest = (0.0, 0)  # (think in ms, clock it had in ms)

    def position(self):
        line = "position fen %s 0 1" % self.opening
        return line + (" moves " + " ".join(self.moves) if self.moves else "")

    def play(self):
        clock = {"w": self.start_ms, "b": self.start_ms}
        side = self.opening.split()[1]
        seen = {}
        for e in self.engines.values():
            e.send("ucinewgame")
            e.sync(2000)
        while True:
            position = self.position()
            legal = self.oracle.legal_moves(position)
            fen, in_check = self.oracle.describe(position)
            key = " ".join(fen.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            if not legal:
                return self.end("0-1" if side == "w" else "1-0", "mate") if in_check else self.end("1/2", "stalemate")
            if seen[key] >= 3:
                return self.end("1/2", "repetition")
            if int(fen.split()[4]) >= 100:
                return self.end("1/2", "fifty moves")
            if insufficient_material(fen):
                return self.end("1/2", "material")
            if len(self.moves) >= MOVE_CAP:
                return self.end("1/2", "move cap")

            e = self.engines[side]
            e.send(position)
            start = time.monotonic()
            e.send("go wtime %d btime %d winc %d binc %d" % (clock["w"], clock["b"], self.increment_ms,
                                                             self.increment_ms))
            line = e.read_until("^bestmove", within_ms=(clock[side] + HANG_MARGIN_MS) / SLOW)[-1]
            took = (time.monotonic() - start) * 1000
            best, ponder = parse_bestmove(line)
            where = "game %d, ply %d, %s" % (self.number, len(self.moves) + 1, position)
            if best is None or best not in legal:
                raise AssertionError("illegal bestmove %r in %s" % (line, where))
            if ponder is not None and ponder not in self.oracle.legal_moves(position + (" " if self.moves else " moves ") + best):
                raise AssertionError("illegal ponder move %r in %s" % (line, where))
            if took > self.longest[0]:
                self.longest = (took, clock[side])
            clock[side] -= took
            if clock[side] <= 0:
                raise AssertionError("time forfeit (%.0f ms over) in %s" % (-clock[side], where))
            clock[side] += self.increment_ms
            self.moves.append(best)
            side = "b" if side == "w" else "w"

    def end(self, result, reason):
        self.result, self.reason = result, reason
        return self


def play_games(testcase, count, start_ms, increment_ms, options=(), first_pick=0, parallel=PARALLEL):
    """Plays `count` games from the test openings, `parallel` at a time; returns
    them sorted by number."""
    openings = load_openings()
    testcase.assertGreaterEqual(len(openings), first_pick + count)
    picks = [openings[((first_pick + i) * 37) % len(openings)] for i in range(count)]
    return play_games_from(testcase, picks, start_ms, increment_ms, options, parallel)


def play_games_from(testcase, picks, start_ms, increment_ms, options=(), parallel=PARALLEL, chess960=False):
    """Plays one game from each of the positions `picks` (the first four FEN
    fields), `parallel` at a time, engines set up by the `options` lines and the
    oracle in Chess960 mode if asked; returns the games sorted by number."""
    count = len(picks)
    games = []
    lock = threading.Lock()

    def worker(indexes):
        oracle = Oracle(chess960=chess960)
        a, b = Engine(), Engine()
        try:
            for e in (a, b):
                for option in options:
                    e.send(option)
            for i in indexes:
                white, black = (a, b) if i % 2 == 0 else (b, a)
                game = Game(i + 1, picks[i], white, black, oracle, start_ms, increment_ms).play()
                with lock:
                    games.append(game)
            for e in (a, b):
                e.quit()
        finally:
            for e in (a, b):
                e.kill()
            oracle.close()

    run_in_threads(worker, list(range(count)), parallel)
    games.sort(key=lambda g: g.number)
    testcase.assertEqual(len(games), count)
    return games


class SelfPlay(unittest.TestCase):
    def test_games(self):
        self.report(play_games(self, GAMES, START_MS, INCREMENT_MS,
                               options=("setoption name Threads value %d" % THREADS,)))

    def test_games_on_sixteen_threads(self):
        self.report(play_games(self, GAMES_WIDE, START_MS, INCREMENT_MS,
                               options=("setoption name Threads value %d" % WIDE_THREADS,), first_pick=GAMES,
                               parallel=1))

    def report(self, games):
        tally = {}
        for g in games:
            tally[g.result] = tally.get(g.result, 0) + 1
            print("game %2d: %-3s %-11s %3d plies  longest think %4.0f ms of %5.0f ms" % (
                g.number, g.result, g.reason, len(g.moves), g.longest[0], g.longest[1]))
        worst = max(games, key=lambda g: g.longest[0] / max(g.longest[1], 1))
        print("tally: %d games, %s; longest think relative to its clock: %.0f ms of %.0f ms (game %d)" % (
            len(games), ", ".join("%s %d" % kv for kv in sorted(tally.items())), worst.longest[0],
            worst.longest[1], worst.number))


if __name__ == "__main__":
    unittest.main(verbosity=2)
