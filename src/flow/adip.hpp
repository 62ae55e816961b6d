#pragma once
// Internals of the ADIP flow solver, shared by solve_flow, its tests and the
// benchmark: the per-solve coefficients and one iteration (row sweep, then
// column sweep).
#include <cstdint>
#include <vector>

#include "model/grid.hpp"
#include "model/model.hpp"
#include "model/work.hpp"
#include "run/workers.hpp"

namespace tmx {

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
