#!/usr/bin/env python3
"""The GeoTIFF rasters of terramix-maps read back through GDAL itself.

Runs the bundled transient example, draws its maps in site coordinates (a UTM
origin, the grid turned 30 degrees, EPSG:32633 in metres) and checks every
raster: its CRS, its four corners against a hand computation from the origin,
the rotation and the cell widths, and every value against the result files
read here on their own (heads and drawdowns at 64 bits, concentrations at 32),
inactive cells as the no-data value.

usage: geotiff_readback.py TERRAMIX TERRAMIX-MAPS EXAMPLES-FOLDER
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from osgeo import gdal, osr

gdal.UseExceptions()

NX, NY, XDEL, YDEL = 12, 10, 200.0, 200.0
IX1, IY1, NMX, NMY = 2, 2, 10, 8          # the transport subgrid
X0, Y0, ROT, EPSG = 500000.0, 4100000.0, 30.0, 32633
M_PER_FT = 0.3048


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def site(u, v):
    """Site coordinates of a point u ft along the columns, v ft down the rows."""
    a = math.radians(ROT)
    return (X0 + M_PER_FT * (u * math.cos(a) + v * math.sin(a)),
            Y0 + M_PER_FT * (u * math.sin(a) - v * math.cos(a)))


def maps_of(tokens, per_map, header):
    out, k = [], 0
    while k < len(tokens):
        k += header
        out.append([float(t) for t in tokens[k:k + per_map]])
        k += per_map
    return out


def main():
    terramix, maps_exe, examples = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="tmx-geotiff-")
    failures = []
    rasters = 0

    def check(ok, what):
        if not ok:
            failures.append(what)

    try:
        shutil.copy(os.path.join(examples, "plume_transient.dat"), work)
        subprocess.run([terramix], input=b"plume_transient.dat\nplume.rep\ny\n", cwd=work, check=True,
                       stdout=subprocess.DEVNULL, timeout=240)
        subprocess.run([maps_exe, "--origin", "%r,%r" % (X0, Y0), "--rotation", str(ROT), "--crs",
                        "EPSG:%d" % EPSG, "plume_transient.dat", "plume.rep"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, timeout=240)

        # The water table is the initial head; a cell is active where it is not 0
        # (the outer ring has no transmissivity, so no thickness either).
        lines = open(os.path.join(work, "plume_transient.dat")).read().splitlines()
        h0 = [[float(t) for t in lines[27 + iy].split()] for iy in range(NY)]
        active = [[h0[iy][ix] != 0 for ix in range(NX)] for iy in range(NY)]
        heads = maps_of(open(os.path.join(work, "HEADS.TMX")).read().split(), NX * NY, 0)
        conc = maps_of(open(os.path.join(work, "HDRIFT.TMX")).read().split()[6:], NMX * NMY, 3)
        oxy = maps_of(open(os.path.join(work, "ODRIFT.TMX")).read().split(), NMX * NMY, 3)
        series = {
            "head": (heads, NX, NY, 0, 0, False),
            "drawdown": ([[h0[i // NX][i % NX] - m[i] for i in range(NX * NY)] for m in heads], NX, NY, 0, 0, False),
            "contaminant": (conc, NMX, NMY, IX1 - 1, IY1 - 1, True),
            "oxygen": (oxy, NMX, NMY, IX1 - 1, IY1 - 1, True),
        }
        check(len(heads) == 4 and len(conc) == 5 and len(oxy) == 5, "map counts")
        check(len(os.listdir(os.path.join(work, "maps"))) > 0, "maps written")
        for key, (values, cols, rows, ox, oy, real) in series.items():
            for k, expect in enumerate(values):
                name = os.path.join(work, "maps", "%s_%03d.tif" % (key, k + 1))
                ds = gdal.Open(name)
                rasters += 1
                srs = osr.SpatialReference(wkt=ds.GetProjection())
                check(srs.GetAuthorityCode(None) == str(EPSG), name + ": CRS " + str(srs.GetAuthorityCode(None)))
                check(ds.RasterXSize == cols and ds.RasterYSize == rows, name + ": size")
                gt = ds.GetGeoTransform()
                corners = {(0, 0): site(ox * XDEL, oy * YDEL),
                           (cols, 0): site((ox + cols) * XDEL, oy * YDEL),
                           (0, rows): site(ox * XDEL, (oy + rows) * YDEL),
                           (cols, rows): site((ox + cols) * XDEL, (oy + rows) * YDEL)}
                for (p, l), (x, y) in corners.items():
                    gx = gt[0] + p * gt[1] + l * gt[2]
                    gy = gt[3] + p * gt[4] + l * gt[5]
                    check(abs(gx - x) < 1e-6 and abs(gy - y) < 1e-6,
                          "%s: corner (%d,%d) at %r,%r, expected %r,%r" % (name, p, l, gx, gy, x, y))
                band = ds.GetRasterBand(1)
                nodata = band.GetNoDataValue()
                check(gdal.GetDataTypeName(band.DataType) == ("Float32" if real else "Float64"), name + ": type")
                got = band.ReadAsArray()
                for iy in range(rows):
                    for ix in range(cols):
                        v = float(got[iy][ix])
                        if not active[iy + oy][ix + ox]:
                            check(v == nodata, "%s: inactive cell (%d,%d) holds %r" % (name, ix + 1 + ox, iy + 1 + oy, v))
                            continue
                        want = expect[iy * cols + ix]
                        want = f32(want) if real else want
                        check(v == want, "%s: cell (%d,%d) holds %r, the result file %r" %
                              (name, ix + 1 + ox, iy + 1 + oy, v, want))
                ds = None
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures[:20]:
        print("FAILED:", f)
    print("GeoTIFF read-back: %d rasters, %d faults" % (rasters, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
