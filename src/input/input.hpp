#pragma once
// The input reader: the stages that read the data set into the Model, check
// it, derive what the run needs from it and echo it to the report. They only
// read and echo; which stage runs when, and what the flow solver builds
// between them, is the reading sequence (flow/read_sequence.hpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tmx {

struct Model;
class FreeFormatReader;
class OutFile;

namespace input {

// What the reader works on: the model it fills, the data set it reads, the
// report that gets the echo and the contaminant map file that gets its header
// record. Channels that are not attached discard what they are given.
struct Reader {
  Model& m;
  FreeFormatReader& in;
  OutFile& rep;
  OutFile& hdrift;
};

// The map-control values. The reader keeps them from one map block to the next, so
// a slash in a map-control record leaves the previous map's values in force.
struct MapControl {
  int32_t IMFLAG = 0;
  double FMAP = 0;
  int line = 0;  // where the latest map-control record was read
};

// A pumping-well record as read, for the checks that need the aquifer.
struct WellRecord {
  int line = 0;
  std::string record;  // "pumping-well record 2"
  int32_t ix = 0, iy = 0;
  double rate = 0;
  float conc = 0, conco = 0;
};

// The first pumping period's input, stage by stage in the order of its echo.
// Between `transmissivity` and `aquifer` the caller builds the flow solver's
// link coefficients from TNODE (refusing what they cannot give through
// `refuse_transmissivity`); between `aquifer` and `concentrations` the initial
// head report and the iteration parameters are printed. From one stage to the
// next the reader keeps the map-control values in force and the lines its
// later refusals name.
class FirstPeriod {
 public:
  explicit FirstPeriod(const Reader& r) : r_(r) {}

  // The title, the control, subgrid, parameter and reaction records with their
  // echo, checks and derived quantities; the cell arrays sized.
  void parameters();
  // The period's schedule, the observation and pumping wells, the cell area.
  void wells();
  // The transmissivity map into TNODE; ANFCTR 0 becomes 1.
  void transmissivity();
  // Ends the run at the transmissivity of cell (ix, iy), on the line its row
  // was read from.
  [[noreturn]] void refuse_transmissivity(int ix, int iy, const std::string& what) const;
  // Thickness, recharge, permeability with the cell counts, the particle
  // stores, node identification and codes, leakance and water table; the
  // initial heads.
  void aquifer();
  // The initial contaminant and oxygen maps with their masses, OXYGEN, and the
  // consistency warnings.
  void concentrations();

 private:
  // The codes of node-identification row iy, once it is echoed.
  void check_node_codes(int iy) const;
  // The water table of row iy, once it is echoed: every head must survive
  // HEADS.TMX.
  void check_heads(int iy) const;
  Reader r_;
  MapControl mc_;
  int control_line_ = 0;           // where the control record was read
  int parameter_line_ = 0;         // the parameter record
  int reaction_line_ = 0;          // the reaction record, 0 without one
  int subgrid_line_ = 0;           // the subgrid record, 0 without one
  std::vector<WellRecord> wells_;  // checked once the aquifer is known
  std::vector<int> tnode_lines_;   // where each row of the transmissivity map was read
};

// The items of a pumping-well record and of a node-code record, in the order
// they are read: their places in the ValueKey a reader's observer is told.
enum class WellItem : std::size_t { IX, IY, RATE, CONC, CONC_O2 };
enum class CodeItem : std::size_t {
  CODE,
  LEAKANCE,
  SOURCE_CONC,
  SOURCE_OXYGEN,
  RECHARGE,
  RECHARGE_FLAG
};

// The block of a later pumping period (KPER >= 2).
void later_period(const Reader& r);

}  // namespace input
}  // namespace tmx
