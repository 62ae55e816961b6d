#pragma once
// terramix-maps: pictures, a browsing page and exports of a finished run,
// written to maps/ in the run's folder.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "maps/observed.hpp"
#include "maps/pictures.hpp"
#include "maps/run_files.hpp"
#include "maps/site.hpp"

namespace tmx::maps {

// One series of maps (heads, contaminant or oxygen), each block with its page.
struct MapSeries {
  std::string key;       // "head", "contaminant", "oxygen": file names and VTK array name
  std::string quantity;  // "Head", "Contaminant", "Oxygen"
  std::string unit;      // "ft", "mg/l"
  const Series* s = nullptr;
  bool subgrid = false;            // blocks cover the transport subgrid
  std::vector<Page> pages;         // the report page of each block
  std::vector<std::string> names;  // file name of each block without extension
  double lo = 0, hi = 1;           // colour scale over the whole series
  int row0 = 0, col0 = 0;          // primary-grid row and column of the block's (0, 0)
  bool exported = true;            // CSV, VTK and GeoTIFF besides the pictures
  Scale scale = Scale::LINEAR;     // how the pictures colour the values
  double floor = 0;                // the bottom of a log scale
  std::vector<double> limits;      // labelled limit lines on every map of the series
};

// The exports of one series: a CSV table with a line per map row (time in
// seconds and days, row, then a column per grid column), one VTK image per
// block and the collection that plays them in time.
std::string series_csv_header(const MapSeries& ms);
std::string series_csv_block(const Dataset& ds, const MapSeries& ms, std::size_t k);
std::string block_vti(const Dataset& ds, const MapSeries& ms, std::size_t k, const Site& site);
// The same in the grid's own frame: feet from its lower-left corner, y up.
std::string block_vti(const Dataset& ds, const MapSeries& ms, std::size_t k);
// The site of a run without site coordinates: that frame.
Site local_site(const Dataset& ds);
std::string series_pvd(const MapSeries& ms);
// Registers GDAL's GeoTIFF driver; called once before the maps are written
// on several threads.
void prepare_geotiff();
// A GeoTIFF of block k in the site's coordinates, inactive cells no-data.
std::string block_geotiff(const Dataset& ds, const MapSeries& ms, std::size_t k, const Site& site);

// A line of a chemical mass balance with a key that is the same for both
// solutes, a name for the page, its unit and, for masses, the value in kg.
struct BalanceRow {
  std::string key, name, unit;
  std::string printed;  // as the report prints it
  double value = 0;
  double kg = 0;  // NaN for the percentages
};
std::vector<BalanceRow> balance_rows(const Balance& b);

struct WellSeries {
  Well at;
  std::vector<ObsRow> conc, oxy;  // merged over every table, in time order
};

struct PageContent {
  const Dataset* ds = nullptr;
  const Site* site = nullptr;
  const ReportScan* rep = nullptr;
  std::vector<const MapSeries*> series;
  const MapSeries* drawdown = nullptr;  // shown beside the head maps
  std::vector<WellSeries>* wells = nullptr;
  std::vector<std::string> hydrographs;            // file name per well
  const Observed* observed = nullptr;              // field data, when given
  const std::vector<double>* simulated = nullptr;  // each observation's simulated value
};
std::string index_html(const PageContent& c);

// The start of each of the project's pages up to its <body>: the doctype, the
// charset, the title (escaped here) and the style sheet `rules`.
std::string page_head(const std::string& title, std::string_view rules);
// The look the run's page and the ensemble's share: the body's font and
// width, the headings.
inline constexpr std::string_view PAGE_RULES =
    "body{font-family:Helvetica,Arial,sans-serif;margin:1.5em "
    "auto;max-width:1400px;color:#222;padding:0 1em}\n"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:2em;border-bottom:1px solid #ccc}\n";

// A finished run read as terramix-maps reads it, from the data set, the
// report and the result files in `folder`, with the same refusals: every map
// matched with its report page and timed from the data set's schedule.
// maps() points into the value.
struct FinishedRun {
  Dataset ds;
  ReportScan rep;
  Series heads, drawdown, conc, oxy;
  std::vector<double> head_t, conc_t, oxy_t;  // time of each map, s
  RunMaps maps() const;
};
FinishedRun read_finished_run(const std::string& dataset, const std::string& report,
                              const std::string& folder);

// Reads DATASET and REPORT (result files from the current folder), writes
// maps/. Returns the exit status; messages go to `err`, the summary to `out`.
int run_maps(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Within a catch block of either mode of the tool: the failure's message to
// `err`, and its exit status (a run's failure its own, anything else a file
// error); an exception of any other type is thrown on.
int failure_status(std::ostream& err);

}  // namespace tmx::maps
