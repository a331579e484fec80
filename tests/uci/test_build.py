"""The build: the settings the engine's speed depends on (the optimised
programs are position-dependent executables, ELF type EXEC, not DYN, so that
table accesses take absolute addresses; sanitizer builds keep the compiler's
default), an engine-only build on a machine without GoogleTest (and the
banner of a build for a generic target), the Makefile's
handling of CMAKE_ARGS and the run bit of the scripts under tools/."""

import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED, require  # noqa: E402

ET_EXEC = 2
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
JOBS = "-j2"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def elf_type(path):
    with open(path, "rb") as f:
        header = f.read(18)
    if header[:4] != b"\x7fELF":
        raise unittest.SkipTest(f"{path} is not an ELF file")
    return struct.unpack("<H" if header[5] == 1 else ">H", header[16:18])[0]


class Build(unittest.TestCase):
    def test_programs_are_position_dependent(self):
        if SANITIZED:
            self.skipTest("sanitizer builds keep position-independent executables")
        engine = os.environ.get("OSTREL_ENGINE")
        tools = os.environ.get("OSTREL_TOOLS")
        if not engine or not tools:
            self.skipTest("OSTREL_ENGINE or OSTREL_TOOLS is not set")
        for path in (engine, os.path.join(tools, "ostrel-bench")):
            with self.subTest(program=os.path.basename(path)):
                self.assertEqual(elf_type(path), ET_EXEC)

    def test_scripts_under_tools_run_directly(self):
        scripts = sorted(glob.glob(os.path.join(SOURCE, "tools", "*.py")))
        self.assertTrue(scripts)
        for path in scripts:
            with self.subTest(script=os.path.basename(path)):
                self.assertTrue(os.access(path, os.X_OK), "no run bit")
                with open(path) as f:
                    self.assertEqual(f.readline().rstrip(), "#!/usr/bin/env python3")


class SetUpText(unittest.TestCase):
    def test_ci_script_follows_the_readme(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = [line.strip() for line in f]
        with open(os.path.join(SOURCE, ".ci", "run")) as f:
            script = [line.strip() for line in f]

        def packages(lines):
            found = [line for line in lines if line.startswith("apt-get install")]
            self.assertEqual(len(found), 1, found)
            return sorted(word for word in found[0].split()[2:] if not word.startswith("-"))

        self.assertEqual(packages(script), packages(readme))
        for needed in ("cmake", "make", "g++", "git", "python3", "libgtest-dev"):
            self.assertIn(needed, packages(readme))
        command = [line for line in readme if line.startswith("cmake -S . -B build && ") and "ctest" in line]
        self.assertEqual(len(command), 1)
        self.assertIn(command[0], script)


class MinimalSetUp(unittest.TestCase):
    """Configures of their own in a scratch folder (a debug build without
    link-time optimisation keeps the compile short)."""

    def setUp(self):
        if SANITIZED:
            self.skipTest("the Release build's run covers the set-up")
        self.scratch = tempfile.mkdtemp(prefix="ostrel-build-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_engine_builds_and_tests_fail_without_googletest(self):
        build = os.path.join(self.scratch, "build")
        configure = run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                         "-DCMAKE_BUILD_TYPE=Debug", "-DOSTREL_LTO=OFF", "-DOSTREL_ARCH=x86-64-v2"])
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        status = [line for line in configure.stdout.splitlines() if line.startswith("-- Tests:")]
        self.assertEqual(len(status), 1, configure.stdout)
        self.assertIn("missing GoogleTest", status[0])

        compile_ = run(["cmake", "--build", build, JOBS, "--target", "ostrel"])
        self.assertEqual(compile_.returncode, 0, compile_.stdout[-3000:] + compile_.stderr[-3000:])
        engine = subprocess.run([os.path.join(build, "ostrel")], input="uci\nquit\n", capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(engine.returncode, 0)
        self.assertIn("uciok", engine.stdout.splitlines())
        # A generic target makes a portable build (the default one names its target).
        self.assertEqual(engine.stdout.splitlines()[3], "portable build")

        # The test command goes on to ctest, which must not pass. (Only the one
        # test: the scratch build's own copy of this file would build again.)
        tests = run(["ctest", "--test-dir", build, "-R", "^prerequisites$", "--output-on-failure"])
        self.assertNotEqual(tests.returncode, 0, tests.stdout)
        self.assertIn("prerequisites", tests.stdout)
        self.assertIn("The tests need GoogleTest", tests.stdout)

    def test_makefile_forgets_settings_of_an_earlier_call(self):
        require(shutil.which("make"), "make is not installed", "apt-get install make")
        build = os.path.join(self.scratch, "make")
        cache = os.path.join(build, "CMakeCache.txt")

        def arch_after(*settings):
            done = run(["make", "-s", "-C", SOURCE, "configure", "BUILD_DIR=" + build, "CXX=g++", *settings])
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(cache) as f:
                return [line.strip() for line in f if line.startswith("OSTREL_ARCH:")]

        self.assertEqual(arch_after("CMAKE_ARGS=-DOSTREL_ARCH=x86-64-v2"), ["OSTREL_ARCH:STRING=x86-64-v2"])
        self.assertEqual(arch_after(), ["OSTREL_ARCH:STRING=native"])
        self.assertEqual(arch_after("CMAKE_ARGS=-DOSTREL_ARCH=x86-64-v2"), ["OSTREL_ARCH:STRING=x86-64-v2"])
        self.assertEqual(arch_after("CMAKE_ARGS=-DOSTREL_ARCH=x86-64-v2"), ["OSTREL_ARCH:STRING=x86-64-v2"])


if __name__ == "__main__":
    unittest.main()
