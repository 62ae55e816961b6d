// Transport: cost of one particle move of both solutes (MOVPT and MOVPT1, each
// ending with its concentration update) per particle, and of one concentration
// update (CNCUPD) per cell, on 20 x 30 and 200 x 300 grids with 16 particles
// per node. The stages of a move (both updates, the reaction) and the flow
// solution of the same field are timed apart at 200 x 300, each for 1, 2, 4, 8
// and 15 threads, so their speed-ups can be read off. The field is the data set of
// bench/grid_dataset.sh, read by READIN and solved by the flow procedures: steady flow between two
// fixed-head columns with a supply well and an oxygen injection well. Both figures must stay flat
// as the grid grows.
//
// Every timed iteration starts from the same state (a snapshot taken after a
// few warm-up moves, restored outside the timing), so a long benchmark neither
// drifts toward a full store nor times the regenerations a full store brings.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <vector>

#include "driver/readin.hpp"
#include "flow/flow.hpp"
#include "model/solute.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "run/workers.hpp"
#include "transport/slots.hpp"
#include "transport/transport.hpp"

// Every allocation of the program is counted, so a benchmark can show that a
// move allocates nothing in proportion to the particles or cells it handles.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// All three kept out of line: inlined into a new or delete expression, GCC
// takes malloc() and free() for a mismatch with it (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A stream that accepts and forgets everything: the report written in full
// through the layout interpreter and the channel, but never stored.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The data set of bench/grid_dataset.sh NX NY NPTPND 1 2.0 (one step of two years).
std::string dataset(int nx, int ny, int nptpnd) {
  std::ostringstream t;
  const auto row = [&](auto value) {
    for (int iy = 1; iy <= ny; ++iy) {
      for (int ix = 1; ix <= nx; ++ix) t << (ix > 1 ? " " : "") << value(ix, iy);
      t << '\n';
    }
  };
  const long cells = static_cast<long>(nx - 2) * (ny - 2);
  long npmax = 251 + cells * nptpnd;
  npmax += npmax / 2;
  const int wy = ny / 2, sx = 3 * nx / 4, jx = nx / 4;
  t << "STEADY FLOW WITH A SUPPLY WELL AND AN OXYGEN INJECTION WELL, " << nx << " BY " << ny
    << '\n';
  t << "1 1 " << nx << ' ' << ny << ' ' << npmax << " 1 5 1 5000 2 " << nptpnd
    << " 2 0 0 0 0 0 1\n";
  t << "2.0 0.001 0.25 20. 0. 1. 86400. 100. 100. 0.2 0.5 1.\n";
  t << "0. 0. 0. 0. 0.\n";
  t << (jx + sx) / 2 << ' ' << wy << '\n';
  t << sx << ' ' << wy << " 0.01 0. 0.\n";
  t << jx << ' ' << wy << " -0.005 0. 8.\n";
  t << "0 0.01\n0 20.\n0 0.\n1 1.\n";
  const auto inner = [&](int iy) { return iy > 1 && iy < ny; };
  row([&](int ix, int iy) { return !inner(iy) ? 0 : ix == 2 ? 1 : ix == nx - 1 ? 2 : 0; });
  t << "1 0.1 0. 4. 0. 0\n2 0.1 0. 0. 0. 0\n1 1.\n";
  row([&](int ix, int iy) {
    if (!inner(iy) || ix == 1 || ix == nx) return 0;
    return ix == 2 ? 105 : ix == nx - 1 ? 95 : 100;
  });
  t << "1 1.\n";
  int x0 = nx / 8;
  const int x1 = x0 + nx / 8;
  if (x0 < 3) x0 = 3;
  const int y0 = wy - ny / 10, y1 = wy + ny / 10;
  row([&](int ix, int iy) { return ix >= x0 && ix <= x1 && iy >= y0 && iy <= y1 ? 50 : 0; });
  t << "0 4.\n";
  return t.str();
}

// The run after the first input, the particle generation and the flow of the
// first step, as the driver leaves it before the transport step; then a few
// moves so that the store, its free list and the plumes are in use.
struct Field {
  std::istringstream text, keys;
  std::ostringstream screen;
  tmx::Console con{keys, screen};
  tmx::Run run{text, "bench.dat", con};
  Discard sink;
  std::ostream discard{&sink};

  Field(int nx, int ny, int nptpnd, int threads = 1) : text(dataset(nx, ny, nptpnd)) {
    run.workers.resize(threads);
    tmx::Model& m = run.m;
    m.KPER = 0;
    tmx::READIN(run);
    tmx::GENPT(run);
    tmx::GENPT1(run);
    m.KPER = 1;
    m.N = 1;
    m.SUMT = m.TIM[1];
    tmx::solve_flow(run);
    tmx::velocity_and_stability(run);
    m.SUMTCH = 0;
    for (m.IMOV = 1; m.IMOV <= 5; ++m.IMOV) move();
  }
  void move() {
    const float clock = run.m.SUMTCH;
    const tmx::NodeClasses& classes = tmx::MOVPT(run, clock);
    tmx::MOVPT1(run, clock, classes);
    tmx::REACT(run);
  }
  // Particles in use in both stores.
  long particles() const {
    long n = 0;
    for (const auto* part : {&run.m.PART, &run.m.PARTO})
      for (const tmx::ParticleSlot& p : *part) n += p.x != 0;
    return n;
  }
  long cells() const { return static_cast<long>(run.m.NMX) * run.m.NMY; }
};

// With --benchmark_repetitions, the least disturbed of the runs: on a shared
// machine the other processes only ever add time.
double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void per_unit(benchmark::State& state, const char* name, double units) {
  state.counters[name] =
      benchmark::Counter(units, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One move of both solutes with their concentration updates, per particle
// moved. Argument 2: 0 leaves the report unattached (its lines are rendered
// and dropped), 1 writes it in full to a discarding stream.
void BM_Move(benchmark::State& state) {
  Field f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 16,
          static_cast<int>(state.range(3)));
  if (state.range(2) != 0) f.run.rep.attach(f.discard, "discard");
  const tmx::Model start = f.run.m;
  const long n = f.particles();
  long moved = 0, allocations = 0, moves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.run.m = start;
    const long before = g_allocations.load(std::memory_order_relaxed);
    state.ResumeTiming();
    const tmx::NodeClasses& classes = tmx::MOVPT(f.run, start.SUMTCH);
    tmx::MOVPT1(f.run, start.SUMTCH, classes);
    benchmark::ClobberMemory();
    state.PauseTiming();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    moved += n;
    ++moves;
    state.ResumeTiming();
  }
  per_unit(state, "ns/particle-move", static_cast<double>(moved));
  state.counters["particles"] = static_cast<double>(n);
  state.counters["allocs/move"] = static_cast<double>(allocations) / static_cast<double>(moves);
}
// Argument 3: threads.
BENCHMARK(BM_Move)
    ->ArgsProduct({{20}, {30}, {0, 1}, {1}})
    ->ArgsProduct({{20}, {30}, {0}, {2, 4}})
    ->ArgsProduct({{40}, {60}, {0}, {1, 2, 4}})
    ->ArgsProduct({{60}, {90}, {0}, {1, 2, 4}})
    ->ArgsProduct({{200}, {300}, {0, 1}, {1}})
    ->ArgsProduct({{200}, {300}, {0}, {2, 4, 8, 15}})
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMicrosecond);

// One contaminant concentration update, per cell of the subgrid, on the counts
// and sums the move before it left. The update also carries its change to
// every particle, so the figure holds the cost of 16 particles per cell.
void BM_Cncupd(benchmark::State& state) {
  Field f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 16,
          static_cast<int>(state.range(2)));
  tmx::Model& m = f.run.m;
  const tmx::Model start = m;
  // The update reads CSUM and NPCELL as the move leaves them: rebuild them from
  // the particles in their cells, as the move counts them.
  tmx::Grid<float> csum = m.CSUM;
  tmx::Grid<int32_t> npcell = m.NPCELL;
  csum.zero();
  npcell.zero();
  for (std::size_t ip = 1; ip < m.PART.size(); ++ip) {
    const tmx::ParticleSlot& p = m.PART[ip];
    if (p.x == 0) continue;
    const int ixs = tmx::sub_ix(m, static_cast<int>(p.x + 0.5f));
    const int iys = tmx::sub_iy(m, static_cast<int>((p.r < 0 ? -p.r : p.r) + 0.5f));
    csum(ixs, iys) = csum(ixs, iys) + p.c;
    npcell(ixs, iys) = npcell(ixs, iys) + 1;
  }
  long updates = 0, allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m = start;
    m.CSUM = csum;
    m.NPCELL = npcell;
    const long before = g_allocations.load(std::memory_order_relaxed);
    state.ResumeTiming();
    tmx::CNCUPD(f.run);
    benchmark::ClobberMemory();
    state.PauseTiming();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    ++updates;
    state.ResumeTiming();
  }
  per_unit(state, "ns/cell", static_cast<double>(updates * f.cells()));
  state.counters["cells"] = static_cast<double>(f.cells());
  state.counters["allocs/update"] = static_cast<double>(allocations) / static_cast<double>(updates);
}
BENCHMARK(BM_Cncupd)
    ->Args({20, 30, 1})
    ->Args({60, 90, 1})
    ->ArgsProduct({{200}, {300}, {1, 2, 4, 8, 15}})
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMicrosecond);

// The stages of a move at 200 x 300, apart: argument 0 selects the stage,
// argument 1 the threads. 0: the move of both solutes with their updates
// (per particle); 1: both concentration updates alone, on the sums their moves
// left (per cell); 2: the reaction pass (per cell); 3: one flow solution of the
// field's steady step from the initial heads (per cell).
void BM_Stage(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(0));
  Field f(200, 300, 16, static_cast<int>(state.range(1)));
  tmx::Model& m = f.run.m;
  tmx::Model start = m;
  if (stage == 1) {
    // The counts and sums a move leaves, rebuilt from the particles in their cells.
    for (auto [part, csum, npcell] : {std::tuple{&start.PART, &start.CSUM, &start.NPCELL},
                                      std::tuple{&start.PARTO, &start.CSUMO, &start.NPCELO}}) {
      csum->zero();
      npcell->zero();
      for (std::size_t ip = 1; ip < part->size(); ++ip) {
        const tmx::ParticleSlot& p = (*part)[ip];
        if (p.x == 0) continue;
        const int ixs = static_cast<int>(p.x + 0.5f) - m.IX1 + 1;
        const int iys = static_cast<int>((p.r < 0 ? -p.r : p.r) + 0.5f) - m.IY1 + 1;
        (*csum)(ixs, iys) = (*csum)(ixs, iys) + p.c;
        (*npcell)(ixs, iys) = (*npcell)(ixs, iys) + 1;
      }
    }
  }
  if (stage == 3) {
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix)
        start.H(ix, iy) = start.HS(ix, iy) = start.HK(ix, iy) = m.WT(ix, iy);
  }
  const long particles = f.particles();
  long units = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m = start;
    state.ResumeTiming();
    switch (stage) {
      case 0: {
        const tmx::NodeClasses& classes = tmx::MOVPT(f.run, start.SUMTCH);
        tmx::MOVPT1(f.run, start.SUMTCH, classes);
        units += particles;
        break;
      }
      case 1:
        tmx::CNCUPD(f.run);
        tmx::CNCUP1(f.run);
        units += f.cells();
        break;
      case 2:
        tmx::REACT(f.run);
        units += f.cells();
        break;
      default:
        tmx::solve_flow(f.run);
        break;
    }
    benchmark::ClobberMemory();
  }
  // The flow figure is per cell and solve (of a few hundred iterations).
  if (stage == 3) units = static_cast<long>(state.iterations()) * static_cast<long>(m.NX) * m.NY;
  per_unit(state, stage == 0 ? "ns/particle" : "ns/cell", static_cast<double>(units));
}
BENCHMARK(BM_Stage)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4, 8, 15}})
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMicrosecond);

// The least any loop over the particle stores costs: every slot of both
// stores read and its concentration written back, in the pieces and claimed
// order of the move, on 1 to 15 threads (200 x 300, 16 per node). Its
// speed-up is what the machine's memory allows the move and the update.
void BM_StorePass(benchmark::State& state) {
  Field f(200, 300, 16, static_cast<int>(state.range(0)));
  tmx::Model& m = f.run.m;
  const float k = 1.0f - 1e-7f;
  for (auto _ : state) {
    for (std::vector<tmx::ParticleSlot>* part : {&m.PART, &m.PARTO}) {
      const int64_t L = static_cast<int64_t>(part->size()) - 1;
      const int threads = tmx::slot_threads(f.run.workers, L);
      const int pieces = tmx::slot_pieces(L, threads);
      tmx::ParticleSlot* slot = part->data();
      f.run.workers.run_claimed(threads, pieces, [&](int piece) {
        const tmx::Piece c = tmx::piece_of(L, pieces, piece);
        for (int64_t ip = c.begin + 1; ip <= c.end; ++ip)
          if (slot[ip].x != 0) slot[ip].c = slot[ip].c * k;
      });
    }
    benchmark::ClobberMemory();
  }
  per_unit(state, "ns/slot",
           static_cast<double>(state.iterations()) *
               static_cast<double>(m.PART.size() + m.PARTO.size()));
}
BENCHMARK(BM_StorePass)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMicrosecond);

// One whole move (both solutes with their updates, and the reaction) of a
// 1000 x 1000 grid with 9 particles per node, 18 million particles, on one
// thread, on 8 and on all cores: the time of a move at the size of a regional
// model.
void BM_LargeMove(benchmark::State& state) {
  Field f(1000, 1000, 9, static_cast<int>(state.range(0)));
  const tmx::Model start = f.run.m;
  const long n = f.particles();
  for (auto _ : state) {
    state.PauseTiming();
    f.run.m = start;
    state.ResumeTiming();
    f.move();
    benchmark::ClobberMemory();
  }
  per_unit(state, "ns/particle-move",
           static_cast<double>(n) * static_cast<double>(state.iterations()));
  state.counters["particles"] = static_cast<double>(n);
}
BENCHMARK(BM_LargeMove)
    ->Arg(1)
    ->Arg(8)
    ->Arg(static_cast<int>(tmx::available_cores()))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The lines every move writes whatever the grid: the closing line and the
// status line of each solute, four lines per move of both solutes.
void BM_MoveLines(benchmark::State& state) {
  Field f(20, 30, 16);
  if (state.range(0) != 0) f.run.rep.attach(f.discard, "discard");
  tmx::Model& m = f.run.m;
  const tmx::Solute c = tmx::contaminant(m), o = tmx::oxygen(m);
  for (auto _ : state) {
    for (const tmx::Solute* s : {&c, &o}) {
      f.run.rep.line(s->text.closing, s->NP, m.IMOV);
      f.run.rep.line("'   ','TIM(N)   = ',1G12.5,10X,'TIMV     = ',1G12.5,10X,'SUMTCH = ',G12.5",
                     m.TIM[static_cast<std::size_t>(m.N)], m.TIMV, m.SUMTCH);
    }
  }
  per_unit(state, "ns/line", static_cast<double>(state.iterations()) * 4);
}
BENCHMARK(BM_MoveLines)->Arg(0)->Arg(1)->ComputeStatistics("min", smallest);

}  // namespace
