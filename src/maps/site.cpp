// Site coordinates. The file beside the data set holds "key = value" lines
// (origin, rotation, crs), '#' starts a comment. The CRS is read by GDAL's
// spatial reference code, which also gives its unit of length: the grid's
// feet are converted to it, so a metric CRS gets metric coordinates.
#include "maps/site.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "maps/draw.hpp"
#include "model/errors.hpp"

namespace tmx::maps {

namespace {

constexpr double METRES_PER_FT = 0.3048;

// '\r' is among the blanks because the site file is read in binary mode, where a Windows line end
// leaves one behind. A text of blanks gives an empty string.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool number(const std::string& t, double& v) { return finite_number(trim(t), v); }

// Where a value came from, for a message: the file and line, or the option.
struct From {
  std::string file;
  int line = 0;
  std::string option;
  [[noreturn]] void fail(const std::string& item, const std::string& what) const {
    if (!option.empty()) throw InputError("option " + option + ": " + item + ": " + what);
    throw_input_error(file, line, 0, item, what);
  }
};

void set_origin(Site& s, const std::string& text, const From& from) {
  const std::size_t comma = text.find(',');
  double x = 0, y = 0;
  if (comma == std::string::npos || !number(text.substr(0, comma), x) ||
      !number(text.substr(comma + 1), y))
    from.fail("origin",
              "expected X,Y: two numbers with a comma between them, found '" + text + "'");
  s.x0 = x;
  s.y0 = y;
  s.given = true;
}

void set_rotation(Site& s, const std::string& text, const From& from) {
  double r = 0;
  if (!number(text, r) || std::fabs(r) > 360)
    from.fail("rotation", "expected degrees from -360 to 360, found '" + text + "'");
  s.rotation = r;
}

void set_crs(Site& s, const std::string& text, const From& from) {
  const std::string t = trim(text);
  int code = 0;
  // Text of five characters or fewer is refused here, before the pointer is moved past it. The
  // prefix is checked afterwards, and "EPSG:32633x" fails because the parse stops before the end.
  const auto r = t.size() > 5 ? std::from_chars(t.data() + 5, t.data() + t.size(), code)
                              : std::from_chars_result{t.data(), std::errc::invalid_argument};
  if (t.rfind("EPSG:", 0) != 0 || r.ec != std::errc() || r.ptr != t.data() + t.size() || code <= 0)
    from.fail("crs", "expected EPSG:NNNN, found '" + text + "'");
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  // Keeps GDAL from printing its own error for an unknown code. The pop has to follow directly,
  // before fail() can throw, or the quiet handler would stay in place.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const OGRErr e = OSRImportFromEPSG(srs, code);
  CPLPopErrorHandler();
  if (e != OGRERR_NONE) {
    // fail() throws, so the reference is freed before it on each error path.
    OSRDestroySpatialReference(srs);
    from.fail("crs", t + " is not a coordinate reference system that GDAL knows");
  }
  if (!OSRIsProjected(srs)) {
    OSRDestroySpatialReference(srs);
    from.fail("crs",
              t + " is not a projected system: the grid's cells are measured in feet, which need "
                  "a projected CRS (one in metres or feet)");
  }
  char* unit = nullptr;
  // Returns the metres in one unit. The unit name belongs to srs, so it is copied into s.unit
  // before srs is destroyed; the WKT text is the caller's to free.
  const double metres = OSRGetLinearUnits(srs, &unit);
  char* wkt = nullptr;
  OSRExportToWkt(srs, &wkt);
  s.crs = t;
  s.wkt = wkt ? wkt : "";
  // The two feet differ by about 6e-7 m, far more than either tolerance, so one cannot pass for
  // the other.
  s.unit = metres == 1                                   ? "m"
           : std::fabs(metres - METRES_PER_FT) < 1e-9    ? "ft"
           : std::fabs(metres - 1200.0 / 3937.0) < 1e-12 ? "US ft"
                                                         : (unit ? unit : "unit");
  s.per_ft = METRES_PER_FT / metres;
  CPLFree(wkt);
  OSRDestroySpatialReference(srs);
}

}  // namespace

// u and v are feet from the origin along the grid, with v running down the map. With rotation 0
// and per_ft 1, (10, 20) lands at (x0 + 10, y0 - 20); with 90 at (x0 + 20, y0 + 10), so positive
// angles turn counter-clockwise.
void Site::at(double u, double v, double& x, double& y) const {
  const double a = rotation * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  x = x0 + per_ft * (u * c + v * s);
  y = y0 + per_ft * (u * s - v * c);
}

// The inverse of at(): a rotation with v flipped is its own inverse, so the same signs appear
// here. A change to one needs the same in the other.
void Site::grid_of(double x, double y, double& u, double& v) const {
  const double a = rotation * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  const double dx = (x - x0) / per_ft, dy = (y - y0) / per_ft;
  u = dx * c + dy * s;
  v = dx * s - dy * c;
}

std::string site_file_of(const std::string& dataset) {
  return std::filesystem::path(dataset).replace_extension(".site").string();
}

// The file is read first and the options after it, so an option replaces the file's value key by
// key, and of repeated keys the last wins. A bad value in the file is an error even when an option
// would replace it.
Site read_site(const std::string& dataset, const SiteOptions& cli) {
  Site s;
  const std::string path = site_file_of(dataset);
  std::error_code ec;
  // A data set that itself ends in ".site" must not be read as its own site file. Having no site
  // file is no error.
  if (std::filesystem::exists(path, ec) && path != dataset) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path + ": cannot open the site file for reading");
    s.file = path;
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
      const std::size_t hash = line.find('#');
      const std::string t = trim(hash == std::string::npos ? line : line.substr(0, hash));
      if (t.empty()) continue;
      const std::size_t eq = t.find('=');
      const From from{path, no, {}};
      if (eq == std::string::npos)
        from.fail(
            "the site file",
            "expected 'origin = X, Y', 'rotation = DEG' or 'crs = EPSG:NNNN', found '" + t + "'");
      const std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
      if (key == "origin")
        set_origin(s, value, from);
      else if (key == "rotation")
        set_rotation(s, value, from);
      else if (key == "crs")
        set_crs(s, value, from);
      else
        from.fail("the site file", "unknown key '" + key + "': expected origin, rotation or crs");
    }
  }
  if (!cli.origin.empty()) set_origin(s, cli.origin, {{}, 0, "--origin"});
  if (!cli.rotation.empty()) set_rotation(s, cli.rotation, {{}, 0, "--rotation"});
  if (!cli.crs.empty()) set_crs(s, cli.crs, {{}, 0, "--crs"});
  return s;
}

}  // namespace tmx::maps
