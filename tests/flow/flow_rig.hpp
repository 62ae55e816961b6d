#pragma once
// A run with in-memory channels and a model sized for a given grid, as the
// input reader would leave it, for the flow tests.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "model/model.hpp"
#include "report_lines.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "test_threads.hpp"

namespace tmx::test {

// Sizes every grid of the model: primary arrays NX by NY, subgrid arrays for
// the default subgrid (the whole grid, last node NX-1, NY-1).
inline void size_model(Model& m, int nx, int ny) {
  m.NX = nx;
  m.NY = ny;
  m.IX1 = 1;
  m.IY1 = 1;
  m.IX2 = nx - 1;
  m.IY2 = ny - 1;
  m.NMX = nx;
  m.NMY = ny;
  size_cell_arrays(m);
}

// Subgrid from (ix1, iy1) to (ix2, iy2), as a subgrid record sets it.
inline void set_subgrid(Model& m, int ix1, int iy1, int ix2, int iy2) {
  m.ISUB = 1;
  m.IX1 = ix1;
  m.IY1 = iy1;
  m.IX2 = ix2;
  m.IY2 = iy2;
  m.NMX = ix2 - ix1 + 1;
  m.NMY = iy2 - iy1 + 1;
  m.DCOEF.resize(m.NMX, m.NMY, 4);
}

struct Rig {
  std::istringstream in;
  std::ostringstream out;  // console
  Console con{in, out};
  Run run{in, "test.dat", con};
  std::ostringstream rep, heads, punch;
  Model& m = run.m;

  Rig(int nx, int ny, double xdel = 100, double ydel = 100) {
    run.threads = test_threads();
    run.workers.resize(run.threads);
    run.rep.attach(rep, "test.rep");
    run.heads.attach(heads, "HEADS.TMX");
    run.punch.attach(punch);
    size_model(m, nx, ny);
    m.XDEL = xdel;
    m.YDEL = ydel;
    m.AREA = xdel * ydel;
    m.RXDEL = 1 / xdel;
    m.RYDEL = 1 / ydel;
    m.RAREA = m.RYDEL * m.RXDEL;
    m.ANFCTR = 1;
    m.RF = 1;
    m.POROS = 0.3f;
    m.RPOROS = 1.0 / double{m.POROS};
    m.NITP = 5;
    m.ITMAX = 200;
    m.TOL = 1e-6;
    m.NPNT = 1;
    m.NTIM = 1;
    m.CELDIS = 0.5f;
  }

  // Uniform aquifer on the interior, closed outer ring.
  void uniform(double T, float thick) {
    for (int iy = 2; iy <= m.NY - 1; ++iy)
      for (int ix = 2; ix <= m.NX - 1; ++ix) {
        m.TNODE(ix, iy) = T;
        m.THCK(ix, iy) = thick;
      }
  }

  // What the input reader does after the maps: links, PERM, initial heads,
  // parameters (the initial head report is left out).
  void finish_input(double head) {
    if (const LinkFault f = link_coefficients(run.m)) throw std::logic_error(f.what);
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix) {
        if (m.THCK(ix, iy) != 0)
          m.PERM(ix, iy) = static_cast<float>(m.TNODE(ix, iy) / double{m.THCK(ix, iy)});
        if (m.WT(ix, iy) == 0) m.WT(ix, iy) = head;
      }
    copy_initial_heads();
    iteration_parameters(run);
  }
  void copy_initial_heads() {
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix)
        m.H0(ix, iy) = m.HS(ix, iy) = m.H(ix, iy) = m.HK(ix, iy) = m.WT(ix, iy);
  }

  // One flow step of length dt as the driver takes it.
  void step(double dt) {
    m.N = m.N + 1;
    m.TIM[static_cast<std::size_t>(m.N)] = dt;
    m.SUMT += dt;
    solve_flow(run);
  }

  std::vector<std::string> report_lines() const { return testing::lines_of(rep.str()); }
  std::vector<std::string> console_text() const { return {out.str()}; }
};

}  // namespace tmx::test
