#!/usr/bin/env bash
# The strength limit against a public scale: Korvane with UCI_LimitStrength at UCI_Elo X
# against Debian's Stockfish with UCI_LimitStrength at UCI_Elo Y (Y defaults to X; its
# lowest setting is 1350), from balanced openings with both colours, at 10 s + 0.1 s a
# game unless told otherwise, through tools/referee.py (which keeps the clocks and the
# rules and prints the score and the Elo difference with its 95 % interval).
#
#   tools/strength_match.sh ENGINE X [Y] [GAMES] [CONCURRENCY] [SECONDS] [INCREMENT]
#
# for example tools/strength_match.sh build/optimised/korvane 1800 1800 60 2, or at the
# control Stockfish's limit is calibrated at: ... 2200 2200 60 2 60 0.6. Stockfish's "Move
# Overhead" is OVERHEAD milliseconds. Stockfish plans with the overhead times the moves to
# go (about fifty), so it must fit the control: by default it is a hundredth of the base
# time, from 10 ms (1 s + 0.01 s, where more leaves it no time for its first moves) to
# 100 ms (10 s and more, where its own default of 10 loses games on a loaded machine);
# 30 ms at 3 s + 0.03 s.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${1:?usage: $0 ENGINE X [Y] [GAMES] [CONCURRENCY] [SECONDS] [INCREMENT]}
mine=${2:?usage: $0 ENGINE X [Y] [GAMES] [CONCURRENCY] [SECONDS] [INCREMENT]}
theirs=${3:-$mine}
games=${4:-60}
concurrency=${5:-1}
seconds=${6:-10}
increment=${7:-0.1}
stockfish=$(command -v stockfish || echo /usr/games/stockfish)
overhead=${OVERHEAD:-$(python3 -c "print(max(10, min(100, round(float('$seconds') * 10))))")}
exec python3 tools/referee.py --games "$games" --concurrency "$concurrency" --time "$seconds" --increment "$increment" \
  --engine "korvane$mine=$engine,UCI_LimitStrength=true,UCI_Elo=$mine" \
  --engine "stockfish$theirs=$stockfish,UCI_LimitStrength=true,UCI_Elo=$theirs,Threads=1,Hash=16,Move Overhead=$overhead"
