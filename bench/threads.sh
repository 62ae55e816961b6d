#!/bin/sh
# Whole runs on several thread counts:
#
#   bench/threads.sh [BUILD_DIR] [REPEATS]      (defaults build and 3)
#
# 1. The 200 x 300 run of bench/grid_dataset.sh with 16 particles per node
#    (10 steps, 80 moves) on 1, 2, 4, 8 and all cores: the least disturbed
#    wall time of REPEATS runs, the speed-up over one thread, and a byte
#    comparison of every file against the one-thread run.
# 2. A 1000 x 1000 run with 9 particles per node (one step of a few moves) on
#    one thread and on all cores: wall time, moves, peak resident memory and
#    that memory per particle of both solutes. (bench_transport's
#    BM_LargeMove gives the time of one move.)
#
# The machine's other work only ever adds time, so each figure is the
# smallest of its repeats.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
repeats=${2:-3}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
exe=$build/terramix
[ -x "$exe" ] || { echo "$0: $exe not found; build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (Debian package 'time')" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
all=$(nproc)

# run NAME DATA THREADS: one run in its own folder; prints "wall rss".
run() {
  mkdir -p "$1"
  ( cd "$1" && printf '%s\nrun.rep\ny\n' "$2" > keys &&
    /usr/bin/time -f '%e %M' -o time.txt "$exe" --threads "$3" < keys > console.txt &&
    cat time.txt )
}
best() {
  b=""
  i=0
  while [ $i -lt "$repeats" ]; do
    w=$(run "$1" "$2" "$3" | cut -d' ' -f1)
    if [ -z "$b" ] || [ "$(echo "$w < $b" | bc)" = 1 ]; then b=$w; fi
    i=$((i + 1))
  done
  echo "$b"
}

"$top/bench/grid_dataset.sh" 200 300 16 > g200.dat
echo "200 x 300, 16 particles per node, 80 moves (least of $repeats runs)"
printf '%8s %9s %9s %s\n' threads "wall s" speed-up "files"
one=""
for t in 1 2 4 8 $all; do
  w=$(best "t$t" "$work/g200.dat" "$t")
  [ -n "$one" ] || one=$w
  same=identical
  for f in run.rep HEADS.TMX HDRIFT.TMX ODRIFT.TMX; do
    cmp -s "t1/$f" "t$t/$f" || same="$f DIFFERS"
  done
  grep -v 'Time:' t1/console.txt > c1
  grep -v 'Time:' "t$t/console.txt" > ct
  cmp -s c1 ct || same="console DIFFERS"
  printf '%8s %9.2f %9.2f %s\n' "$t" "$w" "$(echo "$one / $w" | bc -l)" "$same"
done

"$top/bench/grid_dataset.sh" 1000 1000 9 1 0.5 > g1000.dat
echo
echo "1000 x 1000, 9 particles per node, one step"
printf '%8s %9s %7s %12s %14s %16s\n' threads "wall s" moves "particles" "peak RSS MB" "bytes/particle"
for t in 1 $all; do
  set -- $(run "l$t" "$work/g1000.dat" "$t")
  moves=$(grep -c 'IMOV     =' "l$t/run.rep")
  # The generation's particles of both solutes (the report's I4 field
  # cannot show counts this large); the store holds half as many spare slots.
  particles=$((998 * 998 * 9 * 2))
  printf '%8s %9.2f %7s %12s %14.0f %16.1f\n' "$t" "$1" "$moves" "$particles" "$(echo "$2 / 1024" | bc -l)" \
    "$(echo "$2 * 1024 / $particles" | bc -l)"
done
