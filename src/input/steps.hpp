#pragma once
// Pieces of the input reader shared by its files: the map blocks
// (map_blocks.cpp), the time-step schedule and the pumping-well records
// (schedule.cpp), and the one way the reader refuses a data set with the
// refusals the first period and a later one share (checks.cpp).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input/input.hpp"
#include "model/grid.hpp"

namespace tmx::input {

// Ends the run at input: "site.dat:3: NTIM in the control record: <what>".
// `line` is the line the refused value was read from.
[[noreturn]] void refuse(const Reader& r, int line, std::string_view item, const std::string& what);

// A warning about the data set: a report line beside the echo of what it is
// about, "0     *** WARNING *** site.dat:23: ...", and the same on the warning
// stream. The run continues with the values as read.
void warn(const Reader& r, const std::string& text);
// The same as "site.dat:<line>: <item>: <what>".
void warn(const Reader& r, int line, std::string_view item, const std::string& what);
// The reader's notes on the records read since the last call, as warnings.
void report_notes(const Reader& r);

// How one map block fills its cell array.
struct MapRule {
  std::string_view title;   // "the transmissivity map", for messages
  std::string_view member;  // "TNODE", for messages
  int nx = 0, ny = 0;       // row length and row count
  bool scale = true;        // rows read are multiplied by FMAP
  // Cells that take the constant FMAP when no rows are read; all when empty.
  std::function<bool(int ix, int iy)> constant_at;
  // Runs after each row has been filled: ring zeroing, echo.
  std::function<void(int iy)> after_row;
};

void read_map(const Reader& r, MapControl& mc, Grid<double>& g, const MapRule& rule);
void read_map(const Reader& r, MapControl& mc, Grid<float>& g, const MapRule& rule);
void read_map(const Reader& r, MapControl& mc, Grid<int32_t>& g, const MapRule& rule);

// TIM and PINTS of the period, NPNTMV 0 -> 999, and the printout of the list.
void schedule(const Reader& r);

// `count` pumping-well records, after the block header, each applied and
// echoed. Once the aquifer is known (a later period), each is also checked
// against it (check_well); the first period's are returned for that check.
std::vector<WellRecord> read_wells(const Reader& r, int count, bool aquifer_known);
// A well in an inactive cell is warned about; its concentrations are held to
// the mass bound; `scale` is mass_scale of the model.
void check_well(const Reader& r, const WellRecord& w, double scale);

// The largest mass a concentration of 1 mg/l can give the single-precision
// mass sums: the largest thickness of the transport subgrid x AREA x the
// active subgrid cells x RF (at least 1).
double mass_scale(const Model& m);
// Refuses a concentration whose mass could overflow the mass sums; `scale`
// is mass_scale of the model.
void check_mass(const Reader& r, int line, std::string_view item, float c, double scale);
inline constexpr double MASSMAX = 1.0E30;

// Warns when the period's time steps end before the period does.
void warn_short_period(const Reader& r, int line, std::string_view record);

// Refuses a well outside the grid: "IX in pumping-well record 2: column 13 lies
// outside the grid of 12 columns".
void check_cell(const Reader& r, int line, int32_t ix, int32_t iy, const std::string& record);

// Refusals shared by the first period's records and the redefinition record.
void check_ntim(const Reader& r, int line, std::string_view record);
void check_nitp(const Reader& r, int line, std::string_view record);
void check_npnt(const Reader& r, int line, std::string_view record);
void check_npntmv(const Reader& r, int line, std::string_view record);
void check_itmax(const Reader& r, int line, std::string_view record);
void check_nrec(const Reader& r, int line, std::string_view record);
void check_pint(const Reader& r, int line, std::string_view record);
void check_tinit(const Reader& r, int line, std::string_view record);
// Every time step a transient period takes must last longer than 0 s; called
// after the schedule, with the line and record of TINIT and TIMX.
void check_steps(const Reader& r, int line, std::string_view record);
// A concentration read from a record.
void check_concentration(const Reader& r, int line, std::string_view item, float c);

}  // namespace tmx::input
