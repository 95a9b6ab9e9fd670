#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer, the engine's invariant checks on) in build/fuzz and runs them.
#
#   tools/fuzz.sh [SECONDS]            every target for SECONDS (default 60) over a copy of
#                                      its corpus: the corpus in the repository never grows
#   tools/fuzz.sh --replay             every input of every corpus once, nothing new
#   tools/fuzz.sh --merge [SECONDS]    as the first, then adds the inputs that reached new
#                                      code to fuzz/corpus/<target>/ (on purpose, to commit)
#   tools/fuzz.sh --minimize           rewrites each corpus as the fewest of its inputs that
#                                      reach the same code (regression- inputs always stay)
#   --only NAME[,NAME...]              only those targets
#   FUZZ_RUNS=N                        ends each run after N inputs if that comes first
#
# It fails on any crash, sanitizer report, failed check, input that runs longer than
# FUZZ_TIMEOUT seconds (default 20), leak or memory use beyond FUZZ_RSS_MB (default 2048),
# and prints a table: executions, executions a second, peak memory, result. The input
# that failed is kept in build/fuzz/artifacts/<target>/; put it in the target's corpus
# as a regression case once the fault is mended. The run's own log is in
# build/fuzz/logs/<target>.log. A target's extra libFuzzer flags, one per line, can sit
# in fuzz/<target>.options, and its dictionary in fuzz/<target>.dict.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fuzz
seconds=60
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --replay) mode=replay ;;
    --merge) mode=merge ;;
    --minimize) mode=minimize ;;
    --only) only=$2; shift ;;
    [0-9]*) seconds=$1 ;;
    *) echo "usage: $0 [--replay | --merge | --minimize] [--only NAME[,NAME...]] [SECONDS]" >&2; exit 2 ;;
  esac
  shift
done

build=build/fuzz
compiler=$(command -v clang++ || command -v clang++-14 || true)
[ -n "$compiler" ] || { echo "tools/fuzz.sh needs clang++ (Debian: clang, libclang-rt-14-dev)" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_targets

targets=()
while read -r name; do
  [ -n "$name" ] || continue
  if [ -n "$only" ] && [[ ",$only," != *",$name,"* ]]; then continue; fi
  targets+=("$name")
done <"$build/fuzz_targets.txt"
[ ${#targets[@]} -gt 0 ] || { echo "no target named $only" >&2; exit 2; }

# A smaller quarantine than the default 256 MB keeps the peak memory figures about the
# engine rather than about freed blocks held back to catch late uses.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
timeout_seconds=${FUZZ_TIMEOUT:-20}
# FUZZ_RUNS=N ends each run after N inputs, when that comes before the time is up.
run_limit=${FUZZ_RUNS:-}
rss_mb=${FUZZ_RSS_MB:-2048}

# The value of libFuzzer's final "stat::NAME:" line in a log.
stat() { sed -n "s/^stat::$1: *\([0-9]*\).*/\1/p" "$2" | tail -1; }

mkdir -p "$build/logs"
failures=0
table=""
for name in "${targets[@]}"; do
  corpus=fuzz/corpus/$name
  mkdir -p "$corpus"
  log=$build/logs/$name.log
  artifacts=$build/artifacts/$name
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  flags=(-timeout="$timeout_seconds" -rss_limit_mb="$rss_mb" -print_final_stats=1
    -artifact_prefix="$artifacts/")
  [ -f "fuzz/$name.dict" ] && flags+=(-dict="fuzz/$name.dict")
  [ -n "$run_limit" ] && [ "$mode" != replay ] && flags+=(-runs="$run_limit")
  if [ -f "fuzz/$name.options" ]; then
    while read -r option; do
      [ -n "$option" ] && [ "${option:0:1}" != "#" ] && flags+=("$option")
    done <"fuzz/$name.options"
  fi
  status=0
  if [ "$mode" = replay ]; then
    "$build/fuzz/fuzz_$name" "${flags[@]}" -runs=0 "$corpus" >"$log" 2>&1 || status=$?
  elif [ "$mode" = minimize ]; then
    fresh=$build/minimized/$name
    rm -rf "$fresh"
    mkdir -p "$fresh"
    "$build/fuzz/fuzz_$name" "${flags[@]}" -merge=1 "$fresh" "$corpus" >"$log" 2>&1 || status=$?
    if [ "$status" = 0 ]; then
      # The regression inputs keep their names (and lose their copies named by content).
      for kept in "$corpus"/regression-*; do
        [ -f "$kept" ] || continue
        cp "$kept" "$fresh/"
        rm -f "$fresh/$(sha1sum "$kept" | cut -c1-40)"
      done
      echo "$name: $(ls "$corpus" | wc -l) inputs become $(ls "$fresh" | wc -l)"
      rm -rf "$corpus"
      mv "$fresh" "$corpus"
    fi
  else
    # A scratch copy takes the new inputs; the engine's own output is closed (libFuzzer
    # keeps the sanitizers' reports and the failed checks).
    scratch=$build/work/$name
    rm -rf "$scratch"
    mkdir -p "$scratch"
    cp -r "$corpus/." "$scratch/"
    nice -n 10 "$build/fuzz/fuzz_$name" "${flags[@]}" -max_total_time="$seconds" -close_fd_mask=3 \
      "$scratch" >"$log" 2>&1 || status=$?
    if [ "$status" = 0 ] && [ "$mode" = merge ]; then
      before=$(ls "$corpus" | wc -l)
      "$build/fuzz/fuzz_$name" "${flags[@]}" -merge=1 "$corpus" "$scratch" >>"$log" 2>&1 || status=$?
      echo "$name: $(( $(ls "$corpus" | wc -l) - before )) inputs added to $corpus"
    fi
  fi
  executed=$(stat number_of_executed_units "$log")
  rate=$(stat average_exec_per_sec "$log")
  rss=$(stat peak_rss_mb "$log")
  found=$(ls "$artifacts" | head -1)
  if [ "$status" != 0 ] || [ -n "$found" ]; then
    result="FAILED (exit $status${found:+, input $artifacts/$found})"
    failures=$((failures + 1))
    echo "--- $name: the end of $log"
    grep -v '^#[0-9]' "$log" | tail -60
  else
    result=ok
  fi
  table+=$(printf '%-16s %12s %10s %9s  %s' "$name" "${executed:-?}" "${rate:-?}" "${rss:-?} MB" "$result")$'\n'
done

printf '\n%-16s %12s %10s %9s  %s\n' target executions "exec/s" "peak RSS" result
printf '%s' "$table"
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures fuzz target(s) found a fault"
  exit 1
fi
if [ "$mode" = replay ]; then
  echo "fuzz lane passed: the corpora of ${#targets[@]} targets replayed"
elif [ "$mode" = minimize ]; then
  echo "the corpora of ${#targets[@]} targets minimized"
else
  echo "fuzz lane passed: ${#targets[@]} targets, $seconds s each"
fi
