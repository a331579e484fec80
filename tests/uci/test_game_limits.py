"""How the engine treats the limits a game gives it: a ponder search on every
thread, a spent budget that still plays a searched move, a node-limited game
searched as a clocked game, and the default thread count of a process that may
run on a few processors only."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, SLOW, Engine, EngineTest, main  # noqa: E402

MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"

# Black to move against eight queens: the one-ply search makes more than 256
# White moves (the poll's interval under a short budget) in its quiescence
# searches, so a poll inside the first iteration would stop it there.
QUEENS = "rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/RNBQKBNR b KQkq - 0 1"


def thread_cpu_ticks(pid):
    """{thread id: user + system clock ticks} of every thread of the process."""
    ticks = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks[tid] = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks


def search_lines(e, position, go):
    e.send("ucinewgame")
    e.send(position)
    e.send(go)
    return e.read_until("^bestmove", within_ms=20000)


def final_report(lines):
    """(depth, time ms, nodes) of the last pv line."""
    pv = [l for l in lines if " pv " in l]
    m = re.match(r"info depth (\d+) seldepth \d+ time (\d+) nodes (\d+)", pv[-1])
    return int(m.group(1)), int(m.group(2)), int(m.group(3))


class GameLimits(EngineTest):
    def test_ponder_search_runs_on_every_thread(self):
        # A clock that would keep a clocked search on one thread (27 ms hard
        # limit) does not bind a ponder search: every thread must work in it.
        # Counted from the threads' processor time, not from the speed.
        threads = 3
        e = self.engine()
        e.send("setoption name Threads value %d" % threads)
        e.send("position fen " + MIDDLEGAME)
        e.send("go ponder wtime 600 btime 600")
        e.expect_no_bestmove(150)
        before = thread_cpu_ticks(e.proc.pid)
        e.expect_no_bestmove(900)
        after = thread_cpu_ticks(e.proc.pid)
        worked = [t for t, n in after.items() if n > before.get(t, 0)]
        self.assertGreaterEqual(len(worked), threads, "threads with processor time: %s -> %s" % (before, after))
        # The ponderhit continuation answers on the clock of the go line.
        e.send("ponderhit")
        e.read_until("^bestmove", within_ms=2000)
        e.quit()

    def test_spent_budget_plays_the_move_of_a_complete_first_iteration(self):
        e = self.engine()
        e.send("setoption name Threads value 1")
        position = "position fen " + QUEENS
        search_lines(e, position, "go depth 4")  # the first search of a process also pays for its page faults
        reference = search_lines(e, position, "go depth 1 wtime 100000000 btime 100000000")
        cases = [
            ([], "go movetime 1"),
            ([], "go wtime 1 btime 1"),
            ([], "go wtime 0 btime 0"),
            (["setoption name Move Overhead value 5000"], "go wtime 1000 btime 1000"),
            ([], "go nodes 1"),
        ]
        for options, go in cases:
            with self.subTest(go=go, options=options):
                for line in options:
                    e.send(line)
                t0 = time.monotonic()
                lines = search_lines(e, position, go)
                wall_ms = (time.monotonic() - t0) * 1000
                e.send("setoption name Move Overhead value 0")
                # At least the complete one-ply search (the clock is read in
                # whole milliseconds, so a budget of 0 or 1 ms may also see a
                # part of the second iteration); if that is all, its move.
                depth, ms, nodes = final_report(lines)
                self.assertGreaterEqual(nodes, final_report(reference)[2], lines[-2:])
                if depth == 1:
                    self.assertEqual(lines[-1], reference[-1], lines[-2:])
                # A 1 ms clock still answers within a few ms (the engine's own
                # time; the wall time adds the pipe and the test's process).
                self.assertLessEqual(ms, 5 * SLOW, lines)
                self.assertLess(wall_ms, 500 * SLOW)
        e.quit()

    def test_node_limited_game_is_searched_as_a_clocked_game(self):
        # On one thread "go nodes N" must give exactly what a clocked search
        # with the same node count gives (its clock far from binding): the
        # same reports, node counts and moves, in a game with a repetition and
        # a second search that meets the first one's table entries; and no
        # currmove line for every root move.
        nodes = 100000 if SANITIZED else 300000
        game = "position startpos moves g1f3 g8f6 f3g1 f6g8 e2e4 e7e5 g1f3"
        runs = []
        for clock in ["", " wtime 100000000 btime 100000000"]:
            e = self.engine()
            e.send("setoption name Threads value 1")
            e.send("ucinewgame")
            out = []
            for position in [game, game + " b8c6 f1b5"]:
                e.send(position)
                e.send("go nodes %d%s" % (nodes, clock))
                out += e.read_until("^bestmove", within_ms=30000)
            e.quit()
            currmoves = [l for l in out if "currmove" in l]
            self.assertFalse(currmoves, "%d currmove lines with%r" % (len(currmoves), clock))
            # Times and speeds differ from run to run; everything else may not.
            runs.append([re.sub(r" (time|nps) \d+", "", l) for l in out if not l.startswith("info time")])
        self.assertEqual(runs[0], runs[1])

    def test_default_thread_count_is_the_processors_the_process_may_use(self):
        allowed = sorted(os.sched_getaffinity(0))
        for cpus in {1, min(2, len(allowed))}:
            with self.subTest(cpus=cpus):
                # A child inherits the affinity of the thread that starts it.
                mine = os.sched_getaffinity(0)
                os.sched_setaffinity(0, allowed[:cpus])
                try:
                    e = Engine()
                finally:
                    os.sched_setaffinity(0, mine)
                self.addCleanup(e.kill)
                e.send("uci")
                lines = e.read_until("^uciok$")
                self.assertIn("option name NumCPUs type spin min 1 max 64 default %d" % cpus, lines)
                self.assertIn("option name Threads type spin default %d min 1 max 64" % cpus, lines)
                e.quit()


if __name__ == "__main__":
    main()
