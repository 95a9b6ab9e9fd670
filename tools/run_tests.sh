#!/usr/bin/env bash
# Builds Korvane and runs every test: the unit and protocol tests in a Release build; the
# bench signature check (Release only); the games through real interfaces (xboard,
# polyglot, Fairy-Max: test names InterfaceGames.*); the game review on a one-node Slurm
# and with GNU parallel (AnnotateCluster.*); the optimised engine of
# tools/build.sh against the same signature and a perft count; the unit tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; the protocol tests that drive the
# engine's threads (and the web page's server) under ThreadSanitizer; the web page in
# headless Chromium; and the fuzz targets of fuzz/, each over its corpus and then for a
# short time (tools/fuzz.sh).
#
# With --quick, for use while working: the layer and layout checks, the Release build, its
# unit tests and the bench signature only (no interface games, optimised build or sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
command -v clang-format >/dev/null || need+=(clang-format)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v stockfish >/dev/null || [ -x /usr/games/stockfish ] || need+=(stockfish)
# Gaviota's three-man tables, the independent reference for the KPK bitbase.
{ [ -f /usr/include/gtb-probe.h ] && [ -d /usr/share/gaviotatb/gtb4 ]; } || need+=(gaviotatb libgaviotatb-dev)
# An outside PGN reader for the engine's game file, and its list of openings, which the
# opening names are read from.
{ command -v pgn-extract >/dev/null || [ -x /usr/games/pgn-extract ]; } && [ -f /usr/share/pgn-extract/eco.pgn ] ||
  need+=(pgn-extract)
# The source of the shipped opening book, which a test rebuilds it from.
[ -f /usr/share/games/gnuchess/book.bin ] || need+=(gnuchess-book)
# What the build needs for the web page of `korvane serve`: Debian's HTTP server library
# and JSON reader, node and npm (the page's packages), pkg-config to find the library.
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/httplib.h ] || need+=(libcpp-httplib-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ "$quick" = 0 ]; then
  # The browser that plays through the page, headless.
  command -v chromium >/dev/null || need+=(chromium)
  # The optimised engine's compiler, linker and profile merger (tools/build.sh).
  command -v clang++ >/dev/null || need+=(clang)
  command -v ld.lld >/dev/null || need+=(lld)
  command -v llvm-profdata >/dev/null || need+=(llvm)
  # libFuzzer and the sanitizers' runtimes for Clang (tools/fuzz.sh).
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-14-dev)
  # The interfaces the engine is played through, headless.
  command -v xboard >/dev/null || [ -x /usr/games/xboard ] || need+=(xboard)
  command -v xvfb-run >/dev/null || need+=(xvfb xauth)
  command -v fairymax >/dev/null || [ -x /usr/games/fairymax ] || need+=(fairymax)
  command -v polyglot >/dev/null || [ -x /usr/games/polyglot ] || need+=(polyglot)
  # A one-node Slurm (slurm-wlm's controller, node daemon and commands, with munge) and
  # GNU parallel, which the review's cluster scripts are run on.
  command -v slurmctld >/dev/null || need+=(slurmctld)
  command -v slurmd >/dev/null || need+=(slurmd)
  command -v sbatch >/dev/null || need+=(slurm-client)
  command -v munged >/dev/null || need+=(munge)
  command -v parallel >/dev/null || need+=(parallel)
fi
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

# The layer order of the source folders (see the README): no file includes a higher layer.
./tools/check_layers.py
# The layout of every source, as .clang-format gives it (tools/check_format.sh --fix).
./tools/check_format.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs" -L unit)
# The behaviour signature: the bench node total against tools/bench.signature.
(cd build/release && ctest --output-on-failure -L signature)
if [ "$quick" = 1 ]; then
  echo "quick lane passed: layers, layout, Release build, unit tests and bench signature"
  exit 0
fi
# The interface games one at a time: each engine needs its own core to keep its clock.
(cd build/release && ctest --output-on-failure -j1 -L interface)
# The game review split into shards on a one-node Slurm and with GNU parallel, merged back
# to the bytes of one run.
(cd build/release && ctest --output-on-failure -j1 -L cluster)

# The web page in a real browser: Debian's Chromium, headless, driven by puppeteer-core
# (installed from its lock file beside the build; it downloads no browser).
browser_test=build/release/browser-test
mkdir -p "$browser_test"
if [ ! -d "$browser_test/node_modules" ] || ! cmp -s tests/serve/browser/package-lock.json "$browser_test/package-lock.json"; then
  cp tests/serve/browser/package.json tests/serve/browser/package-lock.json "$browser_test"/
  (cd "$browser_test" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
cp tests/serve/browser/play_and_analyse.mjs tests/serve/browser/games.mjs "$browser_test"/
node "$browser_test/play_and_analyse.mjs" build/release/korvane "$browser_test/page.png"

# The optimised engine as the README builds it (another compiler, link-time optimisation,
# a profile): the same signature, and the same move-path count from the start position.
./tools/build.sh build/optimised
./tools/check_bench.sh build/optimised/korvane
perft=$(build/optimised/korvane perft 5 | sed -n 's/^Nodes searched: *\([0-9]*\).*/\1/p')
[ "$perft" = 4865609 ] || { echo "FAILED: the optimised engine's perft 5 gave '$perft', not 4865609"; exit 1; }
echo "optimised engine: perft 5 gives $perft, as it should"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs" -L unit)

# The search thread, stopping, pondering and analysis restarts under ThreadSanitizer: the
# protocol tests and the stress harness fail when the engine's error output holds a sanitizer report;
# four engines search side by side in one process; live reports come from the search thread;
# a limited search at either pace.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target korvane test_protocol test_serve test_control
(cd build/tsan && ctest --output-on-failure -j1 -R 'UciEngine|WinBoardEngine|StressHarness|ServeHttp|Engines\.|LiveReports\.|LimitedPace\.')

# Every outside input the fuzz targets read (FEN, move text, PGN, Polyglot and book files,
# bitbase files): each target over its corpus, then 25 seconds of new inputs.
./tools/fuzz.sh 25
