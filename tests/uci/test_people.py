"""Play and analysis for people, end to end: limited strength (UCI_LimitStrength,
UCI_Elo), win/draw/loss chances on the info lines (UCI_ShowWDL) with the tool
that fits their model, and the protocol log (Debug Log File)."""

import math
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import (  # noqa: E402
    INFO_PV, SLOW, EngineTest, OracleEngineTest, check_info_lines, main, parse_bestmove)

START = "position startpos"
KIWIPETE = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
MIDDLEGAME = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7"
BACK_RANK_MATE = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"  # d1d8 mates
MATE_IN_2 = "position fen k7/8/2K5/8/8/8/8/7R w - - 0 1"
MATED_IN_1 = "position fen k7/2K5/8/8/8/8/8/7R b - - 0 1"
TOP = 2250  # the announced maximum of UCI_Elo (README, "Limited strength")
LEVELS = (1350, 2000, TOP)
CLOCK = "go wtime 10000 btime 10000 winc 100 binc 100"
# Openings where several moves are about equally good.
OPENINGS = ("position startpos", "position startpos moves e2e4", "position startpos moves d2d4",
            "position startpos moves e2e4 c7c5", "position startpos moves d2d4 g8f6 c2c4",
            "position startpos moves g1f3", "position startpos moves c2c4", "position startpos moves e2e4 e7e6")
FORCED = "position fen 7k/8/8/8/8/8/6q1/K7 w - - 0 1"  # a1b1 is the only move
RECAPTURE = "position startpos moves e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4 c6d4"  # d1d4 takes the knight back
WDL_LINE = re.compile(r" score (cp -?\d+|mate -?\d+)( upperbound| lowerbound)? wdl (\d+) (\d+) (\d+) pv ")
TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "wdl_fit.py")


def limited(e, elo, *options):
    for line in ("setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value %d" % elo) + options:
        e.send(line)
    e.sync(5000)


def timed_search(e, position, go, within_ms=10000):
    e.send(position)
    start = time.monotonic()
    e.send(go)
    lines = e.read_until("^bestmove", within_ms)
    took = (time.monotonic() - start) * 1000
    best, ponder = parse_bestmove(lines[-1])
    return lines[:-1], best, ponder, took


class LimitStrength(OracleEngineTest):
    def test_every_level_moves_legally_and_in_time(self):
        # Under a clock and under movetime, on one thread and on eight with
        # MultiPV: a legal move, well inside the time, and (for the limited
        # levels) not an instant one.
        for elo in LEVELS:
            for threads, multipv in ((1, 1), (8, 3)):
                e = self.engine()
                limited(e, elo, "setoption name Threads value %d" % threads,
                        "setoption name MultiPV value %d" % multipv)
                for position in (MIDDLEGAME, KIWIPETE):
                    where = "level %d, %d threads, MultiPV %d, %s" % (elo, threads, multipv, position)
                    lines, best, ponder, took = timed_search(e, position, "go wtime 3000 btime 3000 winc 30 binc 30")
                    check_info_lines(self, lines)
                    self.assertBestmoveLegal(self.oracle, position, best, ponder)
                    self.assertLess(took, 1500 * SLOW, where)
                    lines, best, ponder, took = timed_search(e, position, "go movetime 300")
                    self.assertBestmoveLegal(self.oracle, position, best, ponder)
                    self.assertLess(took, 300 + 200 * SLOW, where)
                    self.assertGreater(took, 50, where)
                    # A node count alone has no clock to take a think time from.
                    lines, best, ponder, took = timed_search(e, position, "go nodes 30000")
                    self.assertBestmoveLegal(self.oracle, position, best, ponder)
                    self.assertLess(took, 1000 * SLOW, where)
                    shown = {int(m) for m in re.findall(r" multipv (\d+) ", "\n".join(lines))}
                    self.assertTrue(shown <= set(range(1, multipv + 1)), "%s: lines shown %s" % (where, shown))
                e.quit()

    def test_a_mate_in_one_is_taken_at_every_level(self):
        for elo in LEVELS:
            e = self.engine()
            limited(e, elo)
            for _ in range(3):
                _, best, _, _ = timed_search(e, BACK_RANK_MATE, "go wtime 4000 btime 4000")
                self.assertEqual(best, "d1d8", "level %d" % elo)
            e.quit()

    def test_stop_and_isready_during_the_think_time(self):
        e = self.engine()
        limited(e, 1350)
        e.send(START)
        e.send("go movetime 4000")
        time.sleep(0.3)
        sent = time.monotonic()
        e.send("isready")
        before = e.read_until("^readyok$", within_ms=500)[:-1]
        self.assertFalse([line for line in before if line.startswith("bestmove")])
        e.send("stop")
        lines = e.read_until("^bestmove", within_ms=500)
        self.assertLess(time.monotonic() - sent, 0.6 * SLOW)
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, START, best, ponder)
        e.quit()

    def test_the_limit_off_searches_as_before(self):
        def final_line(options):
            e = self.engine()
            for line in ("setoption name Threads value 1",) + options:
                e.send(line)
            lines, best, _ = e.search(MIDDLEGAME, "go depth 9", within_ms=20000)
            e.quit()
            final = [line for line in lines if INFO_PV.match(line)][-1]
            return re.sub(r" time \d+ | nps \d+ ", " ", final), best

        plain = final_line(())
        switched = final_line(("setoption name UCI_Elo value 1600", "setoption name UCI_LimitStrength value true",
                               "setoption name UCI_LimitStrength value false"))
        self.assertEqual(plain, switched)

    def test_a_ponder_search_keeps_the_level(self):
        # Pondering at 1350 stops at the level's budget (a few thousand nodes at
        # this clock, where a full search would reach millions) and holds its
        # result; after "ponderhit" the move waits a think time.
        for threads in (1, 8):
            e = self.engine()
            limited(e, 1350, "setoption name Threads value %d" % threads, "setoption name Ponder value true")
            for position in (MIDDLEGAME, KIWIPETE):
                e.send(position)
                e.send("go ponder " + CLOCK[3:])
                time.sleep(1.0)
                said = e.sync(1000)
                self.assertFalse([line for line in said if line.startswith("bestmove")], said)
                sent = time.monotonic()
                e.send("ponderhit")
                lines = e.read_until("^bestmove", within_ms=5000)
                took = (time.monotonic() - sent) * 1000
                best, ponder = parse_bestmove(lines[-1])
                self.assertBestmoveLegal(self.oracle, position, best, ponder)
                nodes = [int(m) for m in re.findall(r" nodes (\d+) ", "\n".join(said + lines))]
                where = "%d threads, %s: %s" % (threads, position, said[-3:] + lines[-3:])
                self.assertLess(max(nodes), 8000, where)
                self.assertGreater(took, 30, where)
                self.assertLess(took, 2500 * SLOW, where)
            e.quit()

    def test_the_last_line_is_the_move_played(self):
        # At every level, with one line shown and with two: the last info line
        # before bestmove starts with the move played.
        for elo in (1350, 1600, 2000, 2150, TOP):
            for multipv in (1, 2):
                e = self.engine()
                limited(e, elo, "setoption name MultiPV value %d" % multipv)
                for position in (START, MIDDLEGAME, KIWIPETE, "position startpos moves d2d4"):
                    lines, best, _, _ = timed_search(e, position, "go wtime 2000 btime 2000 winc 20 binc 20")
                    final = [line for line in lines if INFO_PV.match(line)][-1]
                    self.assertEqual(final.split(" pv ")[1].split()[0], best,
                                     "level %d, MultiPV %d, %s: %s" % (elo, multipv, position, final))
                e.quit()

    def test_the_top_level_varies_its_moves(self):
        # Two processes at the top level, under a clock, from the same openings:
        # they differ at least once. (Without the limit the search is
        # deterministic: test_the_limit_off_searches_as_before.)
        played = []
        for _ in range(2):
            e = self.engine()
            limited(e, TOP, "setoption name Threads value 1")
            played.append([timed_search(e, position, "go wtime 3000 btime 3000 winc 30 binc 30")[1]
                           for position in OPENINGS])
            e.quit()
        self.assertNotEqual(played[0], played[1], "the same moves twice: %s" % played[0])

    def test_the_pace_follows_the_position(self):
        # Under a clock at 1600: the only legal move and a plain recapture come
        # fast; the moves of an ordinary opening take longer on average; none
        # comes near the hard limit.
        e = self.engine()
        limited(e, 1600, "setoption name Threads value 1")
        fast = [timed_search(e, position, CLOCK)[3] for position in (FORCED, RECAPTURE) for _ in range(3)]
        slow = [timed_search(e, position, CLOCK)[3] for position in OPENINGS[:4]]
        e.quit()
        self.assertLess(max(fast), 120 * SLOW, fast)
        self.assertGreater(sum(slow) / len(slow), 2 * sum(fast) / len(fast), (fast, slow))
        self.assertLess(max(slow), 2000, slow)

    def test_the_range_and_clamping(self):
        # The announced range is the README's, and a value above it is clamped
        # with one info string.
        e = self.engine(skip_banner=False)
        e.send("uci")
        option = [line for line in e.read_until("^uciok$", within_ms=5000) if "name UCI_Elo " in line]
        self.assertEqual(option, ["option name UCI_Elo type spin default 1350 min 1350 max %d" % TOP])
        with open(os.path.join(os.path.dirname(TOOL), "..", "README.md")) as f:
            readme = f.read()
        self.assertTrue("| UCI_Elo | spin | 1350 | 1350..%d |" % TOP in readme, "the README's option table")
        # The calibration rows at 10 s + 0.1 s span the range.
        table = re.findall(r"^\| 10 s \+ 0\.1 s \| (\d{4}) \| \d+ \| \+\d+ -\d+ =\d+ \|", readme, re.M)
        self.assertEqual((int(table[0]), int(table[-1])), (1350, TOP), table)
        e.send("setoption name UCI_Elo value 3000")
        said = e.sync(2000)
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].startswith("info string ") and str(TOP) in said[0], said)
        e.send("setoption name UCI_Elo value 2000")
        self.assertEqual(e.sync(2000), [])
        e.quit()


class ShowWdl(OracleEngineTest):
    def test_info_grammar_with_and_without_wdl(self):
        e = self.engine()
        lines, _, _ = e.search(KIWIPETE, "go depth 7")
        check_info_lines(self, lines)
        self.assertFalse([line for line in lines if "wdl" in line])

        e.send("setoption name UCI_ShowWDL value true")
        e.send("setoption name MultiPV value 2")
        for position in (KIWIPETE, START):
            lines, _, _ = e.search(position, "go depth 7")
            check_info_lines(self, lines)
            scored = [line for line in lines if " score " in line]
            self.assertTrue(scored)
            for line in scored:
                m = WDL_LINE.search(line)
                self.assertTrue(m, line)
                self.assertEqual(sum(int(m.group(k)) for k in (3, 4, 5)), 1000, line)
        e.quit()

    def test_mates_are_certain(self):
        e = self.engine()
        e.send("setoption name UCI_ShowWDL value true")
        for position, score, wdl in ((MATE_IN_2, "mate 2", "1000 0 0"), (MATED_IN_1, "mate -1", "0 0 1000")):
            lines, _, _ = e.search(position, "go depth 6")
            final = [line for line in lines if " score " in line][-1]
            self.assertIn(" score %s wdl %s pv " % (score, wdl), final)
        e.quit()

    def test_the_tables_decide_where_they_answer(self):
        from test_syzygy import TABLES, require_syzygy  # noqa: E402
        require_syzygy()
        rook_ending = "position fen 8/8/4k3/8/8/3K4/r7/7R w - - 0 1"  # a draw the model gives some chances
        e = self.engine()
        e.send("setoption name UCI_ShowWDL value true")
        final = [line for line in e.search(rook_ending, "go depth 6")[0] if " score " in line][-1]
        self.assertNotIn(" wdl 0 1000 0 ", final)
        e.send("setoption name SyzygyPath value %s" % TABLES)
        e.sync(5000)
        final = [line for line in e.search(rook_ending, "go depth 6")[0] if " score " in line][-1]
        self.assertIn(" score cp 0 wdl 0 1000 0 pv ", final)
        e.quit()

    def test_the_fit_reproduces_the_constants_it_was_given(self):
        # A fixture of recorded positions whose outcomes follow the model with
        # known constants exactly (counts in proportion to the chances, the same
        # positions in training and in held-out games): the fit must return
        # those constants, and beat the constant-rate baseline on them.
        given = (90.0, 0.8, 40.0, 0.35)

        def chances(score, material):
            a, b = given[0] + given[1] * material, given[2] + given[3] * material
            w = 1 / (1 + math.exp((a - score) / b))
            l = 1 / (1 + math.exp((a + score) / b))
            return w, 1 - w - l, l

        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "fixture.txt")
            with open(path, "w") as f:
                for game in (1, 5):  # 5 is held out
                    for material in (10, 30, 50, 70):
                        for score in range(-600, 601, 50):
                            for outcome, p in zip((1, 0, -1), chances(score, material)):
                                count = round(100000 * p)
                                if count:
                                    f.write("%d %d %d %d %d\n" % (game, score, material, outcome, count))
            out = subprocess.run([sys.executable, TOOL, "fit", path], capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)
        m = re.search(r"constants: a0 (\S+) a1 (\S+) b0 (\S+) b1 (\S+)", out.stdout)
        self.assertTrue(m, out.stdout)
        fitted = [float(x) for x in m.groups()]
        for name, value, target, tolerance in zip(("a0", "a1", "b0", "b1"), fitted, given, (1.0, 0.02, 1.0, 0.02)):
            self.assertAlmostEqual(value, target, delta=tolerance, msg="%s\n%s" % (name, out.stdout))
        losses = re.search(r"model (\S+), constant rates (\S+)", out.stdout)
        self.assertLess(float(losses.group(1)), float(losses.group(2)), out.stdout)


class DebugLogFile(EngineTest):
    def setUp(self):
        super().setUp()
        self.tmp = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.tmp.name, "engine log.txt")  # a blank inside the path

    def tearDown(self):
        super().tearDown()
        self.tmp.cleanup()

    def log(self, pid=None):
        """The log's lines without the process id that starts each of them
        (all of them `pid`'s when it is given)."""
        with open(self.path) as f:
            lines = f.read().splitlines()
        for line in lines:
            self.assertRegex(line, r"^%s [<>]{2} " % (pid or r"\d+"))
        return [line.split(" ", 1)[1] for line in lines]

    def test_a_session_is_logged_in_both_directions_in_order(self):
        e = self.engine()
        e.send("setoption name Debug Log File value %s" % self.path)
        sent = ["uci", "isready", "setoption name Hash value 16", START + " moves e2e4", "go depth 5", "isready"]
        received = []
        for line in sent:
            e.send(line)
            if line in ("uci", "isready"):
                received += e.read_until("^(uciok|readyok)$", within_ms=5000)
            if line.startswith("go"):
                received += e.read_until("^bestmove", within_ms=10000)
        e.quit()
        expected = []
        for line in sent:
            expected.append(">> " + line)
            if line in ("uci", "isready") or line.startswith("go"):
                answer = received[:next(i for i, r in enumerate(received)
                                        if r in ("uciok", "readyok") or r.startswith("bestmove")) + 1]
                received = received[len(answer):]
                expected += ["<< " + r for r in answer]
        expected.append(">> quit")
        self.assertEqual(self.log(e.proc.pid), expected)

    def test_a_path_that_cannot_be_opened(self):
        e = self.engine()
        e.send("setoption name Debug Log File value %s" % os.path.join(self.tmp.name, "no such dir", "log"))
        said = e.sync(2000)
        self.assertEqual(len(said), 1, said)
        self.assertTrue(said[0].startswith("info string "), said)
        _, best, _ = e.search(START, "go depth 3")
        self.assertIsNotNone(best)
        e.quit()

    def test_switched_off_and_on(self):
        e = self.engine()
        e.send("setoption name Debug Log File value %s" % self.path)
        e.sync()
        e.send("setoption name Debug Log File value")
        e.search(START, "go depth 2")
        e.sync()
        e.send("setoption name Debug Log File value %s" % self.path)
        e.sync()
        e.send("setoption name Debug Log File value <empty>")
        e.sync()
        e.quit()
        self.assertEqual(self.log(), [">> isready", "<< readyok", ">> setoption name Debug Log File value",
                                      ">> isready", "<< readyok", ">> setoption name Debug Log File value <empty>"])


if __name__ == "__main__":
    main()
