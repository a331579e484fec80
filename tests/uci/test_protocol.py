"""The command loop without searches: banner, "uci", "isready", quiet lines,
options, fatal errors and the end of input."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import BANNER, SLOW, Engine, EngineTest, engine_path, main, parse_bestmove  # noqa: E402

UCI_ANSWER = [
    "id name ostrel 2.4r1_x64",
    "id author the ostrel developers",
    "id build C++20 bitboard alpha-beta searcher",
    "id protocol UCI",
    "option name Hash type spin default 128 min 4 max 16384",
    "option name Pawn Hash type spin min 1 max 1024 default 2",
    "option name MultiProcessing type check default true",
    None,  # NumCPUs: the default is the processor count, at most 8
    None,  # Threads: the same setting under its standard name
    "option name Ponder type check default false",
    "option name Move on Ponderhit type combo var Never var Sometimes var Always default Sometimes",
    "option name Move Overhead type spin default 0 min 0 max 5000",
    "option name MultiPV type spin default 1 min 1 max 64",
    "option name Clear Hash type button",
    "option name UCI_AnalyseMode type check default false",
    "option name UCI_Chess960 type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 1350 min 1350 max 2250",
    "option name UCI_ShowWDL type check default false",
    "option name Debug Log File type string default <empty>",
    "uciok",
]


SYZYGY_OPTIONS = [
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
]


class Protocol(EngineTest):
    def test_banner_comes_before_any_command(self):
        e = self.engine(skip_banner=False)
        for line in BANNER:
            e.expect(line, within_ms=2000)
        e.expect_silence(200)
        e.quit()

    def test_uci_prints_ids_and_options_in_order(self):
        e = self.engine()
        e.send("uci")
        cpus = min(len(os.sched_getaffinity(0)), 8)  # the processors this process may run on
        thread_lines = iter(["option name NumCPUs type spin min 1 max 64 default %d" % cpus,
                             "option name Threads type spin default %d min 1 max 64" % cpus])
        for line in UCI_ANSWER[:-1]:
            e.expect(line or next(thread_lines))
        # Builds with the tablebase library announce its four options last.
        line = e.next_line(1000)
        if line.startswith("option name Syzygy"):
            for line in SYZYGY_OPTIONS[1:] + ["uciok"]:
                e.expect(line)
        else:
            self.assertEqual(line, "uciok")
        # Both defaults show the current value, which either name sets.
        for name, value in (("NumCPUs", 3), ("Threads", 5)):
            e.send("setoption name %s value %d" % (name, value))
            e.send("uci")
            lines = e.read_until("^uciok$")
            self.assertIn("option name NumCPUs type spin min 1 max 64 default %d" % value, lines)
            self.assertIn("option name Threads type spin default %d min 1 max 64" % value, lines)
        e.quit()

    def test_isready_and_quit(self):
        e = self.engine()
        e.send("isready")
        e.expect("readyok", within_ms=500)
        e.quit(within_ms=1000)

    def test_quiet_lines_print_nothing_and_change_nothing(self):
        e = self.engine()
        # (Lines that are no command, or bad setoption lines, get an info
        # string each: test_commands.py.)
        for line in ["", " ", "stop", "ponderhit", "debug on", "\t"]:
            e.send(line)
        e.send("isready")
        e.expect("readyok")  # nothing before it
        e.send("uci")
        self.assertIn("option name Hash type spin default 128 min 4 max 16384", e.read_until("^uciok$"))
        e.quit()

    def test_crlf_line_ends_are_accepted(self):
        e = self.engine()
        e.send_raw(b"isready\r\n")
        e.expect("readyok")
        e.quit()

    def test_end_of_input_without_search_exits_zero(self):
        e = self.engine()
        e.send("isready")
        e.expect("readyok")
        e.close_stdin()
        e.expect_exit(0, within_ms=1000)

    def test_end_of_input_at_once(self):
        e = self.engine(skip_banner=False)
        e.close_stdin()
        e.expect_exit(0, within_ms=1000)
        self.assertEqual(e.remaining_output(), BANNER)

    def test_command_words_with_any_spacing(self):
        # Each style spaces the words of every command its own way.
        styles = {
            "leading": lambda words: " " + " ".join(words),
            "trailing": lambda words: " ".join(words) + " ",
            "doubled": lambda words: "  ".join(words),
            "tabs": lambda words: "\t" + "\t".join(words) + "\t",
            "mixed": lambda words: " \t ".join(words) + "\t \r",
        }
        for style, spaced in styles.items():
            with self.subTest(style=style):
                e = self.engine()
                e.send(spaced(["uci"]))
                e.read_until("^uciok$")
                e.send(spaced(["isready"]))
                e.expect("readyok")
                e.send(spaced(["setoption", "name", "NumCPUs", "value", "3"]))
                e.send(spaced(["setoption", "name", "Move", "on", "Ponderhit", "value", "Always"]))
                e.send(spaced(["ucinewgame"]))
                e.send("uci")
                self.assertIn("option name NumCPUs type spin min 1 max 64 default 3", e.read_until("^uciok$"))
                # Black to move after the position line: the bestmove is Black's.
                e.send(spaced(["position", "startpos", "moves", "e2e4"]))
                e.send(spaced(["go", "depth", "2"]))
                best, _ = parse_bestmove(e.read_until("^bestmove", within_ms=5000)[-1])
                self.assertIn(best[1], "78", best)
                e.send(spaced(["go", "infinite"]))
                e.expect_no_bestmove(100)
                e.send(spaced(["stop"]))
                e.read_until("^bestmove", within_ms=2000)
                e.send(spaced(["go", "ponder", "wtime", "5000", "btime", "5000"]))
                e.expect_no_bestmove(100)
                e.send(spaced(["ponderhit"]))  # Always: ends the search
                e.read_until("^bestmove", within_ms=2000)
                e.send(spaced(["quit"]))
                e.expect_exit(0)

    def test_go_lines_never_end_the_process(self):
        # Unknown tokens are skipped with one info string each; "ponder" works
        # without the Ponder option.
        e = self.engine()
        e.send("position startpos")
        e.send("go depht 3 depth 2")
        lines = e.read_until("^bestmove", within_ms=5000)
        self.assertEqual(lines[0], "info string ignoring go token depht")
        self.assertEqual(lines[1], "info string ignoring go token 3")
        self.assertFalse(any(line.startswith("info string") for line in lines[2:]), lines)
        self.assertTrue(any(line.startswith("info depth 2 ") for line in lines), lines)
        e.send("go ponder wtime 1000 btime 1000")
        e.expect_no_bestmove(200)
        e.send("stop")
        e.read_until("^bestmove", within_ms=2000)
        e.quit()

    def test_fatal_message_is_a_complete_line(self):
        run = subprocess.run([engine_path()], input=b"position startpos moves e2e5\n", capture_output=True,
                             timeout=10 * SLOW)
        self.assertEqual(run.returncode, 1)
        self.assertTrue(run.stdout.endswith(b"*** ERRORE ***\nmoves? e2e5\n"), run.stdout[-100:])

    def test_unknown_option_names_are_reported(self):
        e = self.engine()
        e.send("setoption name Contempt value 2")
        e.send("setoption name hash value 16")  # any case: the table is resized, silently
        e.send("setoption name UCI_AnalyseMode value true")
        self.assertEqual(e.sync(), ["info string ignoring unknown option Contempt"])
        e.quit()

    def test_bad_positions_are_fatal(self):
        for line, first in [("position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "*** FEN ERR ***"),
                            ("position startpos moves e2e5", "*** ERRORE ***")]:
            e = self.engine()
            e.send(line)
            e.expect(first)
            e.expect_exit(1)

    def test_options_are_accepted(self):
        e = self.engine()
        for line in ["setoption name Hash value 16", "setoption name Pawn Hash value 4",
                     "setoption name MultiProcessing value false", "setoption name NumCPUs value 1",
                     "setoption name Ponder value true", "setoption name Move on Ponderhit value Always",
                     "setoption name Move Overhead value 50", "setoption name MultiPV value 3",
                     "setoption name Clear Hash", "setoption name UCI_AnalyseMode value false",
                     "ucinewgame", "position startpos moves e2e4 e7e5"]:
            e.send(line)
        self.assertEqual(e.sync(), [])
        e.quit()


if __name__ == "__main__":
    main()
