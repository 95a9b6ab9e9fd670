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

Every answer is waited for a bounded time: "uciok" and "readyok" for ANSWER_SECONDS, a
move for the mover's clock and a grace of GRACE_SECONDS. An engine that crashes (its
output ends) or hangs (no answer in that time) loses the game with that reason, and the
referee goes on with the next game; every game counts in the summary. The summary also
gives each engine's mean time a move and the time it had left at the end of its games.
"""
import argparse
import math
import os
import queue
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


ANSWER_SECONDS = 30.0  # for "uciok", "readyok" and the rules process
GRACE_SECONDS = 5.0  # beyond the mover's clock, before an engine counts as hung


class NoAnswer(TimeoutError):
    """An engine that did not answer in time."""


class EngineEnded(EOFError):
    """An engine whose output ended: it crashed or quit."""


class Uci:
    """An engine behind pipes. Its output is read by a thread, so that every wait has a
    time limit."""

    def __init__(self, command, options, stderr=subprocess.DEVNULL):
        self.reader = None
        self.process = subprocess.Popen(command, shell=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=stderr, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok", ANSWER_SECONDS)
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def next(self, timeout):
        """The next line of output, None once the output has ended; NoAnswer after timeout
        seconds without a line."""
        if self.reader is None:
            self.reader = queue.Queue()

            def read(stream, lines):
                for line in stream:
                    lines.put(line.rstrip("\n"))
                lines.put(None)

            threading.Thread(target=read, args=(self.process.stdout, self.reader), daemon=True).start()
        try:
            return self.reader.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            raise NoAnswer(f"no answer within {timeout:.1f} s")

    def wait(self, prefix, timeout=120.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.next(deadline - time.monotonic())
            except NoAnswer:
                raise NoAnswer(f"no '{prefix}' within {timeout:.1f} s")
            if line is None:
                code = self.process.poll()
                raise EngineEnded(f"ended before '{prefix}'" + (f" (exit code {code})" if code is not None else ""))
            if line.startswith(prefix):
                return line.strip()

    def ready(self):
        self.send("isready")
        self.wait("readyok", ANSWER_SECONDS)

    def quit(self):
        try:
            self.send("quit")
            self.process.wait(timeout=5)
        except Exception:
            self.process.kill()
            try:
                self.process.wait(timeout=5)
            except Exception:
                pass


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
            line = self.line()
            if line.startswith("Fen:"):
                fen = line[5:]
            elif line.startswith("Checkers:"):
                checkers = line[9:].strip()
                break
        self.engine.send("go perft 1")
        legal = []
        while True:
            line = self.line()
            if line.startswith("Nodes searched"):
                break
            if ":" in line:
                legal.append(line.split(":")[0])
        return fen, checkers != "", legal

    def line(self):
        """The next line of the rules process; its failures are the referee's own, never
        an engine's."""
        try:
            line = self.engine.next(ANSWER_SECONDS)
        except NoAnswer:
            raise RuntimeError("the rules process did not answer")
        if line is None:
            raise EOFError("the rules process ended")
        return line.strip()


def position_command(start, moves):
    """The UCI "position" line for a start ("startpos" or a FEN) and moves."""
    text = "position startpos" if start == "startpos" else "position fen " + start
    return text + " moves " + " ".join(moves) if moves else text


def bare(fen):
    """No mate is possible: kings alone, or a single bishop or knight besides them."""
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "kK"]
    return len(pieces) == 0 or (len(pieces) == 1 and pieces[0] in "bBnN")


def start_engine(entry):
    """The engine of an entry (name, command, options, go words), started and set up."""
    return Uci(entry[1], entry[2])


def play(white, black, opening, args, stockfish):
    """One game; returns (result for white: 1, 0.5, 0, reason, moves, statistics), where
    statistics maps "w" and "b" to the engine's (moves, seconds spent, clock at the end).
    An engine that crashes, hangs or cannot be started loses."""
    rules = Rules(stockfish)
    specs = {"w": white, "b": black}
    engines = {}
    clocks = {"w": args.time, "b": args.time}
    spent_by = {"w": 0.0, "b": 0.0}
    moves_by = {"w": 0, "b": 0}
    moves = opening.split()
    seen = {}
    result = None
    side = "w"

    def loss(mover, why):
        name = specs[mover][0]
        return (0.0 if mover == "w" else 1.0), f"{name} {why}"

    try:
        for s in ("w", "b"):
            side = s
            engines[s] = start_engine(specs[s])
            engines[s].send("ucinewgame")
            engines[s].ready()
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
            inc = int(round(args.increment * 1000))
            start = time.monotonic()
            extra = specs[side][3]
            engine.send(f"go wtime {wtime} btime {btime} winc {inc} binc {inc}{extra}")
            words = engine.wait("bestmove", max(clocks[side], 0.0) + GRACE_SECONDS).split()
            spent = time.monotonic() - start
            clocks[side] -= spent
            spent_by[side] += spent
            moves_by[side] += 1
            if clocks[side] < 0:
                result = ((0.0 if side == "w" else 1.0), f"{'white' if side == 'w' else 'black'} lost on time")
                break
            clocks[side] += args.increment
            move = words[1] if len(words) > 1 else "(none)"
            if move not in legal:
                result = ((0.0 if side == "w" else 1.0), f"illegal move {move}")
                break
            moves.append(move)
    except (EngineEnded, BrokenPipeError) as ended:
        result = loss(side, f"crashed ({ended or 'its input is closed'})")
    except NoAnswer as silent:
        result = loss(side, f"hung ({silent})")
    finally:
        for e in engines.values():
            e.quit()
        rules.engine.quit()
    statistics = {s: (moves_by[s], spent_by[s], clocks[s]) for s in ("w", "b")}
    return result[0], result[1], moves, statistics


def elo(score, games):
    if score <= 0 or score >= games:
        return float("inf") if score > 0 else float("-inf")
    p = score / games
    return -400 * math.log10(1 / p - 1)


def interval(results):
    """The Elo difference and its 95 % interval from per-game scores (None without any)."""
    n = len(results)
    if n == 0:
        return None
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
    counts = {"win": 0, "draw": 0, "loss": 0, "time": 0, "crash": 0, "hang": 0, "unfinished": 0}
    # By engine name: moves, seconds spent, clocks left at the ends of its games.
    clock_use = {first[0]: [0, 0.0, []], second[0]: [0, 0.0, []]}

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                g, opening, firstWhite = jobs.pop(0)
            white, black = (first, second) if firstWhite else (second, first)
            try:
                score, reason, moves, statistics = play(white, black, opening, args, args.stockfish)
            except Exception as problem:  # the referee's own rules process failed
                with lock:
                    counts["unfinished"] += 1
                    print(f"game {g + 1}: not played to its end: {problem}", flush=True)
                continue
            mine = score if firstWhite else 1 - score
            with lock:
                results[g] = mine
                counts["win" if mine == 1 else "loss" if mine == 0 else "draw"] += 1
                if "on time" in reason:
                    counts["time"] += 1
                if " crashed " in reason:
                    counts["crash"] += 1
                if " hung " in reason:
                    counts["hang"] += 1
                for s, entry in (("w", white), ("b", black)):
                    use = clock_use[entry[0]]
                    use[0] += statistics[s][0]
                    use[1] += statistics[s][1]
                    use[2].append(statistics[s][2])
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
    print(f"{first[0]} against {second[0]}: {total}/{len(done)} "
          f"(+{counts['win']} ={counts['draw']} -{counts['loss']}), losses on time: {counts['time']}, "
          f"crashes: {counts['crash']}, hangs: {counts['hang']}"
          + (f", not played to the end: {counts['unfinished']}" if counts["unfinished"] else ""))
    for name, (count, seconds, left) in clock_use.items():
        if count and left:
            print(f"{name}: {1000 * seconds / count:.0f} ms a move over {count} moves; time left at the end "
                  f"{sum(left) / len(left):.2f} s on average, {min(left):.2f} s at least")
    estimate = interval(done)
    if estimate is None:
        print("Elo difference: no game was finished")
        return 1
    diff, low, high = estimate
    print(f"Elo difference: {diff:+.0f} (95 % interval {low:+.0f} to {high:+.0f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
