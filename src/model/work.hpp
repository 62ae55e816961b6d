#pragma once
// Work arrays of the run's procedures, kept in the model state so that no
// procedure holds state of its own and a step allocates nothing once the
// first one has sized them. What they hold between calls means nothing.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/grid.hpp"

namespace tmx {

// The flow solver's coefficients and elimination vectors of one grid size.
struct AdipWork {
  Grid<double> CX;  // TMRX plane 1 / XDEL: link to the right neighbour, 1/s
  Grid<double> CY;  // TMRX plane 2 / YDEL: link to the neighbour below, 1/s
  Grid<double> F;   // WELL/AREA + RECH - LEAK*WT - SDT*HK, ft/s
  // Column sweep: every column keeps its own elimination factor and reduced
  // right-hand side, so all columns advance together row by row. Columns are
  // independent within the sweep, which makes this the same arithmetic as one
  // column after the other.
  Grid<double> E, G;
  // Row sweep: the same for the rows one thread solves side by side, one
  // set per thread.
  std::vector<double> e, g;
  double SDT = 0;  // S / TIM(N), 1/s
};

// A contribution to a cell's concentration sum during a move, kept until the
// sums are formed in slot order. `cell` is the storage index of the cell in
// the subgrid arrays; a term that adds a particle to the cell's count has
// cell >= 0, one that takes a particle from it (an absorption the ordered pass
// decides) has -2 - index, and -1 marks one the ordered pass left out.
struct CellTerm {
  int32_t cell;
  float value;
};

// A particle whose move depends on the particles before it: it changed cells
// where a replacement, an absorption or a removal may follow.
struct MoveEvent {
  int32_t ip;                  // slot
  int32_t ixn, iyn;            // former node
  int32_t ixnew, iynew;        // new node
  uint8_t kind;                // what its former node did (the move's own codes)
  uint8_t flags;               // marked, out, absorbing new node, stop
  int32_t sum_band, sum_at;    // reserved term of the replacement's sum, or -1
  int32_t take_band, take_at;  // reserved term of the absorption, or -1
};

// A term that only some cells add, of the accumulator `which` (a mass sum,
// or 0 for the single sum of decayed source mass), from the cell at place
// `at` in cell order.
struct MassTerm {
  int32_t which;
  int32_t at;
  double value;
};

// A subgrid cell the concentration update reports, with its value.
struct CellMark {
  int32_t ixs, iys;
  float value;
};

// Each thread writes its own lists; a cache line of its own keeps the
// threads from contending for the lines that hold the lists' ends.
inline constexpr std::size_t LINE = 64;

// What one piece of the concentration update's loops (a band of subgrid rows)
// leaves for the ordered pass: the terms only some of its cells add, row by
// row, and its count. The terms every active cell adds have a place of their
// own per cell (TransportWork::dense).
struct alignas(LINE) UpdatePiece {
  std::vector<MassTerm> source;  // decayed source mass, stream by stream
  std::vector<MassTerm> sparse;  // the terms of wells, recharge and leakage
  std::vector<CellMark> dry;     // concentration left in an inactive cell
  int32_t count = 0;             // void cells
};

// How a subgrid cell's change of the move reaches each of its particles: the
// cell's value taken, the particle's value scaled by its relative loss, or the
// change added. Formed with the change, cell by cell, so that the particle
// loop reads one entry instead of the five arrays the choice depends on.
struct CarryRule {
  enum : int32_t { TAKE, SCALE, ADD };
  int32_t kind;
  float value;  // the cell's value, 1 + its relative loss, or its change
};

struct alignas(LINE) TermList {
  std::vector<CellTerm> terms;
};
struct alignas(LINE) EventList {
  std::vector<MoveEvent> events;
};

// Work of the particle move, the concentration update and the reaction when
// their loops are cut into pieces for the run's threads.
struct TransportWork {
  std::vector<TermList> terms;      // [piece * bands + band]
  std::vector<EventList> events;    // [piece], in slot order
  std::vector<int32_t> band;        // band of each subgrid row
  std::vector<uint32_t> done;       // [piece]: the sweep that finished it
  std::vector<int32_t> band_busy;   // [band]: 1 while a thread adds its terms
  std::vector<int32_t> band_next;   // [band]: the next piece whose terms it adds
  uint32_t sweeps = 0;              // shared sweeps so far, 0 skipped
  std::vector<UpdatePiece> update;  // [piece]
  std::vector<CarryRule> carry;     // [subgrid storage index]
  std::vector<double> dense;        // [place in cell order][term]: every active cell's mass terms
  std::vector<uint8_t> active;      // [place in cell order]: 1 where those terms are set
  // The pieces' lists of terms sorted into cell order: where each column
  // starts, and (piece, term) in order.
  std::vector<int32_t> column_first;
  std::vector<std::pair<int32_t, int32_t>> order;
  std::vector<int32_t> carry_bad;  // [piece of slots]: first slot outside the subgrid, or 0
  std::vector<float> react;        // two masses per subgrid cell, in cell order
};

}  // namespace tmx
