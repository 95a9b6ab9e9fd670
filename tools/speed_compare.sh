#!/usr/bin/env bash
# Side-by-side speed of two versions of the engine on this machine.
#
#   tools/speed_compare.sh [BASE_COMMIT] [RUNS]
#
# Builds BASE_COMMIT (default: HEAD) from a clean export into a temporary folder and the
# working tree as it is (uncommitted changes included), each the way its own tree builds
# its optimised engine: tools/build.sh when the tree has one, else a plain CMake Release
# build. Then runs `korvane bench` of the two alternately RUNS times (default 5), so that
# both see the same load on a shared machine, and prints both node totals, which must be
# equal (the search must not change), and the median nodes per second of each with their
# ratio, by the wall clock (what bench prints) and by the processor time the engine used
# (steadier when other work shares the machine), and the ratio of each round's two runs
# with the median of those (the two runs of a round see nearly the same load). Exits
# non-zero when the node totals differ or a build or run fails.
#
# Both engines run with the same data files, namely none: each binary is copied alone into
# an empty folder of its own and started from another empty folder, so neither finds the
# bitbases or the book that its build copies beside it. A version that ships bitbases and
# one that does not then search the same tree, and their node totals can be compared.
#
# KORVANE_SPEED_KEEP=DIR, when set, keeps the two engines as DIR/base/korvane and
# DIR/head/korvane for further side-by-side runs.
#
# KORVANE_BUILD_ARGS, when set, replaces tools/build.sh for both versions by a plain
# CMake build with these extra arguments (for example "-DCMAKE_CXX_FLAGS=-O2").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
base=${1:-HEAD}
runs=${2:-5}
jobs=${JOBS:-2}

case "$runs" in
  ''|*[!0-9]*) echo "RUNS must be a positive number" >&2; exit 2 ;;
esac
[ "$runs" -ge 1 ] || { echo "RUNS must be at least 1" >&2; exit 2; }
base_sha=$(git rev-parse --verify "$base^{commit}") || { echo "unknown commit $base" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sources of both versions: the commit from git, the working tree as files on disk
# (tracked and untracked, minus what git ignores and the build folders).
mkdir -p "$work/base/src" "$work/head/src"
git archive "$base_sha" | tar -x -C "$work/base/src"
git ls-files -z --cached --others --exclude-standard | grep -zv '^build/' |
  tar --null -T - -c 2>/dev/null | tar -x -C "$work/head/src"

build_one() {  # build_one NAME: leaves the engine alone in the folder $work/NAME/bin
  local name=$1 src="$work/$1/src" out="$work/$1/build" log="$work/$1/build.log" how
  if [ -z "${KORVANE_BUILD_ARGS:-}" ] && [ -x "$src/tools/build.sh" ]; then
    how="optimised build (its tools/build.sh)"
    echo "building $name: $how ..." >&2
    (cd "$src" && JOBS=$jobs nice ./tools/build.sh "$out") >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  else
    how="plain CMake Release build${KORVANE_BUILD_ARGS:+ with $KORVANE_BUILD_ARGS}"
    echo "building $name: $how ..." >&2
    # shellcheck disable=SC2086
    (cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF ${KORVANE_BUILD_ARGS:-} &&
      nice cmake --build "$out" -j"$jobs" --target korvane) >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  fi
  echo "$how" >"$work/$name.how"
  # Only the executable: the data files the build copied beside it stay behind.
  mkdir "$work/$name/bin"
  cp "$out/korvane" "$work/$name/bin/korvane"
}
build_one base
build_one head
if [ -n "${KORVANE_SPEED_KEEP:-}" ]; then
  mkdir -p "$KORVANE_SPEED_KEEP/base" "$KORVANE_SPEED_KEEP/head"
  cp "$work/base/bin/korvane" "$KORVANE_SPEED_KEEP/base/korvane"
  cp "$work/head/bin/korvane" "$KORVANE_SPEED_KEEP/head/korvane"
fi

run_bench() {  # run_bench NAME: prints "NODES WALL_NPS CPU_NPS"
  local output cpu
  # The processor time the engine used (user + system), measured apart from the wall
  # clock: other work on a shared machine stretches the wall clock far more than it does
  # the processor time.
  local TIMEFORMAT='%3U %3S'
  # A fresh empty working folder for every run: no data file is found there either.
  rm -rf "$work/run" && mkdir "$work/run"
  { cpu=$( { time (cd "$work/run" && "$work/$1/bin/korvane" bench >"$work/$1.out" 2>&1); } 2>&1 ); } ||
    { echo "$1: bench failed" >&2; cat "$work/$1.out" >&2; return 1; }
  output=$(cat "$work/$1.out")
  local nodes nps
  nodes=$(echo "$output" | sed -n 's/^Nodes searched: *\([0-9]*\).*/\1/p')
  nps=$(echo "$output" | sed -n 's/^Nodes\/second: *\([0-9]*\).*/\1/p')
  [ -n "$nodes" ] && [ -n "$nps" ] || { echo "$1: no bench totals in its output" >&2; return 1; }
  echo "$nodes $nps $(echo "$cpu" | awk -v n="$nodes" '{ t = $1 + $2; print (t > 0 ? int(n / t) : 0) }')"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

base_nodes="" head_nodes=""
: >"$work/base.nps"
: >"$work/head.nps"
: >"$work/base.cpu"
: >"$work/head.cpu"
: >"$work/pairs"
for ((i = 1; i <= runs; i++)); do
  # Alternate which one goes first, so that a trend in the machine's load favours neither.
  if ((i % 2)); then order="base head"; else order="head base"; fi
  for name in $order; do
    read -r nodes nps cpu_nps < <(run_bench "$name") || true
    [ -n "${nodes:-}" ] || exit 1
    echo "run $i $name: nodes $nodes, $nps nodes/s (wall clock), $cpu_nps nodes/s (processor time)" >&2
    echo "$nps" >>"$work/$name.nps"
    echo "$cpu_nps" >>"$work/$name.cpu"
    if [ "$name" = base ]; then base_nodes=$nodes base_run=$cpu_nps; else head_nodes=$nodes head_run=$cpu_nps; fi
    echo "$nodes" >>"$work/nodes"
  done
  # The two runs of one round ran back to back, under nearly the same load: their ratio
  # is the steadiest single reading this machine gives.
  awk -v a="$head_run" -v b="$base_run" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >>"$work/pairs"
  echo "run $i ratio (working tree / base, processor time): $(tail -n 1 "$work/pairs")" >&2
done

base_median=$(median <"$work/base.nps")
head_median=$(median <"$work/head.nps")
base_cpu=$(median <"$work/base.cpu")
head_cpu=$(median <"$work/head.cpu")
echo "base $(git rev-parse --short "$base_sha"), $(cat "$work/base.how"): nodes $base_nodes, median $base_median nodes/s wall clock, $base_cpu nodes/s processor time"
echo "working tree, $(cat "$work/head.how"): nodes $head_nodes, median $head_median nodes/s wall clock, $head_cpu nodes/s processor time"
awk -v a="$head_median" -v b="$base_median" -v c="$head_cpu" -v d="$base_cpu" 'BEGIN {
  if (b > 0 && d > 0) printf "ratio (working tree / base): %.3f wall clock, %.3f processor time\n", a / b, c / d }'
echo "median of the per-run ratios (processor time): $(median <"$work/pairs" | awk '{ printf "%.3f", $1 }')"
if [ "$(sort -u "$work/nodes" | wc -l)" -ne 1 ]; then
  echo "FAIL: the node totals differ (base $base_nodes, working tree $head_nodes, or between runs): the search has changed" >&2
  exit 1
fi
