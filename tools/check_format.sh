#!/usr/bin/env bash
# Checks that every C++ source and header of the tree is as .clang-format lays it out;
# lists the files that are not. With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format || command -v clang-format-14 || true)
[ -n "$formatter" ] || { echo "check_format: clang-format is not installed" >&2; exit 2; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
off=()
for f in "${files[@]}"; do
  "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1 || off+=("$f")
done
if [ ${#off[@]} -gt 0 ]; then
  echo "check_format: these files differ from .clang-format (tools/check_format.sh --fix formats them):"
  printf '  %s\n' "${off[@]}"
  exit 1
fi
echo "check_format: every source keeps the layout of .clang-format"
