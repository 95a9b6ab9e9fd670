#!/usr/bin/env bash
# The optimised engine: link-time optimisation and a profile-guided build trained on
# `korvane bench` (and a short perft for the move generator alone), linked as a
# position-dependent executable.
#
#   tools/build.sh [BUILD_DIR]        (default build/optimised; the engine is BUILD_DIR/korvane)
#
# Clang (with its lld linker and llvm-profdata) is used when the machine has all three
# (installed from Debian's packages when missing and this runs as root):
# for this engine's search it gives code that runs about 14% fewer instructions than
# GCC's with the same training. Without them, or with KORVANE_COMPILER=gcc, GCC builds
# it. Both are plain x86-64 code for any machine of that kind.
#
# Pass 1 builds an instrumented engine and runs the training, which leaves a profile
# (GCC: beside each object file; Clang: raw files merged into one); pass 2 rebuilds the
# engine with that profile in the same folder. KORVANE_EXTRA_FLAGS adds compiler flags to
# both passes (for example -g, for a profile with source lines). The unit tests are not part of this build:
# tools/run_tests.sh makes its own builds. For debugging, use a plain build:
#   cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DKORVANE_CHECKS=ON && cmake --build build/debug
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/optimised}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# The web page of `korvane serve` is built in: Debian's HTTP server library and JSON
# reader, pkg-config, and node with npm for the page's packages, installed from Debian's
# packages when missing and this runs as root; and pgn-extract, whose list of openings
# the page names its games' openings from.
missing=()
command -v pkg-config >/dev/null || missing+=(pkg-config)
[ -f /usr/include/httplib.h ] || missing+=(libcpp-httplib-dev)
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v python3 >/dev/null || missing+=(python3)
[ -f /usr/share/pgn-extract/eco.pgn ] || missing+=(pgn-extract)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "== installing ${missing[*]} for the web page's build" >&2
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
fi

compiler=${KORVANE_COMPILER:-auto}
has_clang() { command -v "${KORVANE_CXX:-clang++}" >/dev/null && command -v ld.lld >/dev/null && command -v llvm-profdata >/dev/null; }
if [ "$compiler" = auto ]; then
  # On a fresh machine the faster compiler is installed the way the test command installs
  # its tools (Debian's packages, when this runs as root); otherwise GCC builds it.
  if ! has_clang && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "== installing clang, lld and llvm for the faster build" >&2
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang lld llvm; } >&2 || true
  fi
  if has_clang; then
    compiler=clang
  else
    compiler=gcc
    echo "tools/build.sh: building with GCC; with clang++, ld.lld and llvm-profdata (Debian: clang lld llvm) the engine is about 14% faster" >&2
  fi
fi
case "$compiler" in
  gcc | clang) ;;
  *) echo "KORVANE_COMPILER must be gcc or clang" >&2; exit 2 ;;
esac
# KORVANE_CXX names the compiler command of that family (default g++ or clang++).
cxx=${KORVANE_CXX:-$([ "$compiler" = gcc ] && echo g++ || echo clang++)}

# A build folder keeps the compiler it was first configured with: start afresh when the
# other one is asked for.
mkdir -p "$dir"
if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.korvane-compiler" 2>/dev/null)" != "$compiler $cxx" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
echo "$compiler $cxx" >"$dir/.korvane-compiler"

# A position-dependent executable (no PIE): the engine's many global tables are then
# addressed directly instead of through a base register, about 5% fewer instructions
# in the search. It still runs on any x86-64 machine; only its load address is fixed.
profile_dir=$(cd "$dir" && pwd)/profile
configure() {  # configure GENERATE|USE
  if [ "$compiler" = gcc ]; then
    CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_LTO=ON \
      -DKORVANE_PGO="$1" -DCMAKE_CXX_FLAGS="-fno-pie -DKORVANE_WHOLE_PROGRAM ${KORVANE_EXTRA_FLAGS:-}" \
      -DCMAKE_EXE_LINKER_FLAGS=-no-pie >/dev/null
  else
    local pgo
    if [ "$1" = GENERATE ]; then
      pgo="-fprofile-instr-generate=$profile_dir/korvane-%p.profraw"
    else
      pgo="-fprofile-instr-use=$profile_dir/korvane.profdata"
    fi
    CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_LTO=OFF \
      -DKORVANE_PGO=OFF -DCMAKE_CXX_FLAGS="-fno-pie -flto=thin -DKORVANE_WHOLE_PROGRAM $pgo ${KORVANE_EXTRA_FLAGS:-}" \
      -DCMAKE_EXE_LINKER_FLAGS="-no-pie -fuse-ld=lld -flto=thin $pgo" >/dev/null
  fi
}

echo "== pass 1: instrumented engine ($compiler)" >&2
configure GENERATE
# A profile left by an earlier training or an older source would mislead the compiler.
find "$dir" -name '*.gcda' -delete
rm -rf "$profile_dir"
mkdir -p "$profile_dir"
cmake --build "$dir" -j"$jobs" --target korvane
echo "== training: korvane bench and perft 5" >&2
(cd "$dir" && ./korvane bench >/dev/null && ./korvane perft 5 >/dev/null)
if [ "$compiler" = clang ]; then
  llvm-profdata merge -o "$profile_dir/korvane.profdata" "$profile_dir"/korvane-*.profraw
fi

echo "== pass 2: optimised engine ($compiler)" >&2
configure USE
cmake --build "$dir" -j"$jobs" --target korvane
echo "built $dir/korvane with $compiler ($cxx)" >&2
