#pragma once
// What terramix-maps reads of a finished run: the data set (through the
// simulator's own input reader), the three result files and the report.
#include <cstdint>
#include <string>
#include <vector>

#include "model/grid.hpp"

namespace tmx::maps {

struct Well {
  int ix = 0, iy = 0;
  double rate = 0;  // ft3/s, + withdrawal, - injection
};

// What a cell is on the maps besides its value: bits of a byte per cell.
enum CellMark : uint8_t {
  SOURCE = 1,      // water entering through leakage or recharge carries contaminant
  FIXED_HEAD = 2,  // a leakance so large that the source bed holds the head
  LEAKY = 4,       // any other leakance
};

// The data set as far as the pictures need it.
struct Dataset {
  std::string file;
  std::string title;          // run title, trailing blanks removed
  int nx = 0, ny = 0;         // primary grid
  int nx_as_read = 0;         // negative when a subgrid record follows, as in HDRIFT.TMX
  double xdel = 0, ydel = 0;  // cell widths, ft
  bool isub = false;          // a transport subgrid record was read
  int ix1 = 1, iy1 = 1, ix2 = 0, iy2 = 0, nmx = 0, nmy = 0;
  int npmp = 0;
  bool oxygen = false;
  Grid<float> thck;                         // 0 marks an inactive cell
  std::vector<Well> obs;                    // observation wells in data-set order (rate unused)
  std::vector<std::vector<Well>> wells;     // wells in force in period 1..NPMP, index 0 = period 1
  std::vector<std::vector<uint8_t>> marks;  // per period, row-major over the grid: CellMark bits
  Grid<double> h0;                          // initial heads, the reference of the drawdown
  double s = 0;                             // storage coefficient: 0 for steady flow
  std::vector<int> ntim;                    // NTIM of each period, as read
  // Where each cell's water-table value was read (0: not known), for messages.
  Grid<int> wt_line;
  // The elapsed time at the end of step n of period k, replayed from the
  // data set's time-step schedule as the simulator advances it:
  // sumt[k - 1][n], with sumt[k - 1][0] the time at which the period began.
  std::vector<std::vector<double>> sumt;

  bool active(int ix, int iy) const { return thck(ix, iy) != 0; }
  const std::vector<Well>& wells_of(int period) const;
  // A pumping well's number over the whole run: wells in order of the period
  // that first has them, then row by row; 0 for a cell without one.
  int well_number(int ix, int iy) const;
  const std::vector<uint8_t>& marks_of(int period) const;
  // The elapsed time after step n of period k; NaN when the schedule has no such step.
  double step_time(int period, int n) const;
};

// One map of a result file, row-major from the top row: v[(iy-1)*cols + ix-1].
struct Block {
  int line = 0;                   // line of the block's first record in its file
  int kper = 0, n = 0, imov = 0;  // concentration maps: the block header
  std::vector<double> v;
};

struct Series {
  std::string file;
  int cols = 0, rows = 0;
  bool real = false;  // REAL (32-bit) values: written back at their own precision
  int end_line = 0;   // number of lines in the file
  std::vector<Block> blocks;
};

// A head report or concentration map page of the report.
struct Page {
  int line = 0;
  int n = 0;     // NUMBER OF TIME STEPS
  double t = 0;  // elapsed time as printed, s (transport time for concentration pages)
  double days = 0, years = 0;  // the same as printed: each rounded from the exact time
  int imov = 0;                // NO. MOVES COMPLETED (concentration pages)
  int nmov = 0;      // moves of the step, as last printed before the page (concentration pages)
  int period = 1;    // pumping period the page belongs to
  double exact = 0;  // elapsed time from the schedule, at full precision, s
  // Concentration pages: the map as printed, INT(C + 0.5) per cell, row by
  // row (a row longer than a line goes on on the next), with the line of
  // each value; PRINTED_NONE where the field shows asterisks.
  int map_line = 0;
  std::vector<int> printed, printed_line;
};
inline constexpr int PRINTED_NONE = -2147483647 - 1;

// One sample row of an observation-well table; NaN where the report printed asterisks.
struct ObsRow {
  int line = 0;
  int slot = 0;  // the N column: the slot of the sample buffer
  double years = 0, head = 0, conc = 0;
  double t = 0;  // the sample's time from the schedule, s
};

struct ObsWell {
  int line = 0;        // the line with the well's number and position
  int ix = 0, iy = 0;  // 0 where the report printed asterisks
  std::vector<ObsRow> rows;
};

struct ObsTable {
  int line = 0;
  bool oxygen = false;
  int period = 1;              // the pumping period it closes or belongs to
  int n = 0;                   // step of the latest map page before it
  int nmov = 0;                // moves of that step
  std::vector<ObsWell> wells;  // [well k - 1]
  int end = 0;                 // its last line
};

struct BalanceItem {
  std::string label;  // as printed, e.g. "MASS IN BOUNDARIES"
  std::string value;  // as printed
};

struct Balance {
  int line = 0;                       // 0: the report has none
  int page = 0;                       // line of the map page it belongs to
  double t = 0, days = 0, years = 0;  // transport time of the map page it belongs to
  std::vector<BalanceItem> items;
};

struct ReportScan {
  std::string file;
  int end_line = 0;
  std::vector<Page> heads;  // one per head-file map (the second header of a report after step 0)
  std::vector<Page> conc, oxy;
  std::vector<ObsTable> tables;
  Balance conc_balance, oxy_balance;  // the last of each
  // How the report ends: its pages (a line with "1" in the first column,
  // its text, and its last line that is not blank), the line that ends a run
  // at the iteration limit (0 without one), and the last line that is not blank.
  struct PageStart {
    int line = 0, last = 0;
    std::string text;
  };
  std::vector<PageStart> page_starts;
  int terminated = 0;
  int last_line = 0;
  std::string last_text;
  bool line_end = true;  // the file ends with a line end
};

Dataset read_dataset(const std::string& path);
Series read_heads(const std::string& path, const Dataset& ds);
// The contaminant file starts with a header record checked against the data set;
// the oxygen file has none and may be empty.
Series read_drift(const std::string& path, const Dataset& ds, bool file_header);
ReportScan scan_report(const std::string& path);

// Reads a whole file; a FileError names it when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace tmx::maps
