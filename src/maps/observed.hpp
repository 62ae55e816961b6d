#pragma once
// Field observations and their simulated equivalents. An observations file
// is a CSV table with a header naming its columns, in any order:
//
//   well,time_days,kind,value[,weight]     at an observation well of the data set
//   x,y,time_days,kind,value[,weight]      at a point, ft from the outer corner of cell (1,1)
//
// `kind` is head (ft), drawdown (ft), contaminant or oxygen (mg/l); the
// weight defaults to 1. The simulated value is read from a finished run's
// result files at full precision: bilinear between the centres of the
// active cells around the point, linear in time between the reported maps.
#include <string>
#include <string_view>
#include <vector>

#include "maps/run_files.hpp"

namespace tmx::maps {

enum class ObservedKind { head, drawdown, contaminant, oxygen };

// "head", "drawdown", "contaminant", "oxygen"
const char* kind_name(ObservedKind k);

struct Observation {
  int line = 0;  // line of the row in its file
  int well = 0;  // observation well number (1-based); 0 when the row gives x, y
  double x = 0,
         y = 0;     // ft from the outer corner of cell (1,1), along the columns and down the rows
  double days = 0;  // time since the start of the run
  ObservedKind kind = ObservedKind::head;
  double value = 0;  // ft or mg/l
  double weight = 1;
};

struct Observed {
  std::string file;
  bool weighted = false;  // the file has a weight column
  std::vector<Observation> rows;
};

// Reads and checks the table (header, numbers, kinds, weights); an error
// names the file, the line and the column. Where a row stands in the run is
// checked when its simulated value is taken.
Observed parse_observed(std::string_view text, const std::string& file);
Observed read_observed(const std::string& path);

// A series of maps with the time of each map, s.
struct TimedSeries {
  const Series* s = nullptr;
  std::vector<double> t;  // one per block, in the blocks' order, not decreasing
  bool subgrid = false;   // the blocks cover the transport subgrid
};

// The maps of a finished run that observations are compared with.
struct RunMaps {
  TimedSeries head, drawdown, contaminant, oxygen;
};

// The simulated equivalent of every observation, in the rows' order. An
// observation at an unknown well, outside the grid (concentrations: outside
// the transport subgrid), amid inactive cells only, or outside the reported
// times is an input error naming its file and line.
std::vector<double> simulated(const Observed& obs, const Dataset& ds, const RunMaps& run);

}  // namespace tmx::maps
