#!/usr/bin/env python3
"""Checks that the source folders only look down and that no includes go round.

Reads the `#include "folder/..."` lines of every source file of the program's
folders and of tests/, and fails on
- an edge of the program that goes up or sideways: text and system at the
  bottom and blind to each other, console and embed above them and blind to
  each other, options above those, app on top;
- an edge of the tests that goes sideways: a test folder includes the
  program, tests/support and its own folder only; tests/support includes the
  program and itself only;
- a circle: files that include one another round, inside a folder or across.
Fuzz targets and benchmarks sit above everything and are not read.
Usage: .ci/layers.py [ROOT]   (default: the repository)
"""
import pathlib
import re
import sys

LEVELS = {"text": 0, "system": 0, "console": 1, "embed": 1, "options": 2, "app": 3}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z0-9_]+)/[^"]+)"', re.M)
SOURCES = (".h", ".cpp")


def sources(root):
    """(folder, path) of every source file read: the program's, then the tests'."""
    for folder in LEVELS:
        for source in sorted((root / folder).glob("*")):
            if source.suffix in SOURCES:
                yield folder, source
    tests = root / "tests"
    if tests.is_dir():
        for folder in sorted(p for p in tests.iterdir() if p.is_dir()):
            for source in sorted(folder.glob("*")):
                if source.suffix in SOURCES:
                    yield "tests/" + folder.name, source


def resolve(root, include):
    """The file an include names: under tests/ first, as the test build looks."""
    for base in (root / "tests", root):
        candidate = base / include
        if candidate.is_file():
            return candidate
    return None


def edge_problem(folder, target):
    """What is wrong with `folder` including from `target`/, or None."""
    if not folder.startswith("tests/"):
        if target == folder:
            return None
        if target not in LEVELS:
            return f"includes from {target}/, which is no layer of the program"
        if LEVELS[target] >= LEVELS[folder]:
            return f"{folder}/ must not include {target}/ (it is not below)"
        return None
    own = folder[len("tests/"):]
    if target in LEVELS or target == own or target == "support":
        return None
    if own == "support":
        return f"tests/support/ must not include {target}/ (support is below every test)"
    return f"{folder}/ must not include {target}/ (only the program, support/ and its own folder)"


def circles(graph):
    """Every strongly connected set of two or more files, or one that includes itself,
    each as a path round it (Tarjan's algorithm, without recursion)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(graph.get(target, ()))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1 or node in graph.get(node, ()):
                    found.append(round_path(graph, set(members)))
    return found


def round_path(graph, members):
    """One path from the set's first file back to it through the set."""
    first = min(members)
    previous = {first: None}
    queue = [first]
    for node in queue:
        for target in sorted(graph.get(node, ())):
            if target == first:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [first]
            if target in members and target not in previous:
                previous[target] = node
                queue.append(target)
    return sorted(members)


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    bad = 0
    count = 0
    graph = {}
    for folder, source in sources(root):
        name = source.relative_to(root).as_posix()
        graph.setdefault(name, set())
        text = source.read_text(encoding="utf-8", errors="replace")
        for include, target in INCLUDE.findall(text):
            count += 1
            problem = edge_problem(folder, target)
            if problem:
                print(f"{name}: {problem}")
                bad += 1
            resolved = resolve(root, include)
            if resolved is not None:
                graph[name].add(resolved.relative_to(root).as_posix())
    found = circles(graph)
    for path in found:
        print("includes go round: " + " -> ".join(path))
    print(f"include graph: {len(graph)} files, {count} edges, {bad} going up or sideways, {len(found)} circles")
    return 1 if bad or found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
