// ADIP flow solver: cost of one iteration (row sweep and column sweep) per
// cell, on grids from the classic 20 x 30 up to 1000 x 1000, on one thread and
// shared among several. The one-thread figure should stay flat as the grid grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "flow/adip.hpp"
#include "flow/flow.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace {

// A transient aquifer with varying transmissivity, a closed ring, a well and
// a leaky strip, sized nx by ny.
void build(tmx::Run& run, int nx, int ny) {
  tmx::Model& m = run.m;
  m.NX = nx;
  m.NY = ny;
  for (tmx::Grid<double>* g :
       {&m.TNODE, &m.RECH, &m.LEAK, &m.WT, &m.WELL, &m.H0, &m.HK, &m.H, &m.HS})
    g->resize(nx, ny);
  m.THCK.resize(nx, ny);
  m.XDEL = m.YDEL = 100;
  m.AREA = 1e4;
  m.ANFCTR = 1;
  m.S = 1e-4;
  m.TOL = 1e-6;
  m.NITP = 5;
  for (int iy = 2; iy <= ny - 1; ++iy)
    for (int ix = 2; ix <= nx - 1; ++ix) {
      m.TNODE(ix, iy) = 1e-3 * (1.0 + 9.0 * std::fabs(std::sin(0.7 * ix + 1.3 * iy)));
      m.THCK(ix, iy) = 20;
      m.LEAK(ix, iy) = ix == nx - 1 ? 5e-7 : 0.0;
    }
  m.WELL(nx / 2, ny / 2) = 0.05;
  for (int iy = 1; iy <= ny; ++iy)
    for (int ix = 1; ix <= nx; ++ix)
      m.WT(ix, iy) = m.H0(ix, iy) = m.HK(ix, iy) = m.H(ix, iy) = m.HS(ix, iy) = 100;
  tmx::link_coefficients(run.m);
  tmx::iteration_parameters(run);
  m.N = 1;
  m.TIM[1] = 3600;
}

// Argument 2: threads sharing the sweeps.
void BM_AdipIteration(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
  tmx::Workers workers(static_cast<int>(state.range(2)));
  std::istringstream in;
  std::ostringstream out;
  tmx::Console con(in, out);
  tmx::Run run(in, "bench.dat", con);
  build(run, nx, ny);
  tmx::AdipWork work;
  tmx::adip_prepare(run.m, work);
  int k = 0;
  for (auto _ : state) {
    const double rho = run.m.PARAM[static_cast<std::size_t>(k % run.m.NITP + 1)];
    benchmark::DoNotOptimize(tmx::adip_iteration(run.m, work, rho, ++k, &workers));
    benchmark::ClobberMemory();
  }
  const double cells = static_cast<double>(nx) * ny;
  state.counters["cell_iterations"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdipIteration)
    ->Args({20, 30, 1})
    ->ArgsProduct({{100}, {150}, {1, 2, 4}})
    ->ArgsProduct({{200}, {300}, {1, 2, 4, 8, 15}})
    ->ArgsProduct({{400}, {600}, {1, 2, 4, 8, 15}})
    ->ArgsProduct({{1000}, {1000}, {1, 8, 15}})
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                          return *std::min_element(v.begin(), v.end());
                        })
    ->Unit(benchmark::kMicrosecond);

// The per-solve set-up (link coefficients over the cell sizes and the source
// term), paid once per time step.
void BM_AdipPrepare(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1));
  std::istringstream in;
  std::ostringstream out;
  tmx::Console con(in, out);
  tmx::Run run(in, "bench.dat", con);
  build(run, nx, ny);
  tmx::AdipWork work;
  for (auto _ : state) {
    tmx::adip_prepare(run.m, work);
    benchmark::ClobberMemory();
  }
  const double cells = static_cast<double>(nx) * ny;
  state.counters["cells"] = benchmark::Counter(
      cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdipPrepare)
    ->Args({20, 30})
    ->Args({100, 150})
    ->Args({400, 600})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
