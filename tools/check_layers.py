#!/usr/bin/env python3
"""Checks that the source folders keep their layer order.

The folders under src/ are layers, bottom to top:

    platform, board, movegen, {eval, bitbase, retrograde}, search, book, control, {protocol, serve}

A file may include headers of its own layer or of a lower one, never of a higher one. The
three folders in braces share one level (the evaluation probes the bitbases; the retrograde
solver writes them), and so do the two front-end folders (the web page's server uses the
protocols' move text and game file). src/main.cpp sits on top of everything.

    tools/check_layers.py            fails (exit 1) and lists every upward include
    tools/check_layers.py --graph    also prints which folder includes which, with counts
"""
import pathlib
import re
import sys

LEVELS = {
    "platform": 0,
    "board": 1,
    "movegen": 2,
    "eval": 3,
    "bitbase": 3,
    "retrograde": 3,
    "search": 4,
    "book": 5,
    "control": 6,
    "protocol": 7,
    "serve": 7,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    show_graph = "--graph" in sys.argv[1:]
    graph = {}
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LEVELS:
            problems.append(f"{path.relative_to(src)}: folder '{folder}' has no layer")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            target = header.split("/")[0] if "/" in header else folder
            if target not in LEVELS:
                problems.append(f"{path.relative_to(src)}:{number}: '{header}' is in no layer")
                continue
            if target != folder:
                graph[(folder, target)] = graph.get((folder, target), 0) + 1
            if LEVELS[target] > LEVELS[folder]:
                problems.append(f"{path.relative_to(src)}:{number}: {folder} includes "
                                f"'{header}' of the higher layer {target}")
    if show_graph:
        for (folder, target), count in sorted(graph.items(),
                                              key=lambda e: (LEVELS[e[0][0]], e[0][0],
                                                             LEVELS[e[0][1]], e[0][1])):
            mark = "  UPWARD" if LEVELS[target] > LEVELS[folder] else ""
            print(f"{folder:>10} -> {target:<10} {count:3}{mark}")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) break the layer order", file=sys.stderr)
        return 1
    print("check_layers: every include keeps the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
