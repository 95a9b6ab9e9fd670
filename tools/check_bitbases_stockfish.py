#!/usr/bin/env python3
"""Checks a sample of solved endgame positions against a deep search by Stockfish.

Usage: korvane bitbases --sample 12 sample.txt ...
       tools/check_bitbases_stockfish.py sample.txt [--nodes N]

Each sample line is "ENDGAME FEN VALUE" (VALUE for the side to move: win, draw, loss).
A solved win must be clearly winning for the side to move in Stockfish's eyes (a mate
score or at least +WIN_CP), a loss clearly losing, and a draw must not be clearly won by
either side. Prints every disagreement and a count per endgame.
"""
import subprocess
import sys

import uci_engine

WIN_CP = 300


def stockfish_command():
    for path in ("stockfish", "/usr/games/stockfish"):
        try:
            subprocess.run([path, "quit"], capture_output=True, timeout=10)
            return path
        except (OSError, subprocess.TimeoutExpired):
            continue
    sys.exit("stockfish not found")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    nodes = 2000000
    if "--nodes" in sys.argv:
        nodes = int(sys.argv[sys.argv.index("--nodes") + 1])
    engine = uci_engine.start(stockfish_command())
    uci_engine.send(engine, "setoption name Threads value 1")
    uci_engine.send(engine, "setoption name Hash value 64")

    per = {}
    disagreements = []
    with open(sys.argv[1]) as sample:
        for line in sample:
            parts = line.split()
            if len(parts) < 4:
                continue
            name, fen, value = parts[0], " ".join(parts[1:-1]), parts[-1]
            score = uci_engine.search_score(engine, fen, "nodes %d" % nodes)
            if value == "win":
                ok = score >= WIN_CP
            elif value == "loss":
                ok = score <= -WIN_CP
            else:
                ok = abs(score) < WIN_CP
            total, bad = per.get(name, (0, 0))
            per[name] = (total + 1, bad + (0 if ok else 1))
            if not ok:
                disagreements.append("%s %s solved %s, stockfish %s" % (name, fen, value, score))
    uci_engine.quit(engine)
    for d in disagreements:
        print(d)
    all_total = sum(t for t, _ in per.values())
    all_bad = sum(b for _, b in per.values())
    for name in sorted(per):
        print("%-8s %3d positions, %3d disagree" % (name, per[name][0], per[name][1]))
    print("total %d positions, %d disagree (nodes %d, clear = %d cp)" % (all_total, all_bad, nodes, WIN_CP))


if __name__ == "__main__":
    main()
