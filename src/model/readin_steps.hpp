#pragma once
// Pieces of the input reader shared by its files: the map blocks (maps.cpp), the
// time-step schedule, the pumping-well records and a later period's block
// (schedule.cpp), and the one way the reader refuses a data set.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/grid.hpp"

namespace tmx {

class Run;

namespace input {

// Ends the run at input: "site.dat:3: NTIM in the control record: <what>".
// `line` is the line the refused value was read from.
[[noreturn]] void refuse(const Run& run, int line, std::string_view item, const std::string& what);

// The map-control values. The original reader kept them between map blocks, so
// a slash in a map-control record leaves the previous map's values in force.
struct MapControl {
  int32_t IMFLAG = 0;
  double FMAP = 0;
  int line = 0;  // where the latest map-control record was read
};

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

void read_map(Run& run, MapControl& mc, Grid<double>& g, const MapRule& rule);
void read_map(Run& run, MapControl& mc, Grid<float>& g, const MapRule& rule);
void read_map(Run& run, MapControl& mc, Grid<int32_t>& g, const MapRule& rule);

// TIM and PINTS of the period, NPNTMV 0 -> 999, and the printout of the list.
void schedule(Run& run);

// `count` pumping-well records, after the block header, each applied and echoed.
void read_wells(Run& run, int count);

// Refuses a well outside the grid: "IX in pumping-well record 2: column 13 lies
// outside the grid of 12 columns".
void check_cell(const Run& run, int line, int32_t ix, int32_t iy, const std::string& record);

// Refusals shared by the first period's records and the redefinition record.
void check_ntim(const Run& run, int line, std::string_view record);
void check_nitp(const Run& run, int line, std::string_view record);
void check_npnt(const Run& run, int line, std::string_view record);
void check_npntmv(const Run& run, int line, std::string_view record);
void check_itmax(const Run& run, int line, std::string_view record);
void check_nrec(const Run& run, int line, std::string_view record);
void check_pint(const Run& run, int line, std::string_view record);
void check_tinit(const Run& run, int line, std::string_view record);
// Every time step a transient period takes must last longer than 0 s; called
// after the schedule, with the line and record of TINIT and TIMX.
void check_steps(const Run& run, int line, std::string_view record);
// A concentration read from a record.
void check_concentration(const Run& run, int line, std::string_view item, float c);

// The block of a later pumping period (KPER >= 2).
void later_period(Run& run);

}  // namespace input
}  // namespace tmx
