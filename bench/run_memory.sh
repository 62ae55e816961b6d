#!/bin/sh
# Memory of a long run: tests/data/bench/long_run.dat (20 pumping periods of
# 50 transient steps, both solutes moving) run for its first 2, 10 and all 20
# periods. The peak resident set (GNU time) and, when valgrind is at hand, the
# peak heap (massif) must not grow with the number of periods.
#
#   bench/run_memory.sh [BUILD_DIR]      (default build; runs in a scratch directory)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
exe=$build/terramix
[ -x "$exe" ] || { echo "$0: $exe not found; build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (Debian package 'time')" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '%8s %8s %12s %14s %12s\n' periods steps "wall s" "peak RSS KB" "peak heap B"
for periods in 2 10 20; do
  # NPMP is the second value of the control record (line 2); the blocks of
  # the periods not run are never read.
  awk -v n="$periods" 'NR == 2 { $2 = n } { print }' "$top/tests/data/bench/long_run.dat" > long.dat
  printf 'long.dat\nlong.rep\ny\n' > keys
  /usr/bin/time -f '%e %M' -o time.txt "$exe" < keys > /dev/null
  read -r wall rss < time.txt
  steps=$(grep -c 'NO. OF PARTICLE MOVES REQUIRED' long.rep)
  heap=-
  if command -v valgrind >/dev/null 2>&1; then
    valgrind -q --tool=massif --massif-out-file=massif.out "$exe" < keys > /dev/null 2>&1
    heap=$(awk -F= '/^mem_heap_B=/ { if ($2 + 0 > max) max = $2 + 0 } END { print max }' massif.out)
  fi
  printf '%8s %8s %12s %14s %12s\n' "$periods" "$steps" "$wall" "$rss" "$heap"
done
