#!/usr/bin/env python3
"""Soak test: many games of Korvane against Debian's engines at fast and mixed controls,
each game with a random set of Korvane's options, checking everything the engine says.

    tools/soak.py [--engine PATH] [--games N] [--concurrency K] [--seed S]
                  [--xboard-share F] [--stockfish PATH] [--work DIR]

Most games drive Korvane over UCI from here, the way tools/referee.py does (whose rules
process, openings and engine pipes this imports): against Stockfish, limited by
UCI_LimitStrength/UCI_Elo or by its Skill Level, and against Fairy-Max and Phalanx, which
speak WinBoard and are driven by a small WinBoard driver below. The controls: 1 s + 0.01 s,
3 s + 0.03 s, 10 s + 0.1 s, 40 moves in 5 s, 100 ms a move, and a node count. Korvane's
options per game: Threads 1 or 2, Hash 1 to 256, MultiPV 1 to 3, Ponder (then "go
ponder", and "ponderhit" when the opponent plays the expected move, else "stop" and a new
"go"), UCI_LimitStrength with an Elo from the range the engine announces, OwnBook on or
off, and UCI_Chess960 games from Fischer Random start positions (against Stockfish).
A share of the games (--xboard-share) plays Korvane over WinBoard through xboard, headless
under xvfb-run, against Fairy-Max or Phalanx, with the ponder, memory and cores settings
drawn the same way.

Checked, game by game: every move is legal; every "info ... pv" line and every ponder move
can be played from its root, move after move; the time of each move against the clock
left (a loss on time is a fault; the largest overrun is reported); "isready" sent at a
random moment of a search is answered by "readyok" within a second; a pondering engine
sends no "bestmove" before "ponderhit" or "stop"; the engine writes nothing to its error
output and ends with exit code 0 after "quit". Over xboard: a proper result (no illegal
move, forfeit or lost connection), the engine's own game file read by pgn-extract with
xboard's moves, and exit code 0.

Prints a line per game, then the games and faults by control and by option, the faults
by kind with an example each, and the largest time overrun. Exit code 1 when any fault
was found.
"""
import argparse
import collections
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import referee  # noqa: E402

CONTROLS = {
    "1+0.01": {"base": 1.0, "inc": 0.01},
    "3+0.03": {"base": 3.0, "inc": 0.03},
    "10+0.1": {"base": 10.0, "inc": 0.1},
    "40/5": {"base": 5.0, "inc": 0.0, "moves": 40},
    "100ms": {"movetime": 0.1},
    "nodes": {"nodes": True},
}
# Fairy-Max and Phalanx keep clocks only: the move time and the node count are Stockfish's.
CLOCK_CONTROLS = ["1+0.01", "3+0.03", "10+0.1", "40/5"]
# xboard under Xvfb takes 10 to 25 ms of every move (its debug log shows it), more than
# the 10 ms increment of the fastest control: there both engines' clocks run down until
# one falls, whatever they do. Games through xboard use the others.
XBOARD_CONTROLS = ["3+0.03", "10+0.1", "40/5"]
MAX_PLIES = 300
READY_LIMIT = 1.0  # seconds from "isready" to "readyok"


class Lines:
    """The output of a process, read by a thread into a queue of (arrival time, line);
    None marks the end of the output."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in stream:
            self.queue.put((time.monotonic(), line.rstrip("\n")))
        self.queue.put((time.monotonic(), None))

    def next(self, timeout):
        """The next line, or (None, "") when none came within timeout seconds."""
        try:
            return self.queue.get(timeout=max(timeout, 0))
        except queue.Empty:
            return None, ""


class Korvane(referee.Uci):
    """Korvane over UCI, with every line kept and its error output collected."""

    def __init__(self, command, options):
        self.lines = None
        self.errors = []
        self.transcript = []
        super().__init__(command, options, stderr=subprocess.PIPE)

    def start_reading(self):
        if self.lines is None:
            self.lines = Lines(self.process.stdout)
            threading.Thread(target=lambda: self.errors.extend(l.rstrip() for l in self.process.stderr),
                             daemon=True).start()

    def next(self, timeout):
        self.start_reading()
        arrived, line = self.lines.next(timeout)
        if line is None and arrived is not None:
            raise EOFError("the engine ended")
        if line:
            self.transcript.append(line)
        return arrived, line

    def wait(self, prefix, timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            arrived, line = self.next(deadline - time.monotonic())
            if arrived is None:
                raise TimeoutError(f"no '{prefix}' within {timeout} s")
            if line.startswith(prefix):
                return line

    def option_range(self, name):
        for line in self.transcript:
            if line.startswith(f"option name {name} type spin"):
                words = line.split()
                return int(words[words.index("min") + 1]), int(words[words.index("max") + 1])
        return None


class Winboard(referee.Uci):
    """A WinBoard engine (Fairy-Max, Phalanx) as the opponent: kept in force mode until it
    is first asked to move, then answering each move it is sent. (Its pipes are sent to
    and closed as a UCI engine's are.)"""

    def __init__(self, command, control):
        self.process = subprocess.Popen(command, shell=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = Lines(self.process.stdout)
        self.playing = False
        self.send("xboard")
        self.send("protover 2")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            _, line = self.lines.next(deadline - time.monotonic())
            if line is None or "done=1" in (line or ""):
                break
        c = CONTROLS[control]
        base = int(c["base"])
        self.send("new")
        self.send("easy")
        self.send("force")
        self.send(f"level {c.get('moves', 0)} {base // 60}:{base % 60:02d} {c['inc']:g}")

    def move(self, clocks, side, played, timeout):
        """Tells the clocks and the move just played (None for none), lets the engine move,
        and returns its move in coordinates, or (None, reason) when it resigned or
        claimed a result."""
        other = "b" if side == "w" else "w"
        self.send(f"time {max(int(clocks[side] * 100), 1)}")
        self.send(f"otim {max(int(clocks[other] * 100), 1)}")
        if played is not None:
            self.send(played)
        if not self.playing:
            self.send("go")
            self.playing = True
        deadline = time.monotonic() + timeout
        while True:
            _, line = self.lines.next(deadline - time.monotonic())
            if line is None:
                return None, "the opponent stopped answering"
            words = line.split()
            if not words:
                continue
            if words[0] == "move" and len(words) > 1:
                return castling_in_coordinates(words[1], side), None
            if words[0] == "resign" or "resign" in line.lower() and line.startswith("tellics"):
                return None, "the opponent resigned"
            if words[0] in ("1-0", "0-1", "1/2-1/2"):
                return None, f"the opponent claimed {line}"
            if line.startswith("Illegal move"):
                return None, f"the opponent refused a move: {line}"


def castling_in_coordinates(move, side):
    rank = "1" if side == "w" else "8"
    if move.lower() in ("o-o", "0-0"):
        return "e" + rank + "g" + rank
    if move.lower() in ("o-o-o", "0-0-0"):
        return "e" + rank + "c" + rank
    return move


def chess960_start(rng):
    """A Fischer Random start position with Shredder castling letters."""
    row = [None] * 8
    row[rng.choice([0, 2, 4, 6])] = "b"
    row[rng.choice([1, 3, 5, 7])] = "b"
    for piece in ("q", "n", "n"):
        row[rng.choice([i for i in range(8) if row[i] is None])] = piece
    rook, king, rook2 = [i for i in range(8) if row[i] is None]
    row[rook], row[king], row[rook2] = "r", "k", "r"
    black = "".join(row)
    files = "abcdefgh"
    castling = (files[rook2] + files[rook]).upper() + files[rook2] + files[rook]
    return f"{black}/pppppppp/8/8/8/8/PPPPPPPP/{black.upper()} w {castling} - 0 1"


def plies_of(fen):
    words = fen.split()
    return 2 * (int(words[5]) - 1) + (1 if words[1] == "b" else 0)


class Checker:
    """Checks lines of moves with the rules process: how many moves of a line can be
    played, in order, from a root (Stockfish plays "position ... moves" up to the first
    move that is not legal; the plies of the position it reaches tell how far it got)."""

    def __init__(self, rules, start):
        self.rules = rules
        self.start = start
        self.known = {}
        self.root_plies = {}

    def fen_after(self, moves):
        engine = self.rules.engine
        engine.send(referee.position_command(self.start, moves))
        engine.send("d")
        fen = ""
        while True:
            line = self.rules.line()
            if line.startswith("Fen:"):
                fen = line[5:].strip()
            elif line.startswith("Checkers:"):
                return fen

    def playable(self, root, line):
        """The number of moves of line that can be played one after another from root."""
        key = (tuple(root), tuple(line))
        if key not in self.known:
            if key[0] not in self.root_plies:
                self.root_plies[key[0]] = plies_of(self.fen_after(root))
            self.known[key] = plies_of(self.fen_after(root + line)) - self.root_plies[key[0]]
        return self.known[key]


class Game:
    """One game's set-up, drawn from the seed, and what was seen in it."""

    def __init__(self, number, rng, args, options_range, turns):
        self.number = number
        self.xboard = rng.random() < args.xboard_share
        self.korvane_white = rng.random() < 0.5
        self.ponder = rng.random() < 0.4
        self.options = {
            "Threads": rng.choice([1, 2]),
            "Hash": int(2 ** rng.uniform(0, 8)),  # 1 to 256, small sizes as often as large
            "MultiPV": rng.randint(1, 3),
            "OwnBook": rng.choice(["true", "false"]),
            "Ponder": "true" if self.ponder else "false",
        }
        # The strength limit is a UCI option: WinBoard has none.
        self.limit = not self.xboard and rng.random() < 0.3
        low, high = options_range.get("UCI_Elo", (1200, 2400))
        self.elo = rng.randint(low, high) if self.limit else None
        self.chess960 = not self.xboard and rng.random() < 0.15
        if self.xboard:
            self.opponent = rng.choice(["fairymax", "phalanx"])
        else:
            self.opponent = "stockfish" if self.chess960 else rng.choice(["stockfish", "stockfish", "fairymax",
                                                                          "phalanx"])
        # The controls in turn for each kind of game, so that a short run meets them all.
        controls = XBOARD_CONTROLS if self.xboard else list(CONTROLS) if self.opponent == "stockfish" \
            else CLOCK_CONTROLS
        kind = (self.xboard, self.opponent == "stockfish")
        self.control = controls[turns[kind] % len(controls)]
        turns[kind] += 1
        self.nodes = rng.randint(5000, 60000)
        self.stockfish_options = (
            [("UCI_LimitStrength", "true"), ("UCI_Elo", str(rng.randint(1350, 2000)))] if rng.random() < 0.6
            else [("Skill Level", str(rng.randint(0, 8)))])
        self.start = chess960_start(rng) if self.chess960 else "startpos"
        self.opening = [] if self.chess960 else rng.choice(referee.OPENINGS).split()[: rng.choice([0, 2, 4, 6])]
        self.isready_chance = 0.3
        self.rng = random.Random(rng.random())
        self.faults = []
        self.result = None  # Korvane's score: 1, 0.5, 0
        self.reason = ""
        self.plies = 0
        self.largest_overrun = None  # seconds past the clock (negative: left over)
        self.movetime_overrun = None
        self.slowest_ready = 0.0

    def fault(self, kind, detail):
        self.faults.append((kind, detail))

    def labels(self):
        """The option values this game is counted under in the tables."""
        o = self.options
        hash_band = "1" if o["Hash"] == 1 else "2-16" if o["Hash"] <= 16 else "17-64" if o["Hash"] <= 64 else "65-256"
        return [
            ("protocol", "WinBoard (xboard)" if self.xboard else "UCI"),
            ("opponent", self.opponent),
            ("Threads", str(o["Threads"])),
            ("Hash", hash_band),
            ("MultiPV", str(o["MultiPV"]) if not self.xboard else "-"),
            ("Ponder", o["Ponder"]),
            ("UCI_LimitStrength", "true" if self.limit else "false"),
            ("OwnBook", o["OwnBook"] if not self.xboard else "-"),
            ("UCI_Chess960", "true" if self.chess960 else "false"),
        ]


def go_words(game, clocks, to_go):
    c = CONTROLS[game.control]
    if "movetime" in c:
        return f"movetime {int(c['movetime'] * 1000)}"
    if "nodes" in c:
        return f"nodes {game.nodes}"
    inc = int(c["inc"] * 1000)
    words = f"wtime {max(int(clocks['w'] * 1000), 1)} btime {max(int(clocks['b'] * 1000), 1)} winc {inc} binc {inc}"
    if "moves" in c:
        words += f" movestogo {to_go}"
    return words


def expected_think(game, clocks, side):
    c = CONTROLS[game.control]
    if "movetime" in c:
        return c["movetime"]
    if "nodes" in c:
        return 0.05
    return clocks[side] / 25 + c["inc"]


class UciGame:
    """One game with Korvane over UCI."""

    def __init__(self, game, args):
        self.game = game
        self.args = args
        self.rules = referee.Rules(args.stockfish, chess960=game.chess960)
        self.checker = Checker(self.rules, game.start)
        options = list(game.options.items())
        if game.chess960:
            options.append(("UCI_Chess960", "true"))
        self.korvane = Korvane(args.engine, [(k, str(v)) for k, v in options])
        if game.limit:
            self.korvane.send("setoption name UCI_LimitStrength value true")
            self.korvane.send(f"setoption name UCI_Elo value {game.elo}")
            self.korvane.ready()
        self.opponent = None
        self.pondering = None  # (root moves, expected opponent move) while Korvane ponders
        self.plies = 0

    def start_opponent(self):
        g = self.game
        if g.opponent == "stockfish":
            options = [("Threads", "1"), ("Hash", "16")] + g.stockfish_options
            if g.chess960:
                options.append(("UCI_Chess960", "true"))
            self.opponent = referee.Uci(self.args.stockfish, options)
            self.opponent.send("ucinewgame")
            self.opponent.ready()
        else:
            self.opponent = Winboard(shutil.which(g.opponent) or f"/usr/games/{g.opponent}", g.control)

    # -- Korvane's searches ---------------------------------------------------------------

    def check_pv_lines(self, root, lines, where):
        for line in lines:
            words = line.split()
            if words[:1] != ["info"] or "pv" not in words:
                continue
            pv = words[words.index("pv") + 1:]
            done = self.checker.playable(root, pv)
            if done < len(pv):
                self.game.fault("pv line not playable", f"{where}: '{pv[done]}' (move {done + 1}) in: {line}")

    def read_search(self, started, think, root, where, ponder=False):
        """Reads Korvane's lines up to its bestmove (sending "isready" at a random moment
        now and then) and returns (arrival time of bestmove, its words, the lines)."""
        g = self.game
        lines = []
        ready_at = None
        if not ponder and g.rng.random() < g.isready_chance:
            ready_at = started + g.rng.uniform(0, max(think, 0.01) * 0.8)
        ready_sent = None
        limit = started + max(think * 4, 5.0) + 30
        while True:
            wait = limit - time.monotonic()
            if ready_at is not None and ready_sent is None:
                wait = min(wait, ready_at - time.monotonic())
            arrived, line = self.korvane.next(wait)
            if arrived is None:
                if time.monotonic() >= limit:
                    raise TimeoutError(f"{where}: no bestmove")
                self.korvane.send("isready")
                ready_sent = time.monotonic()
                continue
            if line == "readyok" and ready_sent is not None:
                latency = arrived - ready_sent
                g.slowest_ready = max(g.slowest_ready, latency)
                if latency > READY_LIMIT:
                    g.fault("slow readyok", f"{where}: {latency:.2f} s")
                ready_sent = None
                ready_at = None
                continue
            if line.startswith("bestmove"):
                if ready_sent is not None:
                    # The answer may come after the move; it must still come.
                    answer = self.korvane.wait("readyok", timeout=READY_LIMIT + 1)
                    latency = time.monotonic() - ready_sent
                    g.slowest_ready = max(g.slowest_ready, latency)
                    if latency > READY_LIMIT or not answer:
                        g.fault("slow readyok", f"{where}: {latency:.2f} s")
                self.check_pv_lines(root, lines, where)
                return arrived, line.split(), lines
            lines.append(line)

    def korvane_move(self, moves, clocks, side, to_go, where, opponent_move_at):
        """Korvane's move in the position after moves: from its ponder search when that
        is going on, else from a new search. Returns (the words of its bestmove line, the
        seconds it took from the opponent's move or from "go")."""
        g = self.game
        go = go_words(g, clocks, to_go)
        think = expected_think(g, clocks, side)
        if self.pondering is not None:
            root, expected = self.pondering
            self.pondering = None
            hit = moves[-1] == expected
            # A bestmove sent while pondering, before ponderhit or stop, breaks the rules.
            while True:
                arrived, line = self.korvane.next(0)
                if arrived is None:
                    break
                if line.startswith("bestmove"):
                    g.fault("bestmove while pondering", f"{where}: {line}")
            started = opponent_move_at
            if hit:
                self.korvane.send("ponderhit")
                arrived, words, _ = self.read_search(started, think, root, where + " (ponderhit)")
                return words, arrived - started
            self.korvane.send("stop")
            _, words, _ = self.read_search(started, think, root, where + " (ponder miss)", ponder=True)
            if len(words) > 1 and words[1] != "(none)" and self.checker.playable(root, words[1:2]) != 1:
                g.fault("illegal move", f"{where}: the stopped ponder search's {words[1]}")
        self.korvane.send(referee.position_command(g.start, moves))
        started = time.monotonic()
        self.korvane.send("go " + go)
        arrived, words, _ = self.read_search(started, think, moves, where)
        return words, arrived - started

    def start_pondering(self, moves, clocks, to_go):
        self.korvane.send(referee.position_command(self.game.start, moves))
        self.korvane.send("go ponder " + go_words(self.game, clocks, to_go))
        self.pondering = (moves, moves[-1])

    # -- the game -------------------------------------------------------------------------

    def play(self):
        g = self.game
        self.start_opponent()
        self.korvane.send("ucinewgame")
        self.korvane.ready()
        c = CONTROLS[g.control]
        clocks = {"w": c.get("base", 0.0), "b": c.get("base", 0.0)}
        made = {"w": 0, "b": 0}
        korvane_side = "w" if g.korvane_white else "b"
        moves = list(g.opening)
        seen = {}
        opponent_move_at = time.monotonic()
        while True:
            self.plies = len(moves)
            fen, check, legal = self.rules.state(moves, g.start)
            side = fen.split()[1]
            key = " ".join(fen.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            mine = 1.0 if side != korvane_side else 0.0
            if not legal:
                return (mine, "checkmate") if check else (0.5, "stalemate")
            if seen[key] >= 3:
                return 0.5, "repetition"
            if int(fen.split()[4]) >= 100:
                return 0.5, "fifty moves"
            if referee.bare(fen):
                return 0.5, "insufficient material"
            if len(moves) >= MAX_PLIES:
                return 0.5, "length"
            to_go = c["moves"] - made[side] % c["moves"] if "moves" in c else 0
            where = f"game {g.number} ply {len(moves) + 1}"
            if side == korvane_side:
                words, spent = self.korvane_move(moves, clocks, side, to_go, where, opponent_move_at)
                move = words[1] if len(words) > 1 else "(none)"
                if move not in legal:
                    g.fault("illegal move", f"{where}: {move} in {fen}")
                    return 0.0, f"illegal move {move}"
                if len(words) >= 4 and words[2] == "ponder" and self.checker.playable(moves, words[1:4:2]) != 2:
                    g.fault("ponder move not playable", f"{where}: {' '.join(words)}")
            else:
                spent, move, gave_up = self.opponent_move(moves, clocks, side, to_go, legal)
                if gave_up:
                    return 1.0, gave_up
                opponent_move_at = time.monotonic()
            moves.append(move)
            if self.time_used(side, korvane_side, spent, clocks, made, where):
                return (0.0 if side == korvane_side else 1.0), f"{'Korvane' if side == korvane_side else 'the opponent'} lost on time"
            if side == korvane_side and g.ponder and len(words) >= 4 and words[2] == "ponder" and \
                    self.checker.playable(moves, words[3:4]) == 1:
                self.start_pondering(moves + [words[3]], clocks, to_go)

    def time_used(self, side, korvane_side, spent, clocks, made, where):
        """Takes the time off the mover's clock; True when the clock ran out."""
        g = self.game
        c = CONTROLS[g.control]
        made[side] += 1
        if "movetime" in c:
            if side == korvane_side:
                over = spent - c["movetime"]
                g.movetime_overrun = over if g.movetime_overrun is None else max(g.movetime_overrun, over)
            return False
        if "nodes" in c:
            return False
        left = clocks[side] - spent
        if side == korvane_side:
            over = -left
            g.largest_overrun = over if g.largest_overrun is None else max(g.largest_overrun, over)
        if left < 0:
            if side == korvane_side:
                g.fault("loss on time", f"{where}: {spent:.3f} s spent with {clocks[side]:.3f} s left")
            return True
        clocks[side] = left + c["inc"]
        if "moves" in c and made[side] % c["moves"] == 0:
            clocks[side] += c["base"]
        return False

    def opponent_move(self, moves, clocks, side, to_go, legal):
        g = self.game
        started = time.monotonic()
        if isinstance(self.opponent, Winboard):
            last = moves[-1] if moves and self.opponent.playing else None
            if not self.opponent.playing:
                self.opponent.send("force")
                for m in moves:
                    self.opponent.send(m)
            move, reason = self.opponent.move(clocks, side, last, timeout=max(clocks[side] * 3, 10))
            if move is None:
                return 0, None, reason
        else:
            self.opponent.send(referee.position_command(g.start, moves))
            self.opponent.send("go " + go_words(g, clocks, to_go))
            words = self.opponent.wait("bestmove").split()
            move = words[1] if len(words) > 1 else "(none)"
        spent = time.monotonic() - started
        if move not in legal:
            return spent, None, f"the opponent played the illegal {move}"
        return spent, move, None

    def finish(self):
        """Quits both engines; Korvane must end by itself with exit code 0."""
        g = self.game
        if self.opponent is not None:
            self.opponent.quit()
        self.rules.engine.quit()
        process = self.korvane.process
        if process.poll() is None:
            try:
                self.korvane.send("quit")
                code = process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                g.fault("no exit after quit", f"game {g.number}")
                code = 0
            except (BrokenPipeError, OSError):
                code = process.wait()
        else:
            code = process.returncode
        if code != 0:
            g.fault("exit code", f"game {g.number}: {code}")
        time.sleep(0.1)
        for line in self.korvane.errors:
            g.fault("error output", f"game {g.number}: {line}")


def play_uci(game, args):
    match = UciGame(game, args)
    try:
        game.result, game.reason = match.play()
        game.plies = match.plies
    except (EOFError, TimeoutError, BrokenPipeError) as problem:
        kind = "crash" if isinstance(problem, EOFError) and match.korvane.process.poll() is not None else "hang"
        game.fault(kind, f"game {game.number}: {problem}")
        game.result, game.reason = 0.0, f"{kind}: {problem}"
    finally:
        match.finish()


def play_xboard(game, args):
    """One game of Korvane over WinBoard through xboard, headless."""
    work = tempfile.mkdtemp(prefix=f"soak-xboard-{game.number}-", dir=args.work)
    wrapper = os.path.join(work, "korvane.sh")
    with open(wrapper, "w") as out:
        # The exit code of the engine, which xboard does not report, written by a subshell
        # that outlives this script should xboard kill it after "quit".
        # (A background job reads /dev/null unless told otherwise: its input is named.)
        out.write(f"#!/bin/sh\ntrap '' TERM INT HUP\nexec 3<&0\n"
                  f"('{os.path.abspath(args.engine)}' <&3 3<&-; echo $? > '{work}/exit-code') &\nwait\n")
    os.chmod(wrapper, 0o755)
    opponent = shutil.which(game.opponent) or f"/usr/games/{game.opponent}"
    first, second = (wrapper, opponent) if game.korvane_white else (opponent, wrapper)
    c = CONTROLS[game.control]
    base = int(c["base"])
    control = ["-tc", f"{base // 60}:{base % 60:02d}"]
    control += ["-mps", str(c["moves"])] if "moves" in c else ["-inc", f"{c['inc']:g}"]
    xboard = shutil.which("xboard") or "/usr/games/xboard"
    command = ["xvfb-run", "-a", xboard, "-fcp", first, "-fd", work, "-scp", second, "-sd", work, "-mg", "1",
               *control, "-ponder" if game.ponder else "-xponder", "-xanimate", "-xhighlight", "-defaultHashSize", str(game.options["Hash"]),
               "-smpCores", str(game.options["Threads"]), "-autoCallFlag", "true", "-xexit",
               "-sgf", os.path.join(work, "games.pgn"), "-debug", "-nameOfDebugFile", os.path.join(work, "debug.txt")]
    try:
        with open(os.path.join(work, "xboard.out"), "w") as out:
            subprocess.run(command, cwd=work, stdout=out, stderr=subprocess.STDOUT, timeout=900)
    except subprocess.TimeoutExpired:
        game.fault("hang", f"game {game.number}: xboard did not finish")
    record = read_text(os.path.join(work, "games.pgn"))
    debug = read_text(os.path.join(work, "debug.txt"))
    result = re.search(r'\[Result "([^"]*)"\]', record)
    ending = re.findall(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", record)
    token = result.group(1) if result else "*"
    game.reason = ending[-1][0] if ending else "no result"
    scores = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}
    if token not in scores:
        game.fault("no result", f"game {game.number}: '{token}'")
        game.result = 0.5
    else:
        game.result = scores[token] if game.korvane_white else 1 - scores[token]
    korvane_lost = game.result == 0.0
    if re.search(r"illegal|forfeit|flag|on time|disconnect|crash|exit", game.reason, re.I) and korvane_lost:
        game.fault("improper end", f"game {game.number}: {game.reason}")
    # The time of each move, as xboard saw it: from the last line sent to Korvane to its
    # move, against the clock xboard gave it just before.
    label = "first" if game.korvane_white else "second"
    left, sent = None, None
    for line in debug.splitlines():
        match = re.match(r"^(\d+) ([<>])(first|second)\s*: (.*)$", line)
        if not match or match.group(3) != label:
            continue
        at, direction, text = int(match.group(1)) / 1000, match.group(2), match.group(4).strip()
        if direction == ">":
            if text.startswith("time "):
                left = int(text.split()[1]) / 100
            sent = at
        elif text.startswith("move ") and left is not None and sent is not None:
            over = (at - sent) - left
            game.largest_overrun = over if game.largest_overrun is None else max(game.largest_overrun, over)
    for pattern in ("illegal move", "error writing", "exited unexpectedly", "lost connection"):
        for line in debug.splitlines():
            if pattern in line.lower() and "Korvane" in line:
                game.fault("xboard log", f"game {game.number}: {line.strip()}")
    own = os.path.join(work, "WinboardGames.pgn")
    if not os.path.exists(own) or os.path.getsize(own) == 0:
        game.fault("game file", f"game {game.number}: no WinboardGames.pgn")
    elif shutil.which("pgn-extract") or os.path.exists("/usr/games/pgn-extract"):
        extract = shutil.which("pgn-extract") or "/usr/games/pgn-extract"
        log = os.path.join(work, "extract.log")
        subprocess.run([extract, "-s", "-l" + log, "-o" + os.path.join(work, "extract.pgn"), own],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if read_text(log).strip():
            game.fault("game file", f"game {game.number}: pgn-extract: {read_text(log).strip()[:200]}")

        def moves_only(path):
            out = subprocess.run([extract, "-s", "--notags", "-C", "-N", "-V", "--nomovenumbers", "--noresults",
                                  "-w100000", path], capture_output=True, text=True).stdout
            return " ".join(out.split())
        ours, theirs = moves_only(own).split(), moves_only(os.path.join(work, "games.pgn")).split()
        # The engine's answer to the last move may cross the end xboard declares with
        # Korvane to move (its flag, the opponent's claim, an adjudication): sent before
        # the engine read "result", it is in the engine's record but not in xboard's.
        korvane_to_move = (len(theirs) % 2 == 0) == game.korvane_white
        if ours != theirs and not (korvane_to_move and ours[:-1] == theirs):
            game.fault("game file", f"game {game.number}: other moves than xboard's record")
    code = read_text(os.path.join(work, "exit-code")).strip()
    if code != "0":
        game.fault("exit code", f"game {game.number}: '{code or 'none recorded'}'")
    if not game.faults and not args.keep:
        shutil.rmtree(work, ignore_errors=True)


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def announced_ranges(engine):
    korvane = Korvane(engine, [])
    ranges = {"UCI_Elo": korvane.option_range("UCI_Elo")}
    korvane.quit()
    return {k: v for k, v in ranges.items() if v}


def table(title, rows, header):
    print(f"\n{title}")
    widths = [max(len(str(x)) for x in column) for column in zip(header, *rows)]
    for row in [header] + rows:
        print("  " + "  ".join(str(x).ljust(w) if i in (0, len(row) - 1) and header[-1] == "first" or i == 0
                               else str(x).rjust(w) for i, (x, w) in enumerate(zip(row, widths))).rstrip())


def report(games):
    by_control = collections.OrderedDict((c, []) for c in CONTROLS)
    for g in games:
        by_control[g.control].append(g)
    rows = []
    for control, gs in by_control.items():
        if gs:
            score = sum(g.result for g in gs if g.result is not None)
            rows.append([control, len(gs), f"{score:g}", sum(len(g.faults) for g in gs)])
    table("Games by control", rows, ["control", "games", "Korvane's score", "faults"])
    by_option = {}
    names = []
    for g in games:
        for name, value in g.labels():
            by_option.setdefault((name, value), []).append(g)
            if name not in names:
                names.append(name)
    rows = [[f"{name}={value}", len(gs), sum(len(g.faults) for g in gs)]
            for (name, value), gs in sorted(by_option.items(), key=lambda item: (names.index(item[0][0]), item[0][1]))]
    table("Games by option", rows, ["option", "games", "faults"])
    kinds = collections.OrderedDict()
    for g in games:
        for kind, detail in g.faults:
            kinds.setdefault(kind, []).append(detail)
    if kinds:
        table("Faults by kind", [[k, len(v), v[0][:100]] for k, v in kinds.items()], ["kind", "count", "first"])
    else:
        print("\nFaults by kind: none")
    clock = [g for g in games if g.largest_overrun is not None]
    if clock:
        worst = max(clock, key=lambda g: g.largest_overrun)
        over = worst.largest_overrun
        text = f"{over * 1000:.0f} ms past the clock" if over > 0 else f"none; the closest move left {-over * 1000:.0f} ms"
        print(f"\nLargest time overrun: {text} (game {worst.number}, {worst.control})")
    timed = [g for g in games if g.movetime_overrun is not None]
    if timed:
        worst = max(timed, key=lambda g: g.movetime_overrun)
        print(f"Largest overrun of a 100 ms move time: {worst.movetime_overrun * 1000:.0f} ms (game {worst.number})")
    print(f"Slowest readyok during a search: {max(g.slowest_ready for g in games) * 1000:.0f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--engine", default=os.path.join(here, "build/release/korvane"))
    parser.add_argument("--games", type=int, default=20)
    parser.add_argument("--concurrency", type=int, default=1)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--xboard-share", type=float, default=0.15)
    parser.add_argument("--stockfish", default=shutil.which("stockfish") or "/usr/games/stockfish")
    parser.add_argument("--work", default=tempfile.gettempdir(), help="where the xboard games keep their files")
    parser.add_argument("--keep", action="store_true", help="keep the files of xboard games without faults")
    args = parser.parse_args()
    os.environ["PATH"] += ":/usr/games"
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(args.seed)
    ranges = announced_ranges(args.engine)
    turns = collections.Counter()
    games = [Game(n + 1, rng, args, ranges, turns) for n in range(args.games)]
    jobs = list(games)
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not jobs:
                    return
                game = jobs.pop(0)
            started = time.monotonic()
            try:
                (play_xboard if game.xboard else play_uci)(game, args)
            except Exception as error:  # a game the harness could not finish was not checked
                game.faults.append(("harness error", f"{type(error).__name__}: {error}"))
            options = " ".join(f"{k}={v}" for k, v in game.options.items())
            result = "-" if game.result is None else f"{game.result:g}"
            with lock:
                print(f"game {game.number}: {'xboard' if game.xboard else 'UCI'} {game.control} against "
                      f"{game.opponent}, Korvane {'White' if game.korvane_white else 'Black'}"
                      f"{', Chess960' if game.chess960 else ''}{f', Elo {game.elo}' if game.limit else ''}; "
                      f"{options}: {result} ({game.reason}{f', {game.plies} plies' if game.plies else ''}); "
                      f"{len(game.faults)} faults; "
                      f"{time.monotonic() - started:.0f} s", flush=True)
                for kind, detail in game.faults:
                    print(f"  fault {kind}: {detail}", flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    report(games)
    return 1 if any(g.faults for g in games) else 0


if __name__ == "__main__":
    sys.exit(main())
