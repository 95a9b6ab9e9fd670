#!/usr/bin/env python3
"""Plays games between two UCI engines with clocks, and prints the score and the Elo
difference with its 95 % interval.

    tools/referee.py --engine NAME=COMMAND[,OPTION=VALUE...] --engine NAME=COMMAND[,...]
                     [--games N] [--time SECONDS] [--increment SECONDS] [--concurrency K]
                     [--pgn FILE] [--seed S]

Each engine is a command line, started once per game, and the UCI options to set for it
(for example "korvane=build/optimised/korvane,UCI_LimitStrength=true,UCI_Elo=1800" or
"sf=/usr/games/stockfish,UCI_LimitStrength=true,UCI_Elo=1800,Threads=1"); "go=WORDS" is
no option but words added to every "go" it is sent (for example "go=nodes 5000" for a
fixed amount of work a move, still against the clock). The games start
from a list of balanced openings, each played twice with the colours swapped; the first
engine named is the one whose result is reported.

The referee keeps the clocks itself: the time from "go" to "bestmove" is taken off the
mover's clock and the increment added; a move that comes after the clock ran out loses
the game on time, and so does an illegal move. The rules come from a separate Stockfish
process (Debian's), asked for the legal moves and the check state of each position:
checkmate, stalemate, threefold repetition, the fifty-move rule and bare kings (or a
lone bishop or knight) end the game; a game still going after 400 half-moves is a draw.
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import threading
import time

OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4", "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4", "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6",
    "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6", "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5", "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5",
    "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4", "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6", "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6", "d2d4 d7d5 c2c4 d5c4 g1f3 g8f6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4", "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6", "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7",
    "d2d4 g8f6 c2c4 g7g6 b1c3 d7d5", "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6", "d2d4 f7f5 g2g3 g8f6 f1g2 e7e6",
    "d2d4 g8f6 g1f3 e7e6 c1g5 c7c5", "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6", "c2c4 c7c5 g1f3 g8f6 b1c3 b8c6",
    "c2c4 g8f6 b1c3 e7e6 e2e4 d7d5", "g1f3 d7d5 g2g3 g8f6 f1g2 c7c6", "g1f3 g8f6 c2c4 g7g6 b2b3 f8g7",
    "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5", "e2e4 e7e5 b1c3 g8f6 f2f4 d7d5", "d2d4 e7e6 c2c4 f8b4 c1d2 a7a5",
    "e2e4 g7g6 d2d4 f8g7 b1c3 d7d6", "b2b3 e7e5 c1b2 b8c6 e2e3 g8f6",
]

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class Uci:
    """An engine behind pipes."""

    def __init__(self, command, options, stderr=subprocess.DEVNULL):
        self.process = subprocess.Popen(command, shell=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def wait(self, prefix):
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise EOFError("engine ended")
            if line.startswith(prefix):
                return line.strip()

    def ready(self):
        self.send("isready")
        self.wait("readyok")

    def quit(self):
        try:
            self.send("quit")
            self.process.wait(timeout=5)
        except Exception:
            self.process.kill()


class Rules:
    """Stockfish asked for the legal moves and the check state of a position: the start
    position or a FEN (start), then moves; in Chess960 castling is the king taking its rook."""

    def __init__(self, stockfish, chess960=False):
        self.engine = Uci(stockfish, [("UCI_Chess960", "true")] if chess960 else [])

    def state(self, moves, start="startpos"):
        self.engine.send(position_command(start, moves))
        self.engine.send("d")
        fen, checkers = "", ""
        while True:
            line = self.engine.process.stdout.readline().strip()
            if line.startswith("Fen:"):
                fen = line[5:]
            elif line.startswith("Checkers:"):
                checkers = line[9:].strip()
                break
        self.engine.send("go perft 1")
        legal = []
        while True:
            line = self.engine.process.stdout.readline().strip()
            if line.startswith("Nodes searched"):
                break
            if ":" in line:
                legal.append(line.split(":")[0])
        return fen, checkers != "", legal


def position_command(start, moves):
    """The UCI "position" line for a start ("startpos" or a FEN) and moves."""
    text = "position startpos" if start == "startpos" else "position fen " + start
    return text + " moves " + " ".join(moves) if moves else text


def bare(fen):
    """No mate is possible: kings alone, or a single bishop or knight besides them."""
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "kK"]
    return len(pieces) == 0 or (len(pieces) == 1 and pieces[0] in "bBnN")


def play(white, black, opening, args, stockfish):
    """One game; returns (result for white: 1, 0.5, 0, reason, moves)."""
    rules = Rules(stockfish)
    engines = {"w": Uci(white[1], white[2]), "b": Uci(black[1], black[2])}
    for e in engines.values():
        e.send("ucinewgame")
        e.ready()
    clocks = {"w": args.time, "b": args.time}
    moves = opening.split()
    seen = {}
    result = None
    try:
        while result is None:
            fen, check, legal = rules.state(moves)
            side = fen.split()[1]
            key = " ".join(fen.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            if not legal:
                result = ((0.0 if side == "w" else 1.0), "checkmate") if check else (0.5, "stalemate")
            elif seen[key] >= 3:
                result = (0.5, "repetition")
            elif int(fen.split()[4]) >= 100:
                result = (0.5, "fifty moves")
            elif bare(fen):
                result = (0.5, "insufficient material")
            elif len(moves) >= 400:
                result = (0.5, "length")
            if result:
                break
            engine = engines[side]
            engine.send("position startpos moves " + " ".join(moves))
            wtime, btime = int(clocks["w"] * 1000), int(clocks["b"] * 1000)
            inc = int(args.increment * 1000)
            start = time.monotonic()
            extra = (white if side == "w" else black)[3]
            engine.send(f"go wtime {wtime} btime {btime} winc {inc} binc {inc}{extra}")
            words = engine.wait("bestmove").split()
            spent = time.monotonic() - start
            clocks[side] -= spent
            if clocks[side] < 0:
                result = ((0.0 if side == "w" else 1.0), f"{'white' if side == 'w' else 'black'} lost on time")
                break
            clocks[side] += args.increment
            move = words[1] if len(words) > 1 else "(none)"
            if move not in legal:
                result = ((0.0 if side == "w" else 1.0), f"illegal move {move}")
                break
            moves.append(move)
    finally:
        for e in engines.values():
            e.quit()
        rules.engine.quit()
    return result[0], result[1], moves


def elo(score, games):
    if score <= 0 or score >= games:
        return float("inf") if score > 0 else float("-inf")
    p = score / games
    return -400 * math.log10(1 / p - 1)


def interval(results):
    """The Elo difference and its 95 % interval from per-game scores."""
    n = len(results)
    p = sum(results) / n
    variance = sum((r - p) ** 2 for r in results) / n
    margin = 1.96 * math.sqrt(variance / n)
    def to_elo(x):
        x = min(max(x, 1e-6), 1 - 1e-6)
        return -400 * math.log10(1 / x - 1)
    return to_elo(p), to_elo(p - margin), to_elo(p + margin)


def parse_engine(text):
    name, rest = text.split("=", 1)
    parts = rest.split(",")
    pairs = [tuple(p.split("=", 1)) for p in parts[1:]]
    options = [p for p in pairs if p[0] != "go"]
    extra = "".join(" " + p[1] for p in pairs if p[0] == "go")
    return name, parts[0], options, extra


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", action="append", required=True)
    parser.add_argument("--games", type=int, default=60)
    parser.add_argument("--time", type=float, default=10.0)
    parser.add_argument("--increment", type=float, default=0.1)
    parser.add_argument("--concurrency", type=int, default=1)
    parser.add_argument("--pgn")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--stockfish", default=shutil.which("stockfish") or "/usr/games/stockfish")
    args = parser.parse_args()
    if len(args.engine) != 2:
        parser.error("name two engines")
    first, second = parse_engine(args.engine[0]), parse_engine(args.engine[1])
    openings = OPENINGS[:]
    random.Random(args.seed).shuffle(openings)
    jobs = []
    for g in range(args.games):
        opening = openings[(g // 2) % len(openings)]
        jobs.append((g, opening, g % 2 == 0))
    results = [None] * args.games
    lock = threading.Lock()
    counts = {"win": 0, "draw": 0, "loss": 0, "time": 0}

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                g, opening, firstWhite = jobs.pop(0)
            white, black = (first, second) if firstWhite else (second, first)
            score, reason, moves = play(white, black, opening, args, args.stockfish)
            mine = score if firstWhite else 1 - score
            with lock:
                results[g] = mine
                counts["win" if mine == 1 else "loss" if mine == 0 else "draw"] += 1
                if "on time" in reason:
                    counts["time"] += 1
                done = sum(1 for r in results if r is not None)
                print(f"game {g + 1}: {white[0]} - {black[0]} {score}-{1 - score} ({reason}, {len(moves)} plies); "
                      f"{first[0]} {sum(r for r in results if r is not None)}/{done}", flush=True)
                if args.pgn:
                    with open(args.pgn, "a") as f:
                        token = "1-0" if score == 1 else "0-1" if score == 0 else "1/2-1/2"
                        f.write(f'[White "{white[0]}"]\n[Black "{black[0]}"]\n[Result "{token}"]\n'
                                f'[Termination "{reason}"]\n\n{" ".join(moves)} {token}\n\n')

    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    done = [r for r in results if r is not None]
    total = sum(done)
    diff, low, high = interval(done)
    print(f"{first[0]} against {second[0]}: {total}/{len(done)} "
          f"(+{counts['win']} ={counts['draw']} -{counts['loss']}), losses on time: {counts['time']}")
    print(f"Elo difference: {diff:+.0f} (95 % interval {low:+.0f} to {high:+.0f})")


if __name__ == "__main__":
    main()
