"""Build settings the engine's speed depends on: the optimised programs are
position-dependent executables (ELF type EXEC, not DYN), so that table accesses
take absolute addresses. Sanitizer builds keep the compiler's default."""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import SANITIZED  # noqa: E402

ET_EXEC = 2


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


if __name__ == "__main__":
    unittest.main()
