#!/usr/bin/env python3
"""Checks that the source folders only look down and that no includes go round.

Reads the `#include "folder/..."` lines of every source file of the program's
folders and of tests/, and fails on
- an edge of the program that goes up or sideways: text and system at the
  bottom and blind to each other; console, files (the file-system seam and
  its backends) and encoding (a URI's text and its kernels) above them and
  blind to each other; selection (which files a run takes) above files;
  page (the page and its pipeline) above files, encoding and selection, and
  blind to the console; options above the console; app on top;
- an edge of the tests that goes sideways: a test folder includes the
  program, tests/support and its own folder only; tests/support includes the
  program and itself only;
- a circle: files that include one another round, inside a folder or across;
- a folder of the program holding more than a third of its lines (STYLE's
  rule: such a room has more than one job), or more than SHARE of them
  (from MOST_UNJUDGED lines on).
Fuzz targets and benchmarks sit above everything and are not read.
Usage: .ci/layers.py [ROOT]   (default: the repository)
"""
import pathlib
import re
import sys

# What each folder of the program may include besides itself.
BELOW = {
    "text": set(),
    "system": set(),
    "console": {"text", "system"},
    "files": {"text", "system"},
    "encoding": {"text", "system"},
    "selection": {"text", "system", "files"},
    "page": {"text", "system", "files", "encoding", "selection"},
    "options": {"text", "system", "console"},
    "app": {"text", "system", "console", "files", "encoding", "selection", "page", "options"},
}
LEVELS = BELOW  # the program's folders
SHARE = 0.30
MOST_UNJUDGED = 1000  # a program smaller than this has no rooms to weigh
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
        if target not in BELOW:
            return f"includes from {target}/, which is no layer of the program"
        if target not in BELOW[folder]:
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
    crowded = crowded_folders(root)
    return 1 if bad or found or crowded else 0


def crowded_folders(root):
    """Prints each folder's share of the program's lines; the number over SHARE."""
    lines = {}
    for folder, source in sources(root):
        if folder in BELOW:
            lines[folder] = lines.get(folder, 0) + len(source.read_text(encoding="utf-8", errors="replace").splitlines())
    total = sum(lines.values())
    over = 0
    if total < MOST_UNJUDGED:
        return 0
    for folder in sorted(lines, key=lambda f: -lines[f]):
        share = lines[folder] / total
        if share > SHARE:
            print(f"{folder}/ holds {share:.0%} of the program's {total} lines, more than {SHARE:.0%}")
            over += 1
    print("lines: " + ", ".join(f"{f} {lines[f] * 100 // total}%" for f in sorted(lines, key=lambda f: -lines[f])))
    return over


if __name__ == "__main__":
    sys.exit(main(sys.argv))
