#!/usr/bin/env bash
# The strength limit against a public scale: Korvane with UCI_LimitStrength at UCI_Elo X
# against Debian's Stockfish with UCI_LimitStrength at UCI_Elo Y (Y defaults to X; its
# lowest setting is 1350), from balanced openings with both colours, at 10 s + 0.1 s a
# game, through tools/referee.py (which keeps the clocks and the rules and prints the
# score and the Elo difference with its 95 % interval).
#
#   tools/strength_match.sh ENGINE X [Y] [GAMES] [CONCURRENCY]
#
# for example tools/strength_match.sh build/optimised/korvane 1800 1800 60 2.
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${1:?usage: $0 ENGINE X [Y] [GAMES] [CONCURRENCY]}
mine=${2:?usage: $0 ENGINE X [Y] [GAMES] [CONCURRENCY]}
theirs=${3:-$mine}
games=${4:-60}
concurrency=${5:-1}
stockfish=$(command -v stockfish || echo /usr/games/stockfish)
exec python3 tools/referee.py --games "$games" --concurrency "$concurrency" --time 10 --increment 0.1 \
  --engine "korvane$mine=$engine,UCI_LimitStrength=true,UCI_Elo=$mine" \
  --engine "stockfish$theirs=$stockfish,UCI_LimitStrength=true,UCI_Elo=$theirs,Threads=1,Hash=16"
