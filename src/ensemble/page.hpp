#pragma once
// OUTPUT/index.html: the ensemble on one page, for a hydrogeologist. The
// pictures are drawn into the page, styles and script are inline: it works
// opened from the file system with no network. Opened with "#selftest" it
// writes what it finds drawn into the page, for a headless browser.
#include <cstddef>
#include <string>
#include <vector>

#include "ensemble/sensitivity.hpp"
#include "maps/run_files.hpp"

namespace tmx::ensemble {

// The P10, P50 and P90 of the concentration at one observation well.
struct WellBand {
  int ix = 0, iy = 0;
  std::vector<double> years, p10, p50, p90;
};

struct PageContent {
  const maps::Dataset* ds = nullptr;  // the base data set
  std::string plan;                   // the plan's file
  std::size_t members = 0, complete = 0, failed = 0;
  double threshold = 0;
  // The final maps over the complete members; empty when none was made.
  std::vector<double> share, p50;
  double time = 0;  // of the final maps, s
  std::vector<WellBand> bands;
  const Sensitivity* sensitivity = nullptr;
  std::vector<std::vector<std::string>> table;  // summary.csv: the heading, then a row per member
};

std::string ensemble_page(const PageContent& c);

}  // namespace tmx::ensemble
