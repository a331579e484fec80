"""The behaviour signature: ostrel-bench must report the node count of the newest
"Bench: N" line in the commit history. A commit that changes search, evaluation or
move generation records its new count in its message; one that must not change
behaviour keeps it.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, require  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BENCH_LINE = re.compile(r"^(\d+) nodes (\d+) nps$")
COMMIT_BENCH = re.compile(r"^\s*Bench:\s*(\d+)\s*$", re.MULTILINE)


def newest_recorded_bench():
    """The N of the newest commit message with a "Bench: N" line, or None."""
    require(shutil.which("git"), "git is not installed", "apt-get install git")
    try:
        log = subprocess.run(
            ["git", "-C", REPO, "log", "--format=%B%x00"],
            capture_output=True, text=True, timeout=60, check=True,
        ).stdout
    except (subprocess.SubprocessError, OSError) as exc:
        require(False, f"git log failed: {exc}", "run the tests in a clone of the repository")
    for message in log.split("\x00"):
        found = COMMIT_BENCH.findall(message)
        if found:
            return int(found[-1])
    return None


def bench_program():
    tools = os.environ.get("OSTREL_TOOLS")
    if not tools:
        raise unittest.SkipTest("OSTREL_TOOLS is not set")
    path = os.path.join(tools, "ostrel-bench")
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{path} was not built")
    return path


class BenchSignature(unittest.TestCase):
    def test_bench_matches_newest_commit(self):
        if SANITIZED:
            self.skipTest("the sanitizer build is too slow for the full bench")
        expected = newest_recorded_bench()
        if expected is None:
            self.skipTest("no commit records a Bench: line yet")
        run = subprocess.run([bench_program()], capture_output=True, text=True, timeout=300,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stdout[-2000:] + run.stderr[-2000:])
        lines = run.stdout.strip().splitlines()
        self.assertTrue(lines, "ostrel-bench printed nothing")
        m = BENCH_LINE.match(lines[-1])
        self.assertIsNotNone(m, f"last line is not a bench line: {lines[-1]!r}")
        self.assertEqual(int(m.group(1)), expected,
                         f"ostrel-bench reports {m.group(1)} nodes, the newest Bench: line says {expected}")


if __name__ == "__main__":
    unittest.main()
