#!/usr/bin/env bash
# Runs `korvane bench` and compares its node total, the engine's behaviour signature, with
# the value recorded in tools/bench.signature. A change that alters what the search does
# changes the total; when that is meant, record the new total (see the README).
# Usage: check_bench.sh KORVANE_BINARY
set -uo pipefail
binary=$1
recorded_file="$(dirname "$0")/bench.signature"
recorded=$(tr -d '[:space:]' <"$recorded_file")
output=$("$binary" bench 2>&1)
status=$?
nodes=$(printf '%s\n' "$output" | sed -n 's/^Nodes searched: *\([0-9][0-9]*\).*/\1/p' | tail -1)
if [ $status -ne 0 ] || [ -z "$nodes" ]; then
  printf '%s\n' "$output" | tail -20
  echo "FAILED: korvane bench did not report a node total (exit status $status)"
  exit 1
fi
if [ "$nodes" != "$recorded" ]; then
  echo "FAILED: bench signature $nodes, recorded $recorded in tools/bench.signature"
  echo "If the change is meant to alter the search, write $nodes into tools/bench.signature"
  echo "and state the new value in the commit message."
  exit 1
fi
echo "bench signature $nodes, as recorded"
