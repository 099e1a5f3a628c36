#!/usr/bin/env python3
"""Checks that the source folders only look down.

Reads the `#include "folder/..."` lines of every source file of the program's
folders and fails on an edge that goes up or sideways: text and system at
the bottom and blind to each other, console and embed above them and blind
to each other, options above those, app on top. Tests, fuzz targets and benchmarks sit above everything and are not
checked. Usage: .ci/layers.py [ROOT]   (default: the repository)
"""
import pathlib
import re
import sys

LEVELS = {"text": 0, "system": 0, "console": 1, "embed": 1, "options": 2, "app": 3}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def edges(root):
    for folder in LEVELS:
        for source in sorted((root / folder).glob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            for target in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                yield folder, target, source.relative_to(root)


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    bad = 0
    count = 0
    for folder, target, source in edges(root):
        count += 1
        if target == folder:
            continue
        if target not in LEVELS:
            print(f"{source}: includes from {target}/, which is no layer of the program")
            bad += 1
        elif LEVELS[target] >= LEVELS[folder]:
            print(f"{source}: {folder}/ must not include {target}/ (it is not below)")
            bad += 1
    print(f"include graph: {count} edges, {bad} going up or sideways")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
