"""A UCI engine driven through its pipes, shared by the tools that check endgame results."""
import subprocess
import sys

MATE = 100000


def start(command, folder=None):
    """Starts the engine and waits for its identification."""
    engine = subprocess.Popen([command], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, bufsize=1)
    send(engine, "uci")
    wait_for(engine, "uciok")
    return engine


def send(engine, line):
    engine.stdin.write(line + "\n")


def wait_for(engine, word):
    while True:
        line = engine.stdout.readline()
        if not line:
            sys.exit("the engine ended")
        if line.startswith(word):
            return line


def search_score(engine, fen, limit):
    """Searches FEN afresh with "go LIMIT" and returns the last score for the side to move:
    centipawns, a mate as +-MATE, and 0 when there is no score (checkmate or stalemate)."""
    send(engine, "ucinewgame")
    send(engine, "isready")
    wait_for(engine, "readyok")
    send(engine, "position fen " + fen)
    send(engine, "go " + limit)
    score = 0
    while True:
        line = engine.stdout.readline()
        if not line:
            sys.exit("the engine ended")
        words = line.split()
        if "score" in words:
            k = words.index("score")
            kind, number = words[k + 1], int(words[k + 2])
            if kind == "mate":
                # "mate 0": the side to move is mated.
                score = MATE if number > 0 else -MATE
            else:
                score = number
        if line.startswith("bestmove"):
            return score


def quit(engine):
    send(engine, "quit")
    engine.wait()
