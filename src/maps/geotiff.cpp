// A GeoTIFF per map through GDAL: the values at their own precision (heads and
// drawdowns DOUBLE, concentrations REAL), georeferenced by the site's origin,
// rotation and cell widths, with the site's CRS; inactive cells are the
// raster's no-data value. The file is made in GDAL's memory file system and
// handed back as bytes, so it goes into the scratch folder as every other file.
#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_frmts.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "maps/maps.hpp"
#include "model/errors.hpp"

#if defined(__SANITIZE_THREAD__)
// GDAL and PROJ are not built for the thread sanitizer: their own mutexes,
// taken in orders of their own inside the library, are theirs to answer for.
extern "C" const char* __tsan_default_suppressions() {
  return "deadlock:libgdal.so\nrace:libgdal.so\ndeadlock:libproj.so\nrace:libproj.so\n";
}
#endif

namespace tmx::maps {

void prepare_geotiff() {
  static std::once_flag once;
  std::call_once(once, [] { GDALRegister_GTiff(); });
}

namespace {

std::string tiff_date(double seconds) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", seconds);
  return b;
}

}  // namespace

std::string block_geotiff(const Dataset& ds, const MapSeries& ms, std::size_t k, const Site& site) {
  prepare_geotiff();
  const Series& s = *ms.s;
  static std::atomic<unsigned> serial{0};
  const std::string name = "/vsimem/terramix-maps-" + std::to_string(serial++) + ".tif";
  GDALDriverH drv = GDALGetDriverByName("GTiff");
  if (!drv) throw FileError("maps/" + ms.names[k] + ".tif: GDAL has no GeoTIFF driver");
  const char* options[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", nullptr};
  GDALDatasetH out = GDALCreate(drv, name.c_str(), s.cols, s.rows, 1,
                                s.real ? GDT_Float32 : GDT_Float64, const_cast<char**>(options));
  if (!out) throw FileError("maps/" + ms.names[k] + ".tif: GDAL could not create the raster");
  // Pixel (p, l) of the block is cell (p + 1 + col0, l + 1 + row0).
  double x = 0, y = 0;
  site.at(ms.col0 * ds.xdel, ms.row0 * ds.ydel, x, y);
  const double a = site.rotation * std::numbers::pi / 180, c = std::cos(a), sn = std::sin(a);
  const double dx = ds.xdel * site.per_ft, dy = ds.ydel * site.per_ft;
  double gt[6] = {x, dx * c, dy * sn, y, dx * sn, -dy * c};
  GDALSetGeoTransform(out, gt);
  if (!site.wkt.empty()) GDALSetProjection(out, site.wkt.c_str());
  GDALSetMetadataItem(out, "TIME_S", tiff_date(ms.pages[k].exact).c_str(), nullptr);
  GDALSetMetadataItem(out, "QUANTITY", ms.key.c_str(), nullptr);
  GDALSetMetadataItem(out, "UNIT", ms.unit.c_str(), nullptr);
  GDALRasterBandH band = GDALGetRasterBand(out, 1);
  const double none = -std::numeric_limits<float>::max();
  GDALSetRasterNoDataValue(band, none);
  GDALSetDescription(band, ms.key.c_str());
  GDALSetRasterUnitType(band, ms.unit.c_str());
  std::vector<double> v = s.blocks[k].v;
  for (int iy = 1; iy <= s.rows; ++iy)
    for (int ix = 1; ix <= s.cols; ++ix)
      if (!ds.active(ix + ms.col0, iy + ms.row0))
        v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
          static_cast<std::size_t>(ix - 1)] = none;
  // REAL values go through a double buffer into a Float32 band: each was a
  // float before, so the conversion is exact.
  const CPLErr e = GDALRasterIO(band, GF_Write, 0, 0, s.cols, s.rows, v.data(), s.cols, s.rows,
                                GDT_Float64, 0, 0);
  GDALClose(out);
  vsi_l_offset size = 0;
  GByte* bytes = VSIGetMemFileBuffer(name.c_str(), &size, TRUE);
  std::string o =
      bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
            : "";
  CPLFree(bytes);
  if (e != CE_None || o.empty())
    throw FileError("maps/" + ms.names[k] + ".tif: GDAL could not write the raster");
  return o;
}

}  // namespace tmx::maps
