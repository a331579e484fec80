#!/usr/bin/env python3
"""Checks that no source file includes a header of a higher layer, and that
below the shell no two modules need each other.

The layers, lowest first: platform; board; the move generators and the
evaluation; the search with its parallel part; the shell. A file may include
headers of its own layer and of the layers below it. A layer that has to call
up does so through a hook that the shell installs at start-up.

A module is a header with its source file (board/castling.h and .cpp). The
modules' includes form no circle, inside the shell as well: a module that
needs another is built on it, not beside it. The shell stands in floors, the
output at the bottom, the commands above it and the command loop at the top;
where a lower floor must call up (the poll reading a line) the loop installs a
hook.

    tests/check_layers.py SRC_DIR

Prints every offending include and every circle, and exits with 1 if there is
one; every folder of SRC_DIR must have a rank in LAYER.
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
MODULE_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)\.h"', re.M)


def circles(graph):
    """The sets of two or more modules that reach each other (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    src = pathlib.Path(sys.argv[1])
    faults = []
    graph = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYER:
            faults.append(f"{path}: folder {folder} has no rank in the layer table")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        module = path.relative_to(src).with_suffix("").as_posix()
        for m in MODULE_INCLUDE.findall(text):
            if m != module and (src / (m + ".h")).is_file():
                graph.setdefault(module, set()).add(m)
        for line_no, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in LAYER and LAYER[m.group(1)] > LAYER[folder]:
                faults.append(f"{path}:{line_no}: {folder} includes the higher layer {m.group(1)}: {line.strip()}")
    for c in circles(graph):
        faults.append("modules that include each other: " + ", ".join(c))
    for f in faults:
        print(f)
    if not faults:
        print(f"layers kept in {src}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
