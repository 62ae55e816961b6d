#!/bin/sh
# Whole-run timings: every bundled example and a 200 x 300 run with 16
# particles per node (bench/grid_dataset.sh), each timed end to end, then
# sampled with perf to attribute the time spent writing the report and the
# result files.
#
#   bench/whole_run.sh [BUILD_DIR]        (default build; runs in a scratch directory)
#
# A sample counts as output when its call stack passes through OutFile, the
# channel of the report and the result files; within output, the layout
# interpreter (render_layout_into), the free-format record writer (free_record)
# and the stream and kernel writes below them are told apart. The progress
# screen (Console, CURPOS, ERASEL, CLS) is counted on its own. Without perf
# only the times are given.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
exe=$build/terramix
[ -x "$exe" ] || { echo "$0: $exe not found; build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$top/bench/grid_dataset.sh" 200 300 16 > grid_200x300.dat
sets=""
for d in "$top"/examples/*.dat; do sets="$sets $d"; done
sets="$sets $work/grid_200x300.dat"

have_perf=no
if command -v perf >/dev/null 2>&1 && perf record -o probe.data true >/dev/null 2>&1; then
  have_perf=yes
fi

printf '%-22s %9s %9s %8s %8s %8s %8s %8s\n' "data set" "wall s" "report" "output" "layout" "records" "write" "console"
for d in $sets; do
  name=$(basename "$d" .dat)
  keys="$d
$name.rep
y
"
  # Best of three, so a busy machine disturbs the figure as little as possible.
  best=""
  for i in 1 2 3; do
    start=$(date +%s.%N)
    printf '%s' "$keys" | "$exe" > /dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  size=$(wc -c < "$name.rep")
  if [ $have_perf = yes ]; then
    printf '%s' "$keys" > keys
    # Short runs are repeated until about a second has been sampled.
    reps=$(echo "r = 1 / $best + 1; scale = 0; r / 1" | bc)
    perf record -q -F 4000 --call-graph dwarf,16384 -o "$name.perf" \
      sh -c 'i=0; while [ $i -lt '"$reps"' ]; do "$0" < keys > /dev/null; i=$((i + 1)); done' "$exe" 2>/dev/null
    shares=$(perf script -i "$name.perf" 2>/dev/null | awk '
      function flush() {
        if (!insample) return
        total++
        if (out) {
          output++
          if (lay) layout++; else if (rec) records++; else writes++
        }
        if (con) console++
        insample = 0; out = lay = rec = con = 0
      }
      /^[^ \t]/ { flush(); insample = ($1 == "terramix"); next }
      /^$/ { flush(); next }
      {
        if ($0 ~ /tmx::OutFile::/) out = 1
        if ($0 ~ /tmx::Console::|tmx::CURPOS|tmx::ERASEL|tmx::CLS/) con = 1
        if ($0 ~ /render_layout_into|tmx::format_field/) lay = 1
        if ($0 ~ /tmx::free_record/) rec = 1
      }
      END {
        flush()
        if (total == 0) total = 1
        printf "%7.1f%% %7.1f%% %7.1f%% %7.1f%% %7.1f%%", 100 * output / total, 100 * layout / total,
               100 * records / total, 100 * writes / total, 100 * console / total
      }')
  else
    shares="       -        -        -        -        -"
  fi
  printf '%-22s %9.3f %9s %s\n' "$name" "$best" "$((size / 1024))K" "$shares"
done
