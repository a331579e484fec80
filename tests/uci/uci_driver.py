"""A small driver for end-to-end UCI tests of ostrel (Python 3, standard library only).

    from uci_driver import Engine, EngineTest, main

    class Basics(EngineTest):
        def test_isready(self):
            e = self.engine()                 # starts $OSTREL_ENGINE, skips the banner
            e.send("isready")
            e.expect("readyok", within_ms=500)
            e.quit()                          # sends quit, expects exit code 0

    if __name__ == "__main__":
        main()

Every wait takes a time-out in milliseconds; under the sanitizer build
(OSTREL_SANITIZE=1) time-outs are multiplied by SLOW so that the same tests
stay meaningful. A failure raises AssertionError with the tail of the output.
"""

import os
import queue
import re
import shutil
import subprocess
import threading
import time
import unittest

SANITIZED = os.environ.get("OSTREL_SANITIZE", "0") == "1"
SLOW = 5 if SANITIZED else 1
# The last banner line names the build's target; ctest passes the build's own
# line (the default build is tuned for the building machine: "native build").
BANNER = ["ostrel 2.4r1_x64", "compiled with PREFETCH", "multicore mode compiled",
          os.environ.get("OSTREL_BUILD_LINE", "native build")]

INFO_PV = re.compile(
    r"^info depth \d+ seldepth \d+ time \d+ nodes \d+ nps \d+ (tbhits \d+ )?(hashfull \d+ )?(multipv \d+ )?"
    r"score (cp -?\d+|mate -?\d+)(( (upperbound|lowerbound|)( ?wdl \d+ \d+ \d+)? pv [a-h][1-8][a-h][1-8][nbrq]?( [a-h][1-8][a-h][1-8][nbrq]?)*)|( (upperbound|lowerbound))?( wdl \d+ \d+ \d+)?)$"
)
INFO_TIME = re.compile(r"^info time \d+ nodes \d+ nps \d+ (tbhits \d+ )?hashfull \d+ cpuload \d+$")
INFO_DEPTH = re.compile(r"^info depth \d+$")
INFO_CURRMOVE = re.compile(r"^info currmove [a-h][1-8][a-h][1-8][nbrq]? currmovenumber \d+$")
# The note of a search that starts more threads than the machine lets it run.
INFO_THREADS = re.compile(r"^info string \d+ search threads on \d+ processors?: the threads take turns$")
# "bestmove 0000" when there is no legal move; the ponder part only with a ponder move.
BESTMOVE = re.compile(r"^bestmove (0000|([a-h][1-8][a-h][1-8][nbrq]?)( ponder ([a-h][1-8][a-h][1-8][nbrq]?))?)$")


def engine_path():
    path = os.environ.get("OSTREL_ENGINE")
    if not path:
        raise unittest.SkipTest("OSTREL_ENGINE is not set")
    return path


def require(available, missing, remedy):
    """Returns `available` when it is true. Otherwise the calling test is
    skipped with `missing` and the `remedy`, or fails when the environment
    variable CI is set (to anything non-empty): a CI run must not pass by
    skipping its checks. For every oracle and every part the engine may be
    built without."""
    if available:
        return available
    if os.environ.get("CI"):
        raise AssertionError("%s (%s); CI requires it" % (missing, remedy))
    raise unittest.SkipTest("%s; %s" % (missing, remedy))


def oracle_path(name):
    """Path of an oracle program on PATH or in /usr/games, or None. The
    environment variable OSTREL_ORACLE_PATH, when set, replaces both (the
    tests of these rules hide the oracles that way)."""
    search = os.environ.get("OSTREL_ORACLE_PATH")
    if search is None:
        search = os.environ.get("PATH", "") + os.pathsep + "/usr/games"
    return shutil.which(name, path=search)


def find_oracle(name):
    """Path of an oracle program (stockfish, fathom); missing, see require."""
    return require(oracle_path(name), "%s is not installed" % name, "apt-get install %s" % name)


def data_path(*parts):
    """A file of the tests' own data folder (tests/data)."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", *parts)


class Engine:
    """One engine process with a reader thread collecting its output lines."""

    def __init__(self, path=None, args=(), skip_banner=True):
        self.path = path or engine_path()
        self.proc = subprocess.Popen(
            [self.path, *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            bufsize=0,
        )
        self.lines = queue.Queue()
        self.log = []  # every line seen, for failure messages
        self.started = time.monotonic()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if skip_banner:
            for expected in BANNER:
                self.expect(expected, within_ms=3000)

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)  # end of output

    # -- input ---------------------------------------------------------------
    def send(self, line):
        """Writes one command line (a newline is added)."""
        self.send_raw((line + "\n").encode())

    def send_raw(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_stdin(self):
        self.proc.stdin.close()

    # -- output --------------------------------------------------------------
    def next_line(self, within_ms):
        """The next output line, or None at the end of output; fails on time-out."""
        try:
            line = self.lines.get(timeout=within_ms * SLOW / 1000.0)
        except queue.Empty:
            self.fail("no output within %d ms" % (within_ms * SLOW))
        if line is not None:
            self.log.append(line)
        return line

    def expect(self, exact, within_ms=1000):
        """The next line must be `exact`."""
        line = self.next_line(within_ms)
        if line != exact:
            self.fail("expected %r, got %r" % (exact, line))
        return line

    def expect_match(self, pattern, within_ms=1000):
        """The next line must match the regular expression; returns the match."""
        line = self.next_line(within_ms)
        m = re.search(pattern, line) if line is not None else None
        if not m:
            self.fail("expected a line matching %r, got %r" % (pattern, line))
        return m

    def read_until(self, pattern, within_ms=5000):
        """Reads lines until one matches; returns all lines read (the match last).
        The time-out covers the whole wait."""
        deadline = time.monotonic() + within_ms * SLOW / 1000.0
        seen = []
        while True:
            left = (deadline - time.monotonic()) * 1000.0 / SLOW
            if left <= 0:
                self.fail("no line matching %r within %d ms" % (pattern, within_ms * SLOW))
            line = self.next_line(left)
            if line is None:
                self.fail("output ended while waiting for %r" % pattern)
            seen.append(line)
            if re.search(pattern, line):
                return seen

    def expect_silence(self, ms):
        """No output line for `ms` milliseconds (not scaled: a quiet time is a quiet time)."""
        try:
            line = self.lines.get(timeout=ms / 1000.0)
        except queue.Empty:
            return
        if line is not None:
            self.log.append(line)
        self.fail("expected no output for %d ms, got %r" % (ms, line))

    def collect(self, ms):
        """Every line printed during the next `ms` milliseconds (not scaled)."""
        deadline = time.monotonic() + ms / 1000.0
        seen = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return seen
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return seen
            if line is None:
                self.lines.put(None)
                return seen
            self.log.append(line)
            seen.append(line)

    def expect_no_bestmove(self, ms):
        """The search runs on for `ms` milliseconds: reports only, no bestmove."""
        lines = self.collect(ms)
        if any(line.startswith("bestmove") for line in lines):
            self.fail("bestmove within %d ms" % ms)
        return lines

    def sync(self, within_ms=1000):
        """isready / readyok: every line before it has been handled. Returns the lines
        printed in between."""
        self.send("isready")
        return self.read_until("^readyok$", within_ms)[:-1]

    # -- process -------------------------------------------------------------
    def expect_exit(self, code=0, within_ms=2000):
        try:
            rc = self.proc.wait(timeout=within_ms * SLOW / 1000.0)
        except subprocess.TimeoutExpired:
            self.fail("process still running after %d ms" % (within_ms * SLOW))
        if rc != code:
            self.fail("exit code %r, expected %r" % (rc, code))
        self._reader.join(timeout=5)
        return rc

    def remaining_output(self):
        """After the process ended: every line not yet read."""
        out = []
        while True:
            try:
                line = self.lines.get(timeout=2)
            except queue.Empty:
                break
            if line is None:
                break
            self.log.append(line)
            out.append(line)
        return out

    def quit(self, within_ms=2000):
        self.send("quit")
        return self.expect_exit(0, within_ms)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(timeout=5)
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                f.close()
            except Exception:
                pass

    def stderr_text(self):
        try:
            return self.proc.stderr.read().decode("utf-8", "replace")
        except Exception:
            return ""

    def fail(self, message):
        tail = "\n    ".join(self.log[-25:])
        # A process that ended may have said why (a sanitizer report, say).
        said = self.stderr_text() if self.proc.poll() is not None else ""
        if said:
            tail += "\n  error output:\n" + said[-6000:]
        raise AssertionError("%s\n  last output:\n    %s" % (message, tail))

    # -- helpers for searches --------------------------------------------------
    def search(self, position, go, within_ms=10000):
        """Sends a position and a go line; returns (info lines, best, ponder)."""
        self.send(position)
        self.send(go)
        lines = self.read_until("^bestmove", within_ms)
        best, ponder = parse_bestmove(lines[-1])
        return lines[:-1], best, ponder


def parse_bestmove(line):
    m = BESTMOVE.match(line)
    if not m:
        raise AssertionError("malformed bestmove line %r" % line)
    if m.group(1) == "0000":
        return None, None
    return m.group(2), m.group(4)


def check_info_lines(testcase, lines):
    """Every line a search prints is one of the known report formats."""
    for line in lines:
        testcase.assertTrue(
            INFO_PV.match(line) or INFO_TIME.match(line) or INFO_DEPTH.match(line) or INFO_CURRMOVE.match(line)
            or INFO_THREADS.match(line),
            "unknown report line %r" % line,
        )


class Oracle:
    """Legal moves from an independent engine (stockfish's "go perft 1"), in
    Chess960 mode (castling as king takes rook) when asked."""

    def __init__(self, chess960=False):
        path = find_oracle("stockfish")
        self.proc = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1
        )
        self._send("uci")
        self._until("uciok")
        if chess960:
            self._send("setoption name UCI_Chess960 value true")

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def _until(self, prefix):
        out = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise AssertionError("stockfish ended unexpectedly")
            line = line.rstrip("\n")
            out.append(line)
            if line.startswith(prefix):
                return out

    def legal_moves(self, position):
        """`position` is a UCI position line ("position startpos moves e2e4")."""
        self._send(position)
        self._send("go perft 1")
        out = self._until("Nodes searched")
        return {line.split(":")[0] for line in out if re.match(r"^[a-h][1-8][a-h][1-8][nbrq]?: \d+$", line)}

    def describe(self, position):
        """(fen, in_check) for a position line."""
        self._send(position)
        self._send("d")
        out = self._until("Checkers")
        fen = next(line[5:] for line in out if line.startswith("Fen: "))
        checkers = next(line for line in out if line.startswith("Checkers")).split(":", 1)[1].strip()
        return fen, bool(checkers)

    def close(self):
        try:
            self._send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except Exception:
                pass


class JobCounter:
    """Hands the numbers 0 .. limit - 1 to several threads, each number once, in
    order: a thread that ends its job early takes the next one (games of
    unequal length keep every thread busy)."""

    def __init__(self, limit):
        self._lock = threading.Lock()
        self._next = 0
        self._limit = limit

    def take(self):
        """The next number, or None when all have been handed out."""
        with self._lock:
            if self._next >= self._limit:
                return None
            self._next += 1
            return self._next - 1


def run_in_threads(worker, jobs, parallel):
    """Runs worker(part) on `parallel` threads, part k holding jobs[k::parallel]
    (games, positions, ...), and once all have ended raises the first exception
    a worker raised."""
    errors = []
    lock = threading.Lock()

    def run(part):
        try:
            worker(part)
        except Exception as exc:  # noqa: BLE001 - raised below
            with lock:
                errors.append(exc)

    threads = [threading.Thread(target=run, args=(jobs[k::parallel],)) for k in range(parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


class EngineTest(unittest.TestCase):
    """Base class: engines started with self.engine() are killed after each test."""

    def setUp(self):
        self._engines = []

    def tearDown(self):
        for e in self._engines:
            e.kill()

    def engine(self, **kwargs):
        e = Engine(**kwargs)
        self._engines.append(e)
        return e

    def assertLegal(self, oracle, position, move):
        legal = oracle.legal_moves(position)
        self.assertIn(move, legal, "%s is not legal after %r" % (move, position))

    def assertBestmoveLegal(self, oracle, position, best, ponder):
        """best is legal in the position; ponder, if any, is legal after best."""
        self.assertIsNotNone(best, "bestmove 0000 in %r" % position)
        self.assertLegal(oracle, position, best)
        if ponder is not None:
            after = position + (" " if " moves " in position else " moves ") + best
            self.assertLegal(oracle, after, ponder)


class OracleEngineTest(EngineTest):
    """EngineTest with one legality oracle (self.oracle) for the whole class."""

    @classmethod
    def setUpClass(cls):
        cls.oracle = Oracle()

    @classmethod
    def tearDownClass(cls):
        cls.oracle.close()


def main():
    unittest.main(verbosity=2)
