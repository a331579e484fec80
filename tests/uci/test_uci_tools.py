"""What GUIs, match runners and testing frameworks send beyond the basic
protocol: go nodes / mate / searchmoves, MultiPV, and "ostrel bench"."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import (  # noqa: E402
    INFO_PV, SANITIZED, SLOW, EngineTest, OracleEngineTest, check_info_lines, engine_path, main, parse_bestmove)

START = "position startpos"
KIWIPETE = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
MATE_IN_3 = "position fen 1k6/8/8/2K5/8/8/8/7R w - - 0 1"
POLL_MOVES = 4096  # White moves between two polls of a search without a short clock

# (go line, the moves the bestmove must be one of or None, whether the search
# only ends on "stop")
GO_LINES = [
    ("go nodes 20000", None, False),
    ("go nodes 20000 depth 3", None, False),
    ("go depth 3 nodes", None, False),           # keyword without its number: ignored
    ("go nodes", None, True),                    # so this is a plain "go"
    ("go mate 2", None, True),                   # no mate here: runs as infinite
    ("go mate", None, True),
    ("go mate 1 depth 4", None, False),
    ("go infinite nodes 30000", None, False),    # a limit of its own ends it
    ("go ponder nodes 1000", None, True),        # no limit while pondering
    ("go depth 5 searchmoves a2a3", {"a2a3"}, False),
    ("go searchmoves h2h4 depth 2", {"h2h4"}, False),
    ("go searchmoves e2e5 e2e4 e2e4 d2d4 depth 4", {"e2e4", "d2d4"}, False),  # illegal and duplicate
    ("go searchmoves e2e5 a1a1 xyz depth 3", None, False),                    # none legal: all moves
    ("go depth 3 searchmoves", None, False),
    ("go wtime 1000 btime 1000 searchmoves g1f3 b1c3", {"g1f3", "b1c3"}, False),
    ("go nodes 5000 mate 3 searchmoves b1c3 movetime 2000", {"b1c3"}, False),
    ("go infinite searchmoves f2f3", {"f2f3"}, True),
    ("go frobnicate 7 depth 2", None, False),
]


class Tools(OracleEngineTest):
    def test_go_lines(self):
        e = self.engine()
        for go, allowed, needs_stop in GO_LINES:
            with self.subTest(go=go):
                e.send(START)
                e.send(go)
                if needs_stop:
                    e.expect_no_bestmove(150)
                    e.send("stop")
                lines = e.read_until("^bestmove", within_ms=10000)
                best, ponder = parse_bestmove(lines[-1])
                self.assertBestmoveLegal(self.oracle, START, best, ponder)
                if allowed:
                    self.assertIn(best, allowed)
                unknown = [line for line in lines if line.startswith("info string")]
                self.assertEqual(unknown, ["info string ignoring go token frobnicate",
                                           "info string ignoring go token 7"] if "frobnicate" in go else [])
                check_info_lines(self, [line for line in lines[:-1] if not line.startswith("info string")])
        e.send("isready")
        e.expect("readyok")
        e.quit()

    def test_nodes_limit_is_kept_and_repeatable(self):
        e = self.engine()
        e.send("setoption name MultiProcessing value false")
        for position, limit in [(START, 30000), (KIWIPETE, 100000)]:
            runs = []
            for _ in range(2):
                e.send("ucinewgame")
                lines, best, _ = e.search(position, "go nodes %d" % limit, within_ms=20000)
                final = [line for line in lines if INFO_PV.match(line)][-1]
                nodes = int(re.search(r" nodes (\d+) ", final).group(1))
                # At least the limit, and over it by less than one poll interval
                # (its White moves and the Black replies in between).
                self.assertGreaterEqual(nodes, limit, final)
                self.assertLess(nodes, limit + 4 * POLL_MOVES, final)
                runs.append((best, nodes))
            self.assertEqual(runs[0], runs[1], position)
        e.quit()

    def test_mate_in_3_is_found_and_ends_the_search(self):
        e = self.engine()
        lines, best, _ = e.search(MATE_IN_3, "go mate 3", within_ms=10000)
        final = [line for line in lines if INFO_PV.match(line)][-1]
        self.assertIn(" score mate 3 ", final)
        self.assertBestmoveLegal(self.oracle, MATE_IN_3, best, None)
        e.quit()

    def multipv_search(self, e, position, depth):
        lines, best, _ = e.search(position, "go depth %d" % depth, within_ms=30000)
        by_depth = {}
        for line in lines:
            m = re.match(r"^info depth (\d+) .* multipv (\d+) score (cp|mate) (-?\d+) .*pv (.*)$", line)
            if m:
                by_depth.setdefault(int(m.group(1)), []).append(
                    (int(m.group(2)), m.group(3), int(m.group(4)), m.group(5).split()))
        return by_depth, best

    def test_multipv_3_reports_three_lines_best_first(self):
        e = self.engine()
        e.send("setoption name MultiPV value 3")
        for position in [START, KIWIPETE]:
            by_depth, best = self.multipv_search(e, position, 7)
            self.assertEqual(sorted(by_depth), list(range(1, 8)), position)
            for depth, reported in by_depth.items():
                # The iteration's three lines, then (at the end) the final report.
                for lines in [reported[:3], reported[3:]] if depth == 7 else [reported]:
                    self.assertEqual([k for k, _, _, _ in lines], [1, 2, 3], (position, depth, reported))
                    firsts = [pv[0] for _, _, _, pv in lines]
                    self.assertEqual(len(set(firsts)), 3, (position, depth, firsts))
                    values = [v if kind == "cp" else (100000 - v if v > 0 else -100000 - v)
                              for _, kind, v, _ in lines]
                    self.assertEqual(values, sorted(values, reverse=True), (position, depth, lines))
                    for _, _, _, pv in lines:
                        played = []
                        for move in pv:
                            here = position + (" moves " + " ".join(played) if played else "")
                            self.assertLegal(self.oracle, here, move)
                            played.append(move)
            self.assertEqual(best, by_depth[7][0][3][0])
        e.quit()

    def test_multipv_1_is_the_ordinary_search(self):
        def output(options):
            e = self.engine()
            for option in ["setoption name MultiProcessing value false"] + options:
                e.send(option)
            lines, best, ponder = e.search(KIWIPETE, "go depth 8", within_ms=30000)
            e.quit()
            # Times, speeds and the once-a-second line depend on the machine.
            return [re.sub(r" (time|nps|cpuload) \d+", "", line) for line in lines
                    if not line.startswith("info time")] + [best, ponder]
        self.assertEqual(output(["setoption name MultiPV value 1"]), output([]))


class Bench(EngineTest):
    BENCH_LINE = re.compile(r"^[0-9]+ nodes [0-9]+ nps$")

    def run_bench(self, *args):
        run = subprocess.run([engine_path(), "bench", *args], capture_output=True, text=True,
                             timeout=120 * SLOW, stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stdout[-2000:] + run.stderr[-2000:])
        lines = run.stdout.strip().splitlines()
        self.assertRegex(lines[-1], self.BENCH_LINE)
        return lines

    def test_bench_is_repeatable(self):
        depth = "6" if SANITIZED else "9"
        first, second = self.run_bench(depth), self.run_bench(depth)
        self.assertEqual(first[-1].split()[0], second[-1].split()[0])
        self.assertEqual([line.split()[:2] for line in first[:-2]], [line.split()[:2] for line in second[:-2]])
        self.assertEqual(len(first), 32)  # 30 positions, the time, the total


if __name__ == "__main__":
    main()
