#!/usr/bin/env bash
# The optimised engine: link-time optimisation and a profile-guided build trained on
# `korvane bench` (and a short perft for the move generator alone), linked as a
# position-dependent executable.
#
#   tools/build.sh [BUILD_DIR]        (default build/optimised; the engine is BUILD_DIR/korvane)
#
# Pass 1 builds an instrumented engine and runs the training, which leaves a profile
# beside each object file; pass 2 rebuilds the engine with that profile in the same folder.
# The unit tests are not part of this build: tools/run_tests.sh makes its own builds. For
# debugging, use a plain build:
#   cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DKORVANE_CHECKS=ON && cmake --build build/debug
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/optimised}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# A position-dependent executable (no PIE): the engine's many global tables are then
# addressed directly instead of through a base register, about 5% fewer instructions
# in the search. It still runs on any x86-64 machine; only its load address is fixed.
configure() {
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_LTO=ON -DKORVANE_PGO="$1" \
    -DCMAKE_CXX_FLAGS=-fno-pie -DCMAKE_EXE_LINKER_FLAGS=-no-pie >/dev/null
}

echo "== pass 1: instrumented engine" >&2
configure GENERATE
# A profile left by an earlier training or an older source would mislead the compiler.
find "$dir" -name '*.gcda' -delete
cmake --build "$dir" -j"$jobs" --target korvane
echo "== training: korvane bench and perft 5" >&2
(cd "$dir" && ./korvane bench >/dev/null && ./korvane perft 5 >/dev/null)

echo "== pass 2: optimised engine" >&2
configure USE
cmake --build "$dir" -j"$jobs" --target korvane
echo "built $dir/korvane" >&2
