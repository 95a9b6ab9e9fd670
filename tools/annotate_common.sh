# Sourced by tools/annotate_slurm.sh and tools/annotate_parallel.sh once they have set
# `input` and `shards`: finds the engine (KORVANE, else the Release build beside these
# scripts, else korvane on PATH) into `engine`, and checks the input, the engine and the
# number of shards, each failure one line and the exit code 1 or 2.
engine=${KORVANE:-}
if [ -z "$engine" ]; then
  tools_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
  if [ -x "$tools_dir/../build/release/korvane" ]; then
    engine=$(realpath "$tools_dir/../build/release/korvane")
  else
    engine=$(command -v korvane || true)
  fi
fi
[ -f "$input" ] || { echo "$0: no file $input" >&2; exit 1; }
[ -x "$engine" ] || { echo "$0: no engine at '$engine' (set KORVANE)" >&2; exit 1; }
case "$shards" in '' | *[!0-9]* | 0) echo "$0: SHARDS must be a whole number above 0" >&2; exit 2 ;; esac
