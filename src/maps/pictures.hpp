#pragma once
// The SVG pictures: one map per result-file block, one chart per observation well.
#include <string>
#include <vector>

#include "maps/run_files.hpp"

namespace tmx::maps {

struct MapPicture {
  const Dataset* ds = nullptr;
  bool subgrid = false;  // the values cover the transport subgrid, not the whole grid
  const std::vector<double>* v = nullptr;
  double lo = 0, hi = 1;  // colour scale shared by the series
  std::string quantity;   // "Head", "Contaminant", "Oxygen"
  std::string unit;       // "ft", "mg/l"
  std::string when;       // period, step and elapsed time
  bool contours = false;  // heads and drawdowns: levels from the map's own range
  std::vector<double> levels;  // contours at given levels instead (an ensemble's probabilities)
  int period = 1;  // whose wells and cell marks are drawn
};

std::string map_svg(const MapPicture& p);

struct Curve {
  std::string name;
  std::string colour;
  std::vector<double> x, y;  // NaN in y leaves a gap
};

struct Panel {
  std::string y_label;  // with its unit
  std::vector<Curve> curves;
};

// Panels stacked over one shared time axis.
std::string chart_svg(const std::vector<std::string>& title, const std::string& x_label,
                      const std::vector<Panel>& panels);

// The colour of a value on a scale, as the maps draw it.
std::string cell_colour(double v, double lo, double hi);

}  // namespace tmx::maps
