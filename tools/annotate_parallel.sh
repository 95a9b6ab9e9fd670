#!/usr/bin/env bash
# Reviews the games of a PGN file on a set of machines with GNU parallel over ssh: SHARDS
# tasks, task K running `korvane annotate --shard K/SHARDS` on whichever machine is free,
# then the merge of the shards into OUTPUT, byte for byte what one `korvane annotate` over
# the whole file would write.
#
#   tools/annotate_parallel.sh INPUT.pgn OUTPUT.pgn SSHLOGIN...
#
# Each SSHLOGIN is as GNU parallel's --sshlogin takes it: "8/alice@box1" (eight tasks at
# once on box1), "box2" (one task for each of its processors), ":" (this machine, no ssh).
#
#   SHARDS=256                   tasks (default: four for each machine)
#   ANNOTATE_OPTIONS="--nodes 2000000"
#                                options for every task's korvane annotate
#   KORVANE=/path/to/korvane     the engine, at the same path on every machine (default:
#                                the Release build beside this script, else korvane on PATH)
#
# The input goes to each machine with the task and the shard comes back (parallel's
# --transferfile and --return; nothing is copied for ":"). The shards and parallel's job
# log are kept in OUTPUT.shards/; a task that fails is tried again once, and running the
# same command again runs only the tasks that failed or never ran (a shard of this
# machine is then resumed after its last whole game).
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 INPUT.pgn OUTPUT.pgn SSHLOGIN..." >&2
  exit 2
fi
input=$(realpath "$1")
output=$(realpath -m "$2")
shift 2
logins=("$@")
shards=${SHARDS:-$((4 * ${#logins[@]}))}
options=${ANNOTATE_OPTIONS:-}
here=$(dirname "$(realpath "$0")")
engine=${KORVANE:-}
if [ -z "$engine" ]; then
  if [ -x "$here/../build/release/korvane" ]; then engine=$(realpath "$here/../build/release/korvane"); else engine=$(command -v korvane); fi
fi
[ -f "$input" ] || { echo "$0: no file $input" >&2; exit 1; }
[ -x "$engine" ] || { echo "$0: no engine at '$engine' (set KORVANE)" >&2; exit 1; }
command -v parallel >/dev/null || { echo "$0: GNU parallel is not installed (apt-get install parallel)" >&2; exit 1; }
case "$shards" in ''|*[!0-9]*|0) echo "$0: SHARDS must be a whole number above 0" >&2; exit 2 ;; esac

work="$output.shards"
mkdir -p "$work"
cp "$input" "$work/input.pgn"
cd "$work"
login_options=()
remote=0
for login in "${logins[@]}"; do
  login_options+=(--sshlogin "$login")
  case "$login" in : | */:) ;; *) remote=1 ;; esac
done
# To another machine the input goes with the task, and the shard comes back.
# Each task in a folder of its own there (parallel's --workdir ...), removed after it.
if [ "$remote" = 1 ]; then login_options+=(--workdir ... --transferfile input.pgn --return "shard_{}" --cleanup); fi
seq 1 "$shards" | parallel --will-cite --retries 2 --halt now,fail=1 --joblog parallel.log --resume-failed "${login_options[@]}" \
  "'$engine' annotate input.pgn --shard {}/$shards --resume --quiet --jobs 1 -o shard_{} $options"

shard_files=()
for k in $(seq 1 "$shards"); do shard_files+=("shard_$k"); done
"$engine" annotate --merge "${shard_files[@]}" -o "$output"
echo "$0: $shards shards merged into $output"
