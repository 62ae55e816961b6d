#!/bin/sh
# Writes a data set of any size to standard output, for timing whole runs:
#
#   bench/grid_dataset.sh NX NY [NPTPND] [NTIM] [PINT]   (defaults 16 10 20.0)
#
# Steady flow from a fixed-head column on the left (105 ft) to one on the
# right (95 ft), both held by a leakance of 0.1 1/s; a supply well three
# quarters of the way across pumps 0.01 ft3/s and an injection well a quarter
# of the way across puts in 0.005 ft3/s carrying 8 mg/l of oxygen. A block of
# 50 mg/l contaminant sits upgradient of the injection well in an aquifer
# holding 4 mg/l of oxygen. NPMAX leaves half a generation free above a
# full generation. Every step is reported (NPNT 1), so the steady heads reach
# the head file and each step ends with both concentration maps.
# bench/bench_transport.cpp builds the same field in memory.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 NX NY [NPTPND] [NTIM] [PINT]" >&2
  exit 2
fi
NX=$1 NY=$2 NPTPND=${3:-16} NTIM=${4:-10} PINT=${5:-20.0}
if [ "$NX" -lt 8 ] || [ "$NY" -lt 8 ]; then
  echo "$0: the grid needs at least 8 by 8 cells" >&2
  exit 2
fi

awk -v nx="$NX" -v ny="$NY" -v npt="$NPTPND" -v ntim="$NTIM" -v pint="$PINT" '
function row(vals,    s, ix) {
  s = vals[1]
  for (ix = 2; ix <= nx; ++ix) s = s " " vals[ix]
  print s
}
BEGIN {
  cells = (nx - 2) * (ny - 2)
  npmax = 251 + cells * npt
  npmax += int(npmax / 2)
  wy = int(ny / 2); sx = int(3 * nx / 4); jx = int(nx / 4)
  printf "STEADY FLOW WITH A SUPPLY WELL AND AN OXYGEN INJECTION WELL, %d BY %d\n", nx, ny
  # NTIM NPMP NX NY NPMAX NPNT NITP NUMOBS ITMAX NREC NPTPND NCODES NPNTMV NPNTVL NPNTD NPDELC NPNCHV IREACT
  printf "%d 1 %d %d %d 1 5 1 5000 2 %d 2 0 0 0 0 0 1\n", ntim, nx, ny, npmax, npt
  # PINT TOL POROS BETA S TIMX TINIT XDEL YDEL DLTRAT CELDIS ANFCTR
  printf "%s 0.001 0.25 20. 0. 1. 86400. 100. 100. 0.2 0.5 1.\n", pint
  print "0. 0. 0. 0. 0."
  printf "%d %d\n", int((jx + sx) / 2), wy
  printf "%d %d 0.01 0. 0.\n", sx, wy
  printf "%d %d -0.005 0. 8.\n", jx, wy
  print "0 0.01"
  print "0 20."
  print "0 0."
  # Node codes: 1 on the left fixed-head column, 2 on the right one.
  print "1 1."
  for (iy = 1; iy <= ny; ++iy) {
    for (ix = 1; ix <= nx; ++ix) v[ix] = 0
    if (iy > 1 && iy < ny) { v[2] = 1; v[nx - 1] = 2 }
    row(v)
  }
  print "1 0.1 0. 4. 0. 0"
  print "2 0.1 0. 0. 0. 0"
  print "1 1."
  for (iy = 1; iy <= ny; ++iy) {
    for (ix = 1; ix <= nx; ++ix) v[ix] = (iy > 1 && iy < ny && ix > 1 && ix < nx) ? 100 : 0
    if (iy > 1 && iy < ny) { v[2] = 105; v[nx - 1] = 95 }
    row(v)
  }
  # Initial contaminant: 50 mg/l in a block between the left column and the
  # injection well, an eighth of the grid wide and a fifth of it high.
  print "1 1."
  x0 = int(nx / 8); x1 = x0 + int(nx / 8); if (x0 < 3) x0 = 3
  y0 = wy - int(ny / 10); y1 = wy + int(ny / 10)
  for (iy = 1; iy <= ny; ++iy) {
    for (ix = 1; ix <= nx; ++ix) v[ix] = (ix >= x0 && ix <= x1 && iy >= y0 && iy <= y1) ? 50 : 0
    row(v)
  }
  print "0 4."
}'
