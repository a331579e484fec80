"""The command rules a newcomer and a GUI meet first: a command is its first
word exactly, a setoption during a search is applied after it, every bad option
input is answered, an over-long line is dropped whole, no NULL is printed, a
closed output ends the engine cleanly, and the option table of the README is
the one the engine announces."""

import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import BESTMOVE, SLOW, EngineTest, data_path, engine_path, main  # noqa: E402

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")

# Lines whose first word only looks like a command: each is answered with one
# info string and changes nothing (no search starts, MultiPV stays 1).
NEAR_MISSES = ["goodbye", "gox", "go_depth 3", "positionx startpos moves e2e4", "setoptionX name MultiPV value 3",
               "isreadyx", "quitx", "stopx", "ucix", "UCI", "ucinewgamex"]

# Bad option inputs: the line, the info string it gets (None: silently set),
# then the option's value afterwards as "setoption name X value" reports it.
# Each case starts in a fresh engine with Threads 2. {max} is the thread maximum.
BAD_VALUES = [
    ("setoption name Threads value abc", "Threads: abc is not a number, kept 2", "Threads", "2"),
    ("setoption name Threads value 0", "Threads: 0 is outside 1..{max}, set to 1", "Threads", "1"),
    ("setoption name Threads value -3", "Threads: -3 is outside 1..{max}, set to 1", "NumCPUs", "1"),
    ("setoption name Threads value 100000", "Threads: 100000 is outside 1..{max}, set to {max}", "Threads", "{max}"),
    ("setoption name Hash value 2", "Hash: 2 is outside 4..16384, set to 4", "Hash", "4"),
    ("setoption name MultiPV value 99", "MultiPV: 99 is outside 1..64, set to 64", "MultiPV", "64"),
    ("setoption name MultiPV value 3.5", "MultiPV: 3.5 is not a number, kept 1", "MultiPV", "1"),
    ("setoption name UCI_ShowWDL value TRUE", None, "UCI_ShowWDL", "true"),
    ("setoption name Ponder value maybe", "Ponder: maybe is not true or false, kept false", "Ponder", "false"),
    ("setoption name Move on Ponderhit value always", None, "Move on Ponderhit", "Always"),
    ("setoption name Move on Ponderhit value often",
     "Move on Ponderhit: often is not Never, Sometimes or Always, kept Sometimes", "Move on Ponderhit", "Sometimes"),
    ("setoption name MultiPV", "MultiPV needs a value, kept 1", "MultiPV", "1"),
    ("setoption name MultiPV value", "MultiPV needs a value, kept 1", "MultiPV", "1"),
    ("setoption name Foo", "ignoring unknown option Foo", "MultiPV", "1"),
    ("setoption name Foo value", "ignoring unknown option Foo", "MultiPV", "1"),
    ("setoption name Foo value 3", "ignoring unknown option Foo", "MultiPV", "1"),
    ("setoption", "setoption needs a name: setoption name <option> value <value>", "MultiPV", "1"),
]

# Positions and go lines whose output once held NULL: no legal move, a mate in
# one (a one-move PV), depth 1, a search stopped at once, a tablebase root.
STALEMATE = "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
NO_NULL = [
    (STALEMATE, "go depth 3", None),
    ("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go depth 4", None),
    ("position startpos", "go depth 1", None),
    ("position startpos", "go infinite", "stop"),
    ("position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 6", None),
]


def kept_value(e, name):
    """The option's value now, as the answer to a setoption without a value shows it."""
    e.send("setoption name %s value" % name)
    line = e.sync()[-1]
    m = re.match(r"^info string .* needs a value, kept (.*)$", line)
    if not m:
        raise AssertionError("no value reported for %s: %r" % (name, line))
    return m.group(1)


def uci_options(e):
    """The option lines of the "uci" answer as (name, type, fields) in order."""
    e.send("uci")
    options = []
    for line in e.read_until("^uciok$")[:-1]:
        m = re.match(r"^option name (.+?) type (\w+)(.*)$", line)
        if m:
            options.append((m.group(1), m.group(2), m.group(3).strip()))
    return options


def thread_maximum(e):
    for name, _, fields in uci_options(e):
        if name == "Threads":
            return int(re.search(r"max (\d+)", fields).group(1))
    raise AssertionError("no Threads option")


class Commands(EngineTest):
    def test_near_miss_command_words_are_unknown_commands(self):
        e = self.engine()
        for line in NEAR_MISSES:
            with self.subTest(line=line):
                e.send(line)
                self.assertEqual(e.sync(), ["info string unknown command %s" % line.split()[0]])
        e.expect_no_bestmove(100)
        self.assertEqual(kept_value(e, "MultiPV"), "1")
        # A command with words it does not take still runs; empty lines are quiet.
        e.send("isready now")
        e.expect("readyok")
        for line in ("", " \t", "debug off", "register later"):
            e.send(line)
            self.assertEqual(e.sync(), [], line)
        e.quit()

    def test_setoption_during_a_search_applies_after_it(self):
        log = tempfile.NamedTemporaryFile(prefix="ostrel-log-", delete=False)
        log.close()
        self.addCleanup(os.unlink, log.name)
        e = self.engine()
        e.send("setoption name Debug Log File value %s" % log.name)
        for option, value, shown in (("MultiPV", "3", "3"), ("Move on Ponderhit", "Never", "Never"),
                                     ("Debug Log File", "<empty>", None)):
            with self.subTest(option=option):
                e.send("position startpos")
                e.send("go infinite")
                e.expect_no_bestmove(100)
                e.send("setoption name %s value %s" % (option, value))
                e.read_until("^bestmove", within_ms=2000)
                if shown:
                    self.assertEqual(kept_value(e, option), shown)
        # The log stopped with the deferred line: nothing after it is logged.
        e.send("isready")
        e.expect("readyok")
        with open(log.name) as f:
            text = f.read()
        self.assertIn("setoption name Debug Log File value <empty>", text)
        self.assertNotIn(">> isready", text.split("Debug Log File value <empty>")[-1])
        e.quit()

    def test_every_bad_option_input_is_answered(self):
        maximum = str(thread_maximum(self.engine()))
        for line, answer, option, value in BAD_VALUES:
            with self.subTest(line=line):
                e = self.engine()
                e.send("setoption name Threads value 2")
                e.send(line)
                expected = ["info string " + answer.format(max=maximum)] if answer else []
                self.assertEqual(e.sync(), expected)
                self.assertEqual(kept_value(e, option), value.format(max=maximum))
                e.quit()

    def test_over_long_lines_are_dropped_whole(self):
        e = self.engine()
        # Within the limit: the line runs ("isready" and blanks).
        for length in (65534, 65535):
            e.send("isready" + " " * (length - 7))
            e.expect("readyok", within_ms=2000)
        # Beyond it: dropped with one line, even when its tail is "quit".
        for length in (65536, 65537, 70000, 200000):
            with self.subTest(length=length):
                e.send("x" * (length - 4) + "quit")
                self.assertEqual(e.sync(within_ms=3000), [
                    "info string dropping a command line of %d characters; at most 65535 are taken" % length])
        e.quit()

    def test_no_null_in_any_output(self):
        e = self.engine()
        tables = os.path.abspath(data_path("syzygy"))
        e.send("setoption name SyzygyPath value %s" % tables)  # an unknown option without the library
        e.sync(within_ms=5000)
        for position, go, then in NO_NULL:
            with self.subTest(position=position, go=go):
                e.send(position)
                e.send(go)
                if then:
                    e.send(then)
                lines = e.read_until("^bestmove", within_ms=10000)
                self.assertFalse([line for line in lines if "NULL" in line], lines)
                self.assertRegex(lines[-1], BESTMOVE)
                if position == STALEMATE:
                    self.assertEqual(lines[-1], "bestmove 0000")
                    self.assertFalse([line for line in lines if " pv" in line], lines)
        e.quit()

    def test_closed_output_ends_the_engine_cleanly(self):
        # As a GUI that closes the pipe around "stop": the next line the engine
        # writes (an info line or the bestmove) meets a closed output, and the
        # engine exits with 0 and a complete log.
        log = tempfile.NamedTemporaryFile(prefix="ostrel-log-", delete=False)
        log.close()
        self.addCleanup(os.unlink, log.name)
        proc = subprocess.Popen([engine_path()], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        proc.stdin.write(("setoption name Debug Log File value %s\nposition startpos\ngo infinite\n"
                          % log.name).encode())
        proc.stdin.flush()
        time.sleep(0.3)
        proc.stdout.close()
        try:
            proc.stdin.write(b"stop\n")
            proc.stdin.flush()
        except BrokenPipeError:
            pass  # it met the closed output with an info line first
        try:
            rc = proc.wait(timeout=5 * SLOW)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertEqual(rc, 0)
        with open(log.name) as f:
            lines = f.read().splitlines()
        # Every line carries the process id.
        pid = str(proc.pid)
        self.assertTrue(lines and all(line.split(" ", 1)[0] == pid for line in lines), lines[:3])
        marked = [line.split(" ", 1)[1] for line in lines]
        self.assertEqual(marked[-1], "<< (output closed)")
        self.assertTrue(marked[-2].startswith("<< info ") or BESTMOVE.match(marked[-2][3:]), marked[-3:])
        # What the engine wrote after "stop" (if it lived to read it) is all logged.
        if ">> stop" in marked:
            after = marked[marked.index(">> stop") + 1:-1]
            self.assertTrue(after and all(line.startswith("<< ") for line in after), after)

    def test_readme_option_table_is_the_uci_answer(self):
        with open(README) as f:
            text = f.read()
        # The option table: the rows under the header "| option | type | ...",
        # up to the first line that is not a row.
        rows = []
        in_table = False
        for line in text.splitlines():
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if line.startswith("| option | type |"):
                in_table = True
            elif in_table and not line.startswith("|"):
                break
            elif in_table and len(cells) == 5 and not cells[0].startswith("---"):
                rows.append(cells)
        self.assertTrue(rows, "no option table in the README")
        e = self.engine()
        announced = uci_options(e)
        # Builds without the tablebase library announce no Syzygy option.
        if not any(name.startswith("Syzygy") for name, _, _ in announced):
            rows = [r for r in rows if not r[0].startswith("Syzygy")]
        self.assertEqual([r[0] for r in rows], [name for name, _, _ in announced])
        cpus = None
        for (name, kind, fields), (_, readme_kind, default, domain, _) in zip(announced, rows):
            with self.subTest(option=name):
                self.assertEqual(kind, readme_kind)
                words = dict(re.findall(r"(default|min|max) (\S+)", fields))
                if kind == "spin":
                    self.assertEqual(domain, "%s..%s" % (words["min"], words["max"]))
                if kind == "combo":
                    self.assertEqual(domain, ", ".join(re.findall(r"var (\S+)", fields)))
                if kind in ("button",):
                    self.assertEqual((default, domain), ("", ""))
                    continue
                if default == "processors":
                    # The thread count: the processors this process may run on, at most eight.
                    cpus = min(len(os.sched_getaffinity(0)), int(words["max"]), 8)
                    self.assertEqual(words["default"], str(cpus))
                    continue
                self.assertEqual(default.strip("`"), words["default"])
                # The engine starts with the default it announces.
                if kind != "string":
                    self.assertEqual(kept_value(e, name), words["default"])
        self.assertIsNotNone(cpus)
        e.quit()


if __name__ == "__main__":
    main()
