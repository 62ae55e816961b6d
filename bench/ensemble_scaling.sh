#!/bin/sh
# Ensembles on one machine: a drawn ensemble of the transient example
# (examples/plume_transient.dat) run with 1, 2, 4, 8 and all workers, the
# least disturbed of five repetitions each; one run of the same data set by
# hand for comparison; and the peak resident set as the workers and as the
# members grow (GNU time, Debian package 'time').
#
#   bench/ensemble_scaling.sh [BUILD_DIR] [MEMBERS]   (defaults: build, 100)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
members=${2:-100}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
ens=$build/terramix-ensemble
sim=$build/terramix
[ -x "$ens" ] && [ -x "$sim" ] || { echo "$0: build first ($ens, $sim)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (Debian package 'time')" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$top/examples/plume_transient.dat" base.dat
cat > plan.txt <<PLAN
dataset = base.dat
output = runs
[summary]
threshold = 1.0
[sample]
seed = 11
BETA = uniform 5 20
DLTRAT = uniform 0.1 0.5
CSRC(1)* = lognormal 0 0.3 0.5 2
PLAN
now() { date +%s.%N; }
best() {  # best wall of five runs of "$@"; the last run's peak RSS in $rss.
  b=         # With keep=1 the output folder of the previous run is kept.
  for _ in 1 2 3 4 5; do
    [ "${keep:-0}" = 1 ] || rm -rf runs
    t0=$(now)
    /usr/bin/time -f '%M' -o rss.txt "$@" > /dev/null
    t1=$(now)
    w=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$w < $b" | bc -l)" = 1 ]; then b=$w; fi
  done
  rss=$(cat rss.txt)
}

mkdir hand && cp base.dat hand/
single=
for _ in $(seq 20); do
  t0=$(now)
  (cd hand && printf 'base.dat\nhand.rep\ny\n' | "$sim" > /dev/null)
  t1=$(now)
  w=$(echo "$t1 - $t0" | bc -l)
  if [ -z "$single" ] || [ "$(echo "$w < $single" | bc -l)" = 1 ]; then single=$w; fi
done
printf 'one run by hand (process start included): %.4f s\n\n' "$single"

all=$(nproc)
printf '%8s %8s %10s %9s %12s %14s\n' members workers "wall s" speed-up "s / member" "peak RSS KB"
base=
for j in 1 2 4 8 "$all"; do
  best "$ens" --sample "$members" -j "$j" plan.txt
  [ -n "$base" ] || base=$b
  printf '%8s %8s %10.4f %9.2f %12.5f %14s\n' "$members" "$j" "$b" "$(echo "$base / $b" | bc -l)" \
    "$(echo "$b / $members" | bc -l)" "$rss"
done
echo
keep=1 best "$ens" --gather plan.txt
printf 'gather step alone (one thread): %.4f s\n\n' "$b"
for n in "$members" $((members * 4)); do
  best "$ens" --sample "$n" -j 4 plan.txt
  printf '%8s members, 4 workers: %10.4f s, peak RSS %s KB\n' "$n" "$b" "$rss"
done
