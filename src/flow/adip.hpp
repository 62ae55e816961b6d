#pragma once
// Internals of the ADIP flow solver, shared by solve_flow, its tests and the
// benchmark: the per-solve coefficients and one iteration (row sweep, then
// column sweep).
#include <cstdint>
#include <vector>

#include "model/grid.hpp"
#include "model/model.hpp"
#include "run/workers.hpp"

namespace tmx {

// The solver's coefficients and elimination vectors of one grid size, the
// run's own (run.work) between solves.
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

// Coefficients of time step N from the model state (TMRX, LEAK, WT, WELL,
// RECH, HK, S, TIM(N)).
void adip_prepare(const Model& m, AdipWork& w);

// One iteration with parameter rho: the row sweep writes HS, the column sweep
// H. `iter` (1-based) only names the iteration in a failure message. Returns
// true when some active cell changed by more than TOL between the two sweeps.
// A zero pivot or a head that is not finite throws SolverStop. The rows of the
// row sweep and the columns of the column sweep are shared among `workers`
// (the calling thread alone when null); the result is the same bit for bit.
bool adip_iteration(Model& m, AdipWork& w, double rho, int32_t iter, Workers* workers = nullptr);

}  // namespace tmx
