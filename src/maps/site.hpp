#pragma once
// Site coordinates of a run's grid: where the outer corner of cell (1,1)
// lies, how far the grid is turned, and in which coordinate reference system,
// from the command line or from a small file beside the data set.
#include <string>
#include <vector>

namespace tmx::maps {

struct Site {
  bool given = false;     // an origin was given: the maps and exports carry site coordinates
  double x0 = 0, y0 = 0;  // the outer corner of cell (1,1), in the CRS's units (ft without one)
  double rotation = 0;  // degrees counter-clockwise from east to the direction of the columns (IX)
  std::string crs;      // "EPSG:NNNN", empty without one
  std::string wkt;      // the CRS as WKT, for the rasters
  std::string unit = "ft";  // the CRS's unit of length
  double per_ft = 1;        // CRS units per foot
  std::string file;         // the site file read, empty without one

  // Site coordinates of a point u ft along the columns and v ft down the rows
  // from the outer corner of cell (1,1).
  void at(double u, double v, double& x, double& y) const;
  // The grid's distances (u, v) in ft of site coordinates (x, y).
  void grid_of(double x, double y, double& u, double& v) const;
};

// The options of a site: any of origin, rotation and CRS may be given on the
// command line (texts as typed) or in the site file; the command line wins.
struct SiteOptions {
  std::string origin, rotation, crs;
};

// The site file beside the data set: the data set's name with ".site" in
// place of its extension.
std::string site_file_of(const std::string& dataset);

// Reads the site file when it exists, applies the command line's options and
// checks the CRS through GDAL. Bad values are refused naming the file and
// line or the option.
Site read_site(const std::string& dataset, const SiteOptions& cli);

}  // namespace tmx::maps
