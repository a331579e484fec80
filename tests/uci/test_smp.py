"""The parallel search through the protocol: many short searches at 8 and 16
threads ended by "stop" at random moments or by their own limits, each answered
by exactly one legal bestmove; mates found at 4 and 8 threads; "quit" during and
after parallel searches; 64 threads on however few processors. None of it
depends on the machine having that many cores."""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, SLOW, EngineTest, Oracle, check_info_lines, data_path, main, parse_bestmove  # noqa: E402

# Searches of the stress test at each thread count (fewer under the
# sanitizers, which are 5-20 times slower; the random stop times are the same).
STRESS_SEARCHES = 60 if SANITIZED else 300
STRESS_THREADS = (8, 16)

MATES = [
    # (position, mate in N for the side to move)
    ("fen r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3),
    ("fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3),
    ("fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3),
    ("fen 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2),
]


def load_openings():
    with open(data_path("openings-8ply.epd")) as f:
        return [" ".join(line.split()[:4]) for line in f if line.strip()]


class ParallelSearch(EngineTest):
    def setUp(self):
        super().setUp()
        self.oracle = Oracle()

    def tearDown(self):
        self.oracle.close()
        super().tearDown()

    def check_bestmove(self, position, line):
        best, ponder = parse_bestmove(line)
        legal = self.oracle.legal_moves(position)
        self.assertIn(best, legal, "bestmove %r for %s" % (line, position))
        if ponder is not None:
            after = position + (" " if " moves " in position else " moves ") + best
            self.assertIn(ponder, self.oracle.legal_moves(after), "ponder move %r for %s" % (line, position))

    def test_stopped_and_finished_searches_at_eight_and_sixteen_threads(self):
        for threads in STRESS_THREADS:
            with self.subTest(threads=threads):
                self.stress(threads)

    def stress(self, threads):
        rng = random.Random(20261222)
        openings = load_openings()
        e = self.engine()
        e.send("setoption name Threads value %d" % threads)
        for i in range(STRESS_SEARCHES):
            position = "position fen %s 0 1" % rng.choice(openings)
            if rng.random() < 0.2:
                position += " moves"
                legal = sorted(self.oracle.legal_moves(position.replace(" moves", "")))
                position += " " + rng.choice(legal)
            kind = i % 4
            if kind == 0:
                go = "go infinite"
            elif kind == 1:
                go = "go wtime %d btime %d winc 100 binc 100" % (rng.randint(2000, 60000), rng.randint(2000, 60000))
            elif kind == 2:
                go = "go depth %d" % rng.randint(1, 9)
            else:
                go = "go movetime %d" % rng.randint(1, 50)
            e.send(position)
            e.send(go)
            if kind < 2:
                time.sleep(rng.uniform(0, 0.05))
                e.send("stop")
            lines = e.read_until("^bestmove", within_ms=5000)
            self.check_bestmove(position, lines[-1])
            # Exactly one bestmove: nothing more arrives before readyok.
            after = e.sync(2000)
            self.assertFalse([line for line in after if line.startswith("bestmove")],
                             "a second bestmove after search %d at %d threads (%s, %s)" % (i, threads, position, go))
        start = time.monotonic()
        e.quit(within_ms=1000)
        self.assertLess(time.monotonic() - start, 1.0 * (5 if SANITIZED else 1))

    def test_mates_at_four_and_eight_threads(self):
        e = self.engine()
        for threads in (4, 8):
            e.send("setoption name Threads value %d" % threads)
            for position, n in MATES:
                e.send("ucinewgame")
                e.send("position " + position)
                e.send("go depth 10")
                lines = e.read_until("^bestmove", within_ms=20000)
                scores = [line for line in lines if " score " in line]
                self.assertTrue(scores, "no score for %s" % position)
                self.assertIn("score mate %d " % n, scores[-1], "%d threads, %s" % (threads, position))
                self.check_bestmove("position " + position, lines[-1])
        e.quit()

    def test_quit_during_and_between_parallel_searches(self):
        e = self.engine()
        e.send("setoption name Threads value 8")
        e.send("position startpos")
        e.send("go infinite")
        time.sleep(0.3)
        start = time.monotonic()
        e.quit(within_ms=1000)
        self.assertLess(time.monotonic() - start, 1.0 * (5 if SANITIZED else 1))

        e = self.engine()
        e.send("setoption name Threads value 8")
        e.search("position startpos", "go depth 8")
        e.quit(within_ms=1000)

    def test_sixty_four_threads_on_a_small_machine(self):
        # The most threads, whatever the processor count: the search starts
        # them all, answers isready while it runs, stops as fast as on few
        # threads, and quit ends the process with every thread.
        e = self.engine()
        e.send("setoption name Threads value 64")
        e.send("position startpos")
        e.send("go infinite")
        time.sleep(0.5)
        sent = time.monotonic()
        e.send("isready")
        before = e.read_until("^readyok$", within_ms=300 * SLOW)[:-1]
        self.assertLess(time.monotonic() - sent, 0.3 * SLOW)
        self.assertFalse([line for line in before if line.startswith("bestmove")])
        tasks = "/proc/%d/task" % e.proc.pid
        if os.path.isdir(tasks):
            # (The thread sanitizer runs a thread of its own.)
            self.assertIn(len(os.listdir(tasks)), (64, 65) if SANITIZED else (64,))
        sent = time.monotonic()
        e.send("stop")
        lines = e.read_until("^bestmove", within_ms=1000 * SLOW)
        self.assertLess(time.monotonic() - sent, 0.1 * SLOW)
        check_info_lines(self, before + lines[:-1])
        self.check_bestmove("position startpos", lines[-1])
        processors = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else 64
        notes = [line for line in before + lines if line.startswith("info string")]
        self.assertEqual(notes, ["info string 64 search threads on %d processor%s: the threads take turns"
                                 % (processors, "" if processors == 1 else "s")] if processors < 64 else [])
        # The next search takes the parked threads again and says nothing more.
        info, best, _ = e.search("position startpos moves e2e4", "go depth 8", within_ms=20000)
        self.assertFalse([line for line in info if line.startswith("info string")])
        self.assertIn(best, self.oracle.legal_moves("position startpos moves e2e4"))
        sent = time.monotonic()
        e.quit(within_ms=1000)
        self.assertLess(time.monotonic() - sent, 1.0 * SLOW)


if __name__ == "__main__":
    main()
