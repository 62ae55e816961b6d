#!/usr/bin/env bash
# Rewrites the expected outputs of every bundled example and test data set:
# the report, the result files, the punch file where one is made, the console
# less its two clock lines, the error stream and the exit status. Run it only
# when an issue names the change of output (README, "Expected outputs"), and
# read the diff before committing it.
#
#   bash tests/golden/update.sh [PROGRAM]     (default: build/terramix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
exe=$(realpath "${1:-$top/build/terramix}")
[ -x "$exe" ] || { echo "update.sh: no program at $exe" >&2; exit 1; }

# Files larger than this are kept gzip'd (the test reads either form).
big=200000
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cd "$top"
sets=$( (ls examples/*.dat; find tests/data -name '*.dat') | LC_ALL=C sort)
find "$here" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
for data in $sets; do
  stem=$(basename "$data" .dat)
  name=$(basename "$(dirname "$data")")_$stem
  name=${name//[^A-Za-z0-9]/_}
  run="$scratch/$name"
  mkdir -p "$run"
  cp "$data" "$run/$stem.dat"
  printf '%s\nrun.rep\n\n' "$stem.dat" > "$run/typed.txt"
  status=0
  (cd "$run" && env -u TERRAMIX_THREADS "$exe" run.pun < typed.txt > console.raw 2> stderr.txt) || status=$?
  grep -av -e 'Start Time:' -e 'End Time:' "$run/console.raw" > "$run/console.txt" || true
  out="$here/$name"
  mkdir -p "$out"
  echo "$status" > "$out/status"
  for f in run.rep HEADS.TMX HDRIFT.TMX ODRIFT.TMX run.pun console.txt stderr.txt; do
    [ -e "$run/$f" ] || continue
    if [ "$(stat -c %s "$run/$f")" -gt $big ]; then
      gzip -n -9 -c "$run/$f" > "$out/$f.gz"
    else
      cp "$run/$f" "$out/$f"
    fi
  done
  echo "$name: status $status"
done
