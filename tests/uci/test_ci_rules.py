"""With CI set, a test whose oracle (stockfish, fathom) or optional engine
part (the tablebase library) is missing fails instead of skipping; without
CI it skips. The tablebase tests run here with the oracles hidden
(OSTREL_ORACLE_PATH naming a folder that holds only some of them) and against
a stand-in engine built without the library."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import BANNER, SLOW, engine_path, oracle_path  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Speaks just enough UCI for the tests' start-up: no SyzygyPath option.
NO_TABLEBASES_ENGINE = """#!/bin/sh
printf '%s\\n' {banner}
while read -r line; do
  case "$line" in
    uci) echo "id name stand-in"; echo uciok ;;
    isready) echo readyok ;;
    quit) exit 0 ;;
  esac
done
"""


class MissingPartsUnderCI(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrel-ci-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def oracles(self, *names):
        """A folder with links to just these oracles."""
        folder = os.path.join(self.folder, "oracles-" + "-".join(names))
        os.makedirs(folder, exist_ok=True)
        for name in names:
            found = oracle_path(name)
            if not found:
                self.fail("%s is needed to hide the others" % name)
            os.symlink(found, os.path.join(folder, name))
        return folder

    def run_tests(self, names, ci, oracles, engine=None):
        env = dict(os.environ, OSTREL_ORACLE_PATH=oracles, OSTREL_ENGINE=engine or engine_path())
        env.pop("CI", None)
        if ci:
            env["CI"] = "1"
        return subprocess.run([sys.executable, os.path.join(HERE, "test_syzygy.py"), *names], env=env,
                              capture_output=True, text=True, timeout=300 * SLOW)

    def test_missing_oracles_fail_only_under_ci(self):
        engine = engine_path()
        cases = [
            # tests, oracles left, what the failure names
            (["Options.test_fifty_move_rule"], self.oracles("stockfish"), "fathom (the tablebase oracle) is not installed"),
            (["Conversion.test_wins_and_draws"], self.oracles("fathom"), "stockfish is not installed"),
        ]
        for names, oracles, missing in cases:
            with self.subTest(tests=names, missing=missing):
                ci = self.run_tests(names, True, oracles, engine)
                self.assertNotEqual(ci.returncode, 0, ci.stderr)
                self.assertIn(missing, ci.stderr)
                self.assertIn("CI requires it", ci.stderr)
                plain = self.run_tests(names, False, oracles, engine)
                self.assertEqual(plain.returncode, 0, plain.stderr)
                self.assertIn("skipped", plain.stderr)

    def test_engine_without_tablebases_fails_under_ci(self):
        stand_in = os.path.join(self.folder, "engine")
        with open(stand_in, "w") as f:
            f.write(NO_TABLEBASES_ENGINE.format(banner=" ".join("'%s'" % line for line in BANNER)))
        os.chmod(stand_in, 0o755)
        everything = self.oracles("stockfish", "fathom")
        names = ["Options.test_fifty_move_rule"]
        ci = self.run_tests(names, True, everything, stand_in)
        self.assertNotEqual(ci.returncode, 0, ci.stderr)
        self.assertIn("the engine is built without Syzygy support", ci.stderr)
        plain = self.run_tests(names, False, everything, stand_in)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        self.assertIn("skipped", plain.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
