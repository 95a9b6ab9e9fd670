#!/usr/bin/env bash
# Reviews the games of a PGN file on a Slurm cluster: a job array of SHARDS tasks, task K
# running `korvane annotate --shard K/SHARDS`, then the merge of the shards into OUTPUT,
# byte for byte what one `korvane annotate` over the whole file would write.
#
#   tools/annotate_slurm.sh INPUT.pgn OUTPUT.pgn [sbatch options...]
#
#   SHARDS=64                    tasks of the array (default 16)
#   ANNOTATE_OPTIONS="--nodes 2000000 --format json"
#                                options for every task's korvane annotate
#   KORVANE=/path/to/korvane     the engine, on a path every node sees (default: the
#                                Release build beside this script, else korvane on PATH)
#
# The shards are written to OUTPUT.shards/ beside OUTPUT, which must be on a file system
# every node sees. Each task reviews with as many games at once as Slurm gives it
# processors (--cpus-per-task), and resumes its shard when it is run again: after a failed
# or cancelled array, running the same command again reviews only what is missing.
# The script waits for the array (sbatch --wait) and merges on the submitting machine.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 INPUT.pgn OUTPUT.pgn [sbatch options...]" >&2
  exit 2
fi
input=$(realpath "$1")
output=$(realpath -m "$2")
shift 2
shards=${SHARDS:-16}
options=${ANNOTATE_OPTIONS:-}
here=$(dirname "$(realpath "$0")")
engine=${KORVANE:-}
if [ -z "$engine" ]; then
  if [ -x "$here/../build/release/korvane" ]; then engine=$(realpath "$here/../build/release/korvane"); else engine=$(command -v korvane); fi
fi
[ -f "$input" ] || { echo "$0: no file $input" >&2; exit 1; }
[ -x "$engine" ] || { echo "$0: no engine at '$engine' (set KORVANE)" >&2; exit 1; }
case "$shards" in ''|*[!0-9]*|0) echo "$0: SHARDS must be a whole number above 0" >&2; exit 2 ;; esac

work="$output.shards"
mkdir -p "$work"
# One task: its shard, resumed when it is there already; as many games at once as the
# task has processors.
task="exec \"$engine\" annotate \"$input\" --shard \${SLURM_ARRAY_TASK_ID}/$shards --resume --quiet"
task+=" --jobs \${SLURM_CPUS_PER_TASK:-1} -o \"$work/shard_\${SLURM_ARRAY_TASK_ID}\" $options"
sbatch --wait --array="1-$shards" --job-name=korvane-annotate --output="$work/slurm-%A_%a.log" "$@" --wrap "$task"

shard_files=()
for k in $(seq 1 "$shards"); do shard_files+=("$work/shard_$k"); done
"$engine" annotate --merge "${shard_files[@]}" -o "$output"
echo "$0: $shards shards merged into $output"
