#!/usr/bin/env bash
# tools/annotate_parallel.sh with GNU parallel over this machine as its only "host" (the
# sshlogin ":", which needs no ssh): five shards, three at a time, merged back and
# compared byte for byte with one run over the whole file; then a shard lost and the
# command run again, which redoes only that shard.
#
#   tests/cluster/annotate_parallel_test.sh KORVANE GAMES.pgn
set -euo pipefail
engine=$(realpath "$1")
games=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v parallel >/dev/null || { echo "FAILED: GNU parallel is missing (apt-get install parallel)"; exit 1; }
work=$(mktemp -d /tmp/korvane-parallel-XXXXXX)
trap 'rm -rf "$work"' EXIT

options="--nodes 2000 --hash 4"
"$engine" annotate "$games" $options --jobs 2 --quiet -o "$work/whole.pgn"
run() { SHARDS=5 ANNOTATE_OPTIONS="$options" KORVANE="$engine" "$root/tools/annotate_parallel.sh" "$games" "$work/merged.pgn" 3/: ; }
run
cmp "$work/whole.pgn" "$work/merged.pgn" || { echo "FAILED: the five shards merged differ from the single run"; exit 1; }

# A shard whose task is forgotten and whose file is gone: the same command does it again.
rm "$work/merged.pgn" "$work/merged.pgn.shards/shard_4"
awk -F'\t' 'NR == 1 || $NF !~ /--shard 4\/5 /' "$work/merged.pgn.shards/parallel.log" >"$work/log"
mv "$work/log" "$work/merged.pgn.shards/parallel.log"
run
cmp "$work/whole.pgn" "$work/merged.pgn" || { echo "FAILED: the rerun did not restore the lost shard"; exit 1; }
done_again=$(tail -n 1 "$work/merged.pgn.shards/parallel.log" | grep -c -- '--shard 4/5 ' || true)
entries=$(($(wc -l <"$work/merged.pgn.shards/parallel.log") - 1))
[ "$done_again" = 1 ] && [ "$entries" = 5 ] || { echo "FAILED: the rerun ran other tasks than shard 4's"; exit 1; }
echo "annotate with GNU parallel: 5 shards of $(grep -c '^\[Event ' "$work/whole.pgn") games, the same bytes as one run"
