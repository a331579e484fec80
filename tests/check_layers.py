#!/usr/bin/env python3
"""Checks that no source file includes a header of a higher layer.

The layers, lowest first: platform; board; the move generators and the
evaluation; the search with its parallel part; the shell. A file may include
headers of its own layer and of the layers below it. A layer that has to call
up does so through a hook that the shell installs at start-up.

    tests/check_layers.py SRC_DIR

Prints every offending include and exits with 1 if there is one; every folder
of SRC_DIR must have a rank in LAYER.
"""

import pathlib
import re
import sys

LAYER = {
    "platform": 0,
    "board": 1,
    "movegen": 2,
    "eval": 2,
    "search": 3,
    "smp": 3,
    "shell": 4,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)


def main():
    src = pathlib.Path(sys.argv[1])
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYER:
            faults.append(f"{path}: folder {folder} has no rank in the layer table")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for line_no, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in LAYER and LAYER[m.group(1)] > LAYER[folder]:
                faults.append(f"{path}:{line_no}: {folder} includes the higher layer {m.group(1)}: {line.strip()}")
    for f in faults:
        print(f)
    if not faults:
        print(f"layers kept in {src}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
