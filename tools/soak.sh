#!/usr/bin/env bash
# Soak test: many games of Korvane against Debian's engines with random options, every
# answer checked (tools/soak.py --help). Builds the Release engine first when it is not
# there; every argument goes to tools/soak.py.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$PATH:/usr/games"
for tool in stockfish fairymax phalanx xboard xvfb-run pgn-extract; do
  command -v "$tool" >/dev/null || { echo "tools/soak.sh needs $tool (Debian: stockfish fairymax phalanx xboard xvfb pgn-extract)" >&2; exit 1; }
done
if [ ! -x build/release/korvane ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j"$(nproc 2>/dev/null || echo 2)" --target korvane
fi
exec python3 tools/soak.py "$@"
