"""Searches end to end: go limits, reports, stop and ponderhit, commands that
arrive during a search, the end of input, and the bestmove hold."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import (  # noqa: E402
    INFO_PV, SLOW, OracleEngineTest, check_info_lines, engine_path, main, parse_bestmove)

START = "position startpos"
KIWIPETE = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
MATE_IN_2 = "position fen k7/8/2K5/8/8/8/8/7R w - - 0 1"
MATED_IN_1 = "position fen k7/2K5/8/8/8/8/8/7R b - - 0 1"
MATED = "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"
STALEMATE = "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
KING_AND_PAWN = "position fen 8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"


def pv_lines(lines):
    return [line for line in lines if INFO_PV.match(line)]


def depth_of(line):
    return int(re.match(r"^info depth (\d+)", line).group(1))


class Search(OracleEngineTest):
    def test_depth_limit_ends_after_that_iteration(self):
        e = self.engine()
        for position in [START, KIWIPETE, START + " moves e2e4 c7c5 g1f3"]:
            lines, best, ponder = e.search(position, "go depth 5", within_ms=20000)
            check_info_lines(self, lines)
            pvs = pv_lines(lines)
            self.assertTrue(pvs, "no info line")
            self.assertEqual(depth_of(pvs[-1]), 5, pvs[-1])
            self.assertTrue(all(depth_of(line) <= 5 for line in pvs))
            self.assertBestmoveLegal(self.oracle, position, best, ponder)
        e.quit()

    def test_infinite_answers_isready_and_stops_on_stop(self):
        e = self.engine()
        e.send(START)
        e.send("go infinite")
        time.sleep(0.3)
        sent = time.monotonic()
        e.send("isready")
        before = e.read_until("^readyok$", within_ms=300)[:-1]
        self.assertLess(time.monotonic() - sent, 0.3 * SLOW)
        self.assertFalse([line for line in before if line.startswith("bestmove")])
        e.send("stop")
        lines = e.read_until("^bestmove", within_ms=1000)
        check_info_lines(self, before + lines[:-1])
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, START, best, ponder)
        e.quit()

    def test_movetime_is_kept(self):
        e = self.engine()
        e.send(KIWIPETE)
        start = time.monotonic()
        e.send("go movetime 300")
        lines = e.read_until("^bestmove", within_ms=800)
        took = time.monotonic() - start
        self.assertGreater(took, 0.2)
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, KIWIPETE, best, ponder)
        e.quit()

    def test_first_search_after_resize_keeps_its_clock(self):
        # Every resize (Hash 256 and 128 alternately, each a fresh table) is
        # followed by isready and a timed go movetime 100 without ucinewgame:
        # the system's mapping and zeroing of the new table belongs to the
        # setoption, not to the search's clock (which overran it by 50 to 80
        # ms, now and then by 250, when the search met the fresh pages).
        e = self.engine()
        for mb in [256, 128, 256, 128]:
            e.send("setoption name Hash value %d" % mb)
            e.send(KIWIPETE)
            e.sync(within_ms=3000)
            start = time.monotonic()
            e.send("go movetime 100")
            lines = e.read_until("^bestmove", within_ms=2000)
            took_ms = (time.monotonic() - start) * 1000
            self.assertLess(took_ms, 100 + 45 * SLOW, "Hash %d: first search took %.0f ms" % (mb, took_ms))
            best, ponder = parse_bestmove(lines[-1])
            self.assertBestmoveLegal(self.oracle, KIWIPETE, best, ponder)
        e.quit()

    def test_clock_play(self):
        e = self.engine()
        cases = [
            # (position, go line, time in ms within which the bestmove must come:
            # the hard limit for the side to move plus room for the pipe)
            (START, "go wtime 10000 btime 10000 winc 100 binc 100", 3167 + 500),
            (START + " moves e2e4", "go wtime 10000 btime 2000 winc 0 binc 0", 180 + 500),
            (KIWIPETE, "go wtime 5000 btime 5000 movestogo 5", 2000 + 500),
            (START + " moves d2d4", "go btime 1000 wtime 60000 binc 50 movestogo 1", 900 + 500),
            # Almost no time left: the engine must answer inside the clock it has
            # (8 ms; 19 ms with one move to go), bar the pipe's latency.
            (START, "go wtime 8 btime 1306 movestogo 2", 8 + 30),
            (START + " moves e2e4", "go wtime 1561 btime 19 movestogo 1", 19 + 30),
        ]
        for position, go, bound_ms in cases:
            e.send(position)
            e.sync()
            start = time.monotonic()
            e.send(go)
            lines = e.read_until("^bestmove", within_ms=bound_ms + 1000)
            took = (time.monotonic() - start) * 1000
            self.assertLess(took, bound_ms * SLOW, go)
            check_info_lines(self, lines[:-1])
            self.assertBestmoveLegal(self.oracle, position, *parse_bestmove(lines[-1]))
        e.quit()

    def ponder_game(self, mode):
        e = self.engine()
        e.send("setoption name Ponder value true")
        e.send("setoption name Move on Ponderhit value " + mode)
        position = START + " moves e2e4 e7e5"
        e.send(position)
        # 3 s on the clock: the hard limit (0.5 s) passes while pondering.
        e.send("go ponder wtime 3000 btime 3000")
        e.expect_no_bestmove(900)  # the limits do not apply while pondering
        e.send("isready")
        self.assertFalse([line for line in e.read_until("^readyok$") if line.startswith("bestmove")])
        sent = time.monotonic()
        e.send("ponderhit")
        lines = e.read_until("^bestmove", within_ms=1500)
        return e, position, lines, time.monotonic() - sent

    def test_ponderhit_always_stops_at_once(self):
        e, position, lines, took = self.ponder_game("Always")
        self.assertLess(took, 0.3 * SLOW)
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, position, best, ponder)
        e.quit()

    def test_ponderhit_sometimes_keeps_the_clock_from_go(self):
        e, position, lines, took = self.ponder_game("Sometimes")
        self.assertLess(took, 0.4 * SLOW)  # the hard limit had passed already
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, position, best, ponder)
        e.quit()

    def test_ponderhit_never_restarts_the_clock(self):
        e, position, lines, took = self.ponder_game("Never")
        self.assertLess(took, 1.0 * SLOW)  # the hard limit counts again from ponderhit
        best, ponder = parse_bestmove(lines[-1])
        self.assertBestmoveLegal(self.oracle, position, best, ponder)
        e.quit()

    def test_ponder_ends_on_stop(self):
        e = self.engine()
        e.send("setoption name Ponder value true")
        e.send(START)
        e.send("go ponder wtime 1000 btime 1000")
        e.expect_no_bestmove(400)
        e.send("stop")
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, START, best, ponder)
        e.quit()

    def test_setoption_during_search_ends_it_and_applies_after(self):
        e = self.engine()
        e.send("setoption name NumCPUs value 2")
        e.send(START)
        e.send("go infinite")
        time.sleep(0.2)
        e.send("setoption name NumCPUs value 5")
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, START, best, ponder)
        e.send("uci")
        lines = e.read_until("^uciok$")
        self.assertTrue([line for line in lines if line.startswith("option name Threads type spin default 5 ")], lines)
        # "ucinewgame" during a search ends it the same way, and the reset follows.
        position = START + " moves e2e4"
        e.send(position)
        e.send("go infinite")
        time.sleep(0.2)
        e.send("ucinewgame")
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, position, best, ponder)
        e.send("go depth 1")  # from the initial position again: a White move
        best, _ = parse_bestmove(e.read_until("^bestmove", within_ms=2000)[-1])
        self.assertIn(best[1], "12", best)
        e.quit()

    def test_position_and_go_during_search_run_after_it(self):
        e = self.engine()
        e.send(START)
        e.send("go infinite")
        time.sleep(0.2)
        after = START + " moves e2e4"
        e.send(after)
        # The running search ends as by stop and reports on the start position.
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, START, best, ponder)
        # The position line ran afterwards: Black is to move.
        e.send("go depth 4")
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=5000)[-1])
        self.assertBestmoveLegal(self.oracle, after, best, ponder)

        # A go line during a search: the search ends, then the new one runs.
        e.send("go infinite")
        time.sleep(0.2)
        e.send("go depth 3")
        first = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, after, *first)
        lines = e.read_until("^bestmove", within_ms=5000)
        self.assertEqual(depth_of(pv_lines(lines)[-1]), 3)
        self.assertBestmoveLegal(self.oracle, after, *parse_bestmove(lines[-1]))
        e.quit()

    def test_piped_commands_finish_the_search_then_exit(self):
        out = subprocess.run([engine_path()], input=b"position startpos\ngo depth 8\n", stdout=subprocess.PIPE,
                             timeout=60 * SLOW)
        self.assertEqual(out.returncode, 0)
        lines = out.stdout.decode().splitlines()
        self.assertTrue(lines[-1].startswith("bestmove"), lines[-3:])
        self.assertEqual(depth_of(pv_lines(lines)[-1]), 8)
        self.assertBestmoveLegal(self.oracle, START, *parse_bestmove(lines[-1]))

    def test_end_of_input_ends_an_infinite_search(self):
        for go in ["go infinite", "go", "go ponder"]:
            e = self.engine()
            e.send("setoption name Ponder value true")
            e.send(START)
            e.send(go)
            time.sleep(0.2)
            e.close_stdin()
            lines = e.read_until("^bestmove", within_ms=1000)
            self.assertBestmoveLegal(self.oracle, START, *parse_bestmove(lines[-1]))
            e.expect_exit(0, within_ms=1000)

    def test_quit_during_search(self):
        e = self.engine()
        e.send(START)
        e.send("go infinite")
        time.sleep(0.2)
        e.quit(within_ms=500)

    def test_no_legal_move_prints_bestmove_0000(self):
        e = self.engine()
        for position in [MATED, STALEMATE]:
            lines, best, ponder = e.search(position, "go depth 3")
            self.assertTrue(pv_lines(lines) and " pv" not in pv_lines(lines)[-1], lines)
            self.assertEqual((best, e.log[-1]), (None, "bestmove 0000"))
            # In "go infinite" the answer waits for stop.
            e.send(position)
            e.send("go infinite")
            e.expect_no_bestmove(500)
            e.send("stop")
            e.read_until("^bestmove 0000$", within_ms=1000)
        e.quit()

    def test_mate_scores(self):
        e = self.engine()
        lines, best, ponder = e.search(MATE_IN_2, "go depth 8")
        self.assertIn("score mate 2 ", pv_lines(lines)[-1])
        self.assertIn(best, {"c6b6", "c6c7"})  # both mate in 2
        lines, best, ponder = e.search(MATED_IN_1, "go depth 8")
        self.assertIn("score mate -1 ", pv_lines(lines)[-1])
        self.assertEqual((best, ponder), ("a8a7", "h1a1"))
        e.quit()

    def test_infinite_with_few_pieces_waits_for_stop(self):
        e = self.engine()
        e.send(KING_AND_PAWN)
        e.send("go infinite")
        check_info_lines(self, e.expect_no_bestmove(1500))
        e.send("isready")
        e.read_until("^readyok$")
        e.send("stop")
        best, ponder = parse_bestmove(e.read_until("^bestmove", within_ms=1000)[-1])
        self.assertBestmoveLegal(self.oracle, KING_AND_PAWN, best, ponder)
        e.quit()

    def test_info_line_formats(self):
        e = self.engine()
        lines, best, ponder = e.search(KIWIPETE, "go depth 7", within_ms=30000)
        check_info_lines(self, lines)
        final = pv_lines(lines)[-1]
        # The final line carries an exact score: two blanks before "pv".
        self.assertRegex(final, r" score (cp|mate) -?\d+  pv ")
        pv = final.split(" pv ")[1].split()
        self.assertEqual(pv[0], best)
        if len(pv) > 1:
            self.assertEqual(pv[1], ponder)
        # The variation is a legal line.
        played = []
        for move in pv:
            here = KIWIPETE + (" moves " + " ".join(played) if played else "")
            self.assertLegal(self.oracle, here, move)
            played.append(move)
        e.quit()

    def test_same_commands_give_the_same_search(self):
        e = self.engine()
        e.send("setoption name MultiProcessing value false")
        runs = []
        for _ in range(2):
            e.send("ucinewgame")
            lines, best, ponder = e.search(START + " moves e2e4 e7e5 g1f3", "go depth 7", within_ms=30000)
            pvs = [re.sub(r" (time|nps) \d+", "", line) for line in pv_lines(lines)]
            runs.append((pvs, best, ponder))
        self.assertEqual(runs[0], runs[1])
        e.quit()


if __name__ == "__main__":
    main()
