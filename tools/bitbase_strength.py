#!/usr/bin/env python3
"""How often the engine's short search gets the result of king-and-pawn endgames right,
with the shipped bitbases and without them.

Usage: tools/bitbase_strength.py KORVANE DATA_DIR SAMPLE [--depth D] [--endgames KPvK,...]

SAMPLE holds lines "ENDGAME FEN VALUE" with the exact value for the side to move (win,
draw, loss), as `korvane bitbases --sample N FILE` writes them. The engine is copied into
two scratch folders, one with the bitbase files of DATA_DIR and one without, and searches
each position to the same depth. Its score (side to move) counts as a win from +WIN_CP,
a loss from -WIN_CP, a draw in between.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import uci_engine

WIN_CP = 200


def search_all(binary, folder, positions, depth):
    engine = uci_engine.start(binary, folder)
    scores = [uci_engine.search_score(engine, fen, "depth %d" % depth) for fen in positions]
    uci_engine.quit(engine)
    return scores


def verdict(score):
    return "win" if score >= WIN_CP else "loss" if score <= -WIN_CP else "draw"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    binary, data_dir, sample = sys.argv[1:4]
    depth = int(sys.argv[sys.argv.index("--depth") + 1]) if "--depth" in sys.argv else 6
    wanted = "KPvK,KPvKP,KPPvK,KRvKP,KQvKP"
    if "--endgames" in sys.argv:
        wanted = sys.argv[sys.argv.index("--endgames") + 1]
    wanted = set(wanted.split(","))
    rows = []
    with open(sample) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 4 and parts[0] in wanted:
                rows.append((parts[0], " ".join(parts[1:-1]), parts[-1]))
    results = {}
    for label, with_files in (("with bitbases", True), ("without", False)):
        folder = tempfile.mkdtemp(prefix="korvane-strength-")
        try:
            engine = os.path.join(folder, "korvane")
            shutil.copy(binary, engine)
            if with_files:
                for name in os.listdir(data_dir):
                    if name.endswith(".egb"):
                        shutil.copy(os.path.join(data_dir, name), folder)
            scores = search_all(engine, folder, [fen for _, fen, _ in rows], depth)
        finally:
            shutil.rmtree(folder)
        results[label] = scores
    for label in results:
        right = sum(1 for (_, _, value), s in zip(rows, results[label]) if verdict(s) == value)
        per = {}
        for (name, _, value), s in zip(rows, results[label]):
            total, ok = per.get(name, (0, 0))
            per[name] = (total + 1, ok + (verdict(s) == value))
        detail = ", ".join("%s %d/%d" % (n, per[n][1], per[n][0]) for n in sorted(per))
        print("%-14s %d of %d right at depth %d (%s)" % (label, right, len(rows), depth, detail))


if __name__ == "__main__":
    main()
