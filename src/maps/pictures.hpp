#pragma once
// The SVG pictures: one map per result-file block, one chart per observation well.
#include <string>
#include <vector>

#include "maps/run_files.hpp"
#include "maps/site.hpp"

namespace tmx::maps {

// How values map to colours: viridis over the range, viridis over decades
// (so a plume's fringe far below its peak shows), or a diverging scale around
// 0 (drawdowns: mounding blue, drawdown red).
enum class Scale { LINEAR, LOG, DIVERGING };

struct MapPicture {
  const Dataset* ds = nullptr;
  bool subgrid = false;  // the values cover the transport subgrid, not the whole grid
  const std::vector<double>* v = nullptr;
  double lo = 0, hi = 1;       // colour scale shared by the series
  std::string quantity;        // "Head", "Contaminant", "Oxygen"
  std::string unit;            // "ft", "mg/l"
  std::string when;            // period, step and elapsed time
  bool contours = false;       // heads and drawdowns: levels from the map's own range
  std::vector<double> levels;  // contours at given levels instead (an ensemble's probabilities)
  int period = 1;              // whose wells and cell marks are drawn
  Scale scale = Scale::LINEAR;
  double floor = 0;  // LOG: the value at the bottom of the bar (smaller ones take its colour)
  std::vector<double>
      limits;  // labelled iso-lines at these values (clean-up or drinking-water limits)
  const Site* site = nullptr;  // north arrow and corner coordinates
};

// Where v lies on the picture's colour bar, 0 at the bottom, 1 at the top.
double scale_position(const MapPicture& p, double v);

std::string map_svg(const MapPicture& p);

struct Curve {
  std::string name;
  std::string colour;
  std::vector<double> x, y;  // NaN in y leaves a gap
  bool points_only = false;  // observations: marks without a line
};

struct Panel {
  std::string y_label;  // with its unit
  std::vector<Curve> curves;
};

// A dashed vertical line across every panel at x, labelled (period starts).
struct Marker {
  double x;
  std::string label;
};

// Panels stacked over one shared time axis.
std::string chart_svg(const std::vector<std::string>& title, const std::string& x_label,
                      const std::vector<Panel>& panels, const std::vector<Marker>& markers = {});

// The colour of a value on a scale, as the maps draw it.
std::string cell_colour(double v, double lo, double hi);

}  // namespace tmx::maps
