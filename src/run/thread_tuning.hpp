#pragma once
// The sizes from which the run's loops are shared among more threads. Handing
// a loop to the threads and waiting for the slowest costs from about a
// microsecond (2 to 4 threads) to some tens of microseconds (8 and more on a
// busy machine); a further thread pays once its share of the loop takes
// longer than that. The work per item below is what the benchmarks measure
// on one thread (bench/, README "Benchmarks"): tune a figure here, against them,
// rather than at its loop.
#include <cstdint>

namespace tmx::tuning {

// The run's own thread count (Run::start_threads): one thread for every so
// many particles of a solute, or for every so many cells of the flow grid, up
// to all cores. A move costs about 25 ns per particle of each solute and a
// flow iteration 5 to 20 ns per cell, with a dozen hand-overs per move: below
// about 30 000 particles per solute a second thread does not pay, and the flow
// solver gains only from grids of some 100 000 cells.
inline constexpr int64_t PARTICLES_PER_THREAD = 15000;
inline constexpr int64_t CELLS_PER_THREAD = 50000;

// A piece of a loop over particle slots (the move's sweep, the update's
// carrying of a cell's change to its particles, 5 to 30 ns a slot).
inline constexpr int64_t SLOTS_WORTH_A_THREAD = 15000;
// A band of the concentration update's cell loops (start values, the change
// of the move and its mass terms: some 60 to 100 ns a cell).
inline constexpr int64_t UPDATE_CELLS_WORTH_A_THREAD = 4000;
// A band of the reaction's cells (a few compares and products a cell, about
// half the update's cost per piece of the same size).
inline constexpr int64_t REACTION_CELLS_WORTH_A_THREAD = 8000;
// A piece of the move's node classes (a byte from five fields per node,
// ring included).
inline constexpr int64_t NODES_WORTH_A_THREAD = 20000;
// A piece of the flow solver's row or column sweep (5 to 20 ns a cell).
inline constexpr int64_t SWEEP_CELLS_WORTH_A_THREAD = 25000;

}  // namespace tmx::tuning
