// The flow solver: link coefficients and the smallest iteration parameter, the
// iteration-parameter table, and the ADIP solve of one time step with its flow
// volumes.
#include "flow/adip.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "flow/balance.hpp"
#include "flow/flow.hpp"
#include "model/errors.hpp"
#include "model/rules.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "run/thread_tuning.hpp"

namespace tmx {

namespace {

// Half the square of the single-precision value of pi.
constexpr double P = 4.9348024751914465;

constexpr int ROWS = 4;                // rows of the row sweep eliminated side by side
constexpr int MAX_COLUMN_PIECES = 64;  // threads sharing one column sweep at most

void need_grid(const char* name, int nx, int ny, int gnx, int gny) {
  if (gnx != nx || gny != ny)
    throw std::logic_error(std::string("flow solver: ") + name + " is not sized to the grid");
}

template <class T>
void fit(Grid<T>& g, int nx, int ny) {
  if (g.nx() != nx || g.ny() != ny) g.resize(nx, ny);
}

[[noreturn]] void zero_pivot(int ix, int iy, const char* sweep, int32_t iter) {
  throw SolverStop("flow solver: zero pivot at cell IX = " + std::to_string(ix) +
                   ", IY = " + std::to_string(iy) + " in the " + sweep + " sweep of iteration " +
                   std::to_string(iter) + " (an active cell needs a link, storage or leakance)");
}

[[noreturn]] void not_finite(int ix, int iy, const char* sweep, int32_t iter) {
  throw SolverStop("flow solver: head is not finite at cell IX = " + std::to_string(ix) +
                   ", IY = " + std::to_string(iy) + " after the " + sweep + " sweep of iteration " +
                   std::to_string(iter));
}

// A link is the harmonic mean 2 T1 T2 / (D (T1 + T2)); transmissivities of
// opposite sign can make the divisor 0.
LinkFault no_link(int ix, int iy, int ix2, int iy2, double t1, double t2, const char* d) {
  return {ix2, iy2, say(rules::NO_LINK, ix, iy, ix2, iy2, d, t1, t2)};
}

}  // namespace

LinkFault link_coefficients(Model& m) {
  const int nx = m.NX, ny = m.NY;
  need_grid("TNODE", nx, ny, m.TNODE.nx(), m.TNODE.ny());
  m.TMRX.resize(nx, ny, 2);
  const Grid<double>& T = m.TNODE;
  const double anf = m.ANFCTR;
  m.PMIN = 2.0;
  // Grid sizes squared in integer arithmetic, as the parameter formula has them.
  const double nx2 = static_cast<double>(static_cast<int64_t>(nx) * nx);
  const double ny2 = static_cast<double>(static_cast<int64_t>(ny) * ny);
  for (int iy = 2; iy <= ny - 1; ++iy) {
    for (int ix = 2; ix <= nx - 1; ++ix) {
      const double t = T(ix, iy);
      if (t == 0) continue;
      const double tr = T(ix + 1, iy), tb = T(ix, iy + 1);
      const double dx = m.XDEL * (t + tr), dy = m.YDEL * (t + tb);
      if (dx == 0) return no_link(ix, iy, ix + 1, iy, t, tr, "XDEL");
      if (dy == 0) return no_link(ix, iy, ix, iy + 1, t, tb, "YDEL");
      const double lx = 2 * t * tr / dx;
      const double ly = anf * 2 * t * tb / dy;
      m.TMRX(ix, iy, 1) = lx;
      m.TMRX(ix, iy, 2) = ly;
      if (lx == 0 || ly == 0) continue;
      // The ratio of the two links and the two parameter formulas divide by
      // values that only extreme contrasts (or links of opposite sign) make 0.
      const double dr = ly * m.XDEL;
      const double r = dr != 0 ? lx * m.YDEL / dr : 0;
      const double d1 = (r + 1) * nx2;
      const double d2 = r != 0 ? (1 / r + 1) * ny2 : 0;
      const double p1 = d1 != 0 ? P / d1 : 0;
      const double p2 = d2 != 0 ? P / d2 : 0;
      if (dr == 0 || r == 0 || d1 == 0 || d2 == 0 || p1 == 0 || p2 == 0)
        return {ix, iy, say(rules::NO_PARAMETER, ix, iy, lx, ly, m.XDEL, m.YDEL, r)};
      if (m.PMIN > p1) m.PMIN = p1;
      if (m.PMIN > p2) m.PMIN = p2;
    }
  }
  // On a grid this narrow the search above may find no node with two links.
  if (nx <= 3 || ny <= 3) {
    if (m.PMIN > P / nx2) m.PMIN = P / nx2;
    if (m.PMIN > P / ny2) m.PMIN = P / ny2;
  }
  return {};
}

void iteration_parameters(Run& run) {
  Model& m = run.m;
  m.PARAM.fill(0.0);
  m.PARAM[1] = m.PMIN;
  const int n = m.NITP < MAXPAR ? m.NITP : MAXPAR;
  if (n < 2) return;
  // link_coefficients never leaves PMIN at 0.
  if (m.PMIN == 0) throw std::logic_error("iteration parameters: PMIN is 0");
  const double q = std::exp(std::log(1 / m.PMIN) / (m.NITP - 1));
  for (int i = 2; i <= n; ++i)
    m.PARAM[static_cast<std::size_t>(i)] = m.PARAM[static_cast<std::size_t>(i - 1)] * q;
}

void adip_prepare(const Model& m, AdipWork& w) {
  const int nx = m.NX, ny = m.NY;
  for (Grid<double>* g : {&w.CX, &w.CY, &w.F, &w.E, &w.G}) fit(*g, nx, ny);
  const double tim = m.TIM[static_cast<std::size_t>(m.N)];
  // Steady state involves neither the old head nor the step length. The input
  // refuses transient steps of 0 s; one can still arise where the period's
  // remaining time rounds to 0.
  if (m.S != 0 && tim == 0)
    throw SolverStop("flow solver: time step " + std::to_string(m.N) +
                     " lasts 0 s, so the storage term S / TIM(N) has no value");
  w.SDT = m.S == 0 ? 0.0 : m.S / tim;
  for (int iy = 1; iy <= ny; ++iy) {
    for (int ix = 1; ix <= nx; ++ix) {
      w.CX(ix, iy) = m.TMRX(ix, iy, 1) / m.XDEL;
      w.CY(ix, iy) = m.TMRX(ix, iy, 2) / m.YDEL;
      w.F(ix, iy) = m.WELL(ix, iy) / m.AREA + m.RECH(ix, iy) - m.LEAK(ix, iy) * m.WT(ix, iy) -
                    w.SDT * m.HK(ix, iy);
    }
  }
}

namespace {

// The row sweep over NB consecutive rows from iy0, interleaved cell by cell.
// Each row does exactly the arithmetic it would do alone.
template <int NB>
void row_block(Model& m, AdipWork& w, int iy0, double rho, int32_t iter, double* e0, double* g0) {
  const int nx = m.NX;
  const double sdt = w.SDT;
  const std::size_t len = static_cast<std::size_t>(nx) + 2;
  struct Row {
    const float* th;
    const double *cxr, *cyu, *cyr, *lk, *f, *hu, *hr, *hd;
    double *hs, *e, *g;
  } rows[NB];
  for (int r = 0; r < NB; ++r) {
    const int iy = iy0 + r;
    Row& q = rows[r];
    q.th = m.THCK.row_data(iy);
    q.cxr = w.CX.row_data(iy);
    q.cyu = w.CY.row_data(iy - 1);
    q.cyr = w.CY.row_data(iy);
    q.lk = m.LEAK.row_data(iy);
    q.f = w.F.row_data(iy);
    q.hu = m.H.row_data(iy - 1);
    q.hr = m.H.row_data(iy);
    q.hd = m.H.row_data(iy + 1);
    q.hs = m.HS.row_data(iy);
    q.e = e0 + static_cast<std::size_t>(r) * len;
    q.g = g0 + static_cast<std::size_t>(r) * len;
    q.e[0] = 0;
    q.g[0] = 0;
  }
  // e and g of the previous column, carried in registers: 0 before column 1
  // and after an inactive cell.
  double ep[NB] = {}, gp[NB] = {};
  for (int ix = 1; ix <= nx; ++ix) {
    for (int r = 0; r < NB; ++r) {
      Row& q = rows[r];
      double e = 0, g = 0;
      if (q.th[ix] != 0) {
        const double ax = q.cxr[ix - 1], cx = q.cxr[ix], ay = q.cyu[ix], cy = q.cyr[ix];
        const double rs = rho * (ax + cx + ay + cy);
        const double b = -(ax + sdt + cx + q.lk[ix] + rs);
        const double d = q.f[ix] + (ay + cy - rs) * q.hr[ix] - ay * q.hu[ix] - cy * q.hd[ix];
        const double piv = b - ax * ep[r];
        if (piv != 0) {
          e = cx / piv;
          g = (d - ax * gp[r]) / piv;
        } else if (ix < nx) {
          zero_pivot(ix, iy0 + r, "row", iter);
        }
        // A zero pivot in the last column is unused: that column is never
        // back-substituted.
      }
      q.e[ix] = ep[r] = e;
      q.g[ix] = gp[r] = g;
    }
  }
  // Back substitution from column NX-1 down; column NX is not written.
  for (int ix = nx - 1; ix >= 1; --ix) {
    for (int r = 0; r < NB; ++r) {
      Row& q = rows[r];
      const double v = q.g[ix] - q.e[ix] * q.hs[ix + 1];
      q.hs[ix] = v;
      if (!std::isfinite(v)) [[unlikely]]
        not_finite(ix, iy0 + r, "row", iter);
    }
  }
}

// The rows iy0..iy1 of the row sweep: blocks of ROWS rows side by side, then
// the rows left over one by one, with the elimination vectors at e0 and g0.
void row_range(Model& m, AdipWork& w, int iy0, int iy1, double rho, int32_t iter, double* e0,
               double* g0) {
  int first = iy0;
  for (; first + ROWS - 1 <= iy1; first += ROWS) row_block<ROWS>(m, w, first, rho, iter, e0, g0);
  for (; first <= iy1; ++first) row_block<1>(m, w, first, rho, iter, e0, g0);
}

// The first failure met by one piece of the column sweep, with its place in
// the order of the whole sweep (forward elimination row by row, then back
// substitution from the last row up), so that the one a single thread would
// have met first is the one reported.
struct ColumnFailure {
  int64_t order = INT64_MAX;
  int ix = 0, iy = 0;
  bool pivot = false;
};

// The column sweep over columns ix0..ix1, all of them together: forward
// elimination row by row, then back substitution from row NY-1 up (row NY is
// not written). Columns are independent, so this is the arithmetic of one
// column after the other with rows walked in storage order. Returns true when
// an active cell moved by more than TOL; stops at the first failure.
bool column_range(Model& m, AdipWork& w, double rho, int ix0, int ix1, ColumnFailure& fail) {
  const int nx = m.NX, ny = m.NY;
  const double sdt = w.SDT;
  const int64_t row_len = static_cast<int64_t>(nx) + 2;
  for (int iy = 1; iy <= ny; ++iy) {
    const float* th = m.THCK.row_data(iy);
    const double* cxr = w.CX.row_data(iy);
    const double* cyu = w.CY.row_data(iy - 1);
    const double* cyr = w.CY.row_data(iy);
    const double* lk = m.LEAK.row_data(iy);
    const double* f = w.F.row_data(iy);
    const double* hs = m.HS.row_data(iy);
    const double* ep = w.E.row_data(iy - 1);
    const double* gp = w.G.row_data(iy - 1);
    double* er = w.E.row_data(iy);
    double* gr = w.G.row_data(iy);
    for (int ix = ix0; ix <= ix1; ++ix) {
      double e = 0, g = 0;
      if (th[ix] != 0) {
        const double ax = cxr[ix - 1], cx = cxr[ix], ay = cyu[ix], cy = cyr[ix];
        const double rs = rho * (ax + cx + ay + cy);
        const double b = -(ay + sdt + cy + lk[ix] + rs);
        const double d = f[ix] + (ax + cx - rs) * hs[ix] - ax * hs[ix - 1] - cx * hs[ix + 1];
        const double piv = b - ay * ep[ix];
        if (piv != 0) {
          e = cy / piv;
          g = (d - ay * gp[ix]) / piv;
        } else if (iy < ny) {
          fail = {iy * row_len + ix, ix, iy, true};
          return false;
        }
        // A zero pivot in the last row is unused: that row is never
        // back-substituted.
      }
      er[ix] = e;
      gr[ix] = g;
    }
  }
  // The tests are folded into flags so that this loop runs without branches.
  bool changed = false;
  const double tol = m.TOL;
  const int64_t back = (static_cast<int64_t>(ny) + 2) * row_len;
  for (int iy = ny - 1; iy >= 1; --iy) {
    const float* th = m.THCK.row_data(iy);
    const double* er = w.E.row_data(iy);
    const double* gr = w.G.row_data(iy);
    const double* hbelow = m.H.row_data(iy + 1);
    const double* hs = m.HS.row_data(iy);
    double* h = m.H.row_data(iy);
    int bad = 0, moved = 0;
    for (int ix = ix0; ix <= ix1; ++ix) {
      const double v = gr[ix] - er[ix] * hbelow[ix];
      h[ix] = v;
      const bool active = th[ix] != 0;
      bad |= active & !(std::fabs(v) <= DBL_MAX);
      moved |= active & (std::fabs(v - hs[ix]) > tol);
    }
    if (bad) [[unlikely]] {
      for (int ix = ix0; ix <= ix1; ++ix)
        if (th[ix] != 0 && !std::isfinite(h[ix])) {
          fail = {back + (ny - iy) * row_len + ix, ix, iy, false};
          return changed;
        }
    }
    if (moved) changed = true;
  }
  return changed;
}

// Columns handed to one thread at least: whole cache lines of the head rows.
constexpr int COLUMN_UNIT = 8;

}  // namespace

bool adip_iteration(Model& m, AdipWork& w, double rho, int32_t iter, Workers* workers) {
  const auto pieces_for = [&](int64_t n, int64_t cells_each) {
    const int64_t cells = tuning::SWEEP_CELLS_WORTH_A_THREAD;
    return workers ? workers->pieces_for(n, 1, (cells + cells_each - 1) / cells_each) : 1;
  };
  const auto share = [&](int pieces, auto&& fn) {
    if (workers)
      workers->run(pieces, fn);
    else
      fn(0);
  };
  const int nx = m.NX, ny = m.NY;
  const std::size_t len = static_cast<std::size_t>(nx) + 2;

  // Row sweep: one tridiagonal system per row, the column neighbours taken
  // from the previous column sweep (H); the result goes to HS. Rows are
  // independent, so a few are eliminated side by side: each row's recurrence
  // waits on a division, and the others fill that wait. Each thread takes
  // whole blocks of rows, with its own elimination vectors.
  const int blocks = (ny + ROWS - 1) / ROWS;
  const int row_pieces = pieces_for(blocks, static_cast<int64_t>(ROWS) * nx);
  const std::size_t scratch = static_cast<std::size_t>(ROWS) * len;
  if (w.e.size() < scratch * static_cast<std::size_t>(row_pieces)) {
    w.e.assign(scratch * static_cast<std::size_t>(row_pieces), 0.0);
    w.g.assign(scratch * static_cast<std::size_t>(row_pieces), 0.0);
  }
  // A zero pivot or a head that is not finite throws from its piece; the
  // lowest piece's failure is the one met first row by row.
  share(row_pieces, [&](int k) {
    const Piece b = piece_of(blocks, row_pieces, k);
    const int iy0 = 1 + static_cast<int>(b.begin) * ROWS;
    const int iy1 = std::min(ny, static_cast<int>(b.end) * ROWS);
    const std::size_t at = scratch * static_cast<std::size_t>(k);
    row_range(m, w, iy0, iy1, rho, iter, w.e.data() + at, w.g.data() + at);
  });

  // Column sweep, each thread on a band of columns.
  const int units = (nx + COLUMN_UNIT - 1) / COLUMN_UNIT;
  const int pieces =
      std::min(pieces_for(units, static_cast<int64_t>(COLUMN_UNIT) * ny), MAX_COLUMN_PIECES);
  ColumnFailure fails[MAX_COLUMN_PIECES];
  bool moved[MAX_COLUMN_PIECES] = {};
  share(pieces, [&](int k) {
    const Piece u = piece_of(units, pieces, k);
    const int ix0 = 1 + static_cast<int>(u.begin) * COLUMN_UNIT;
    const int ix1 = std::min(nx, static_cast<int>(u.end) * COLUMN_UNIT);
    moved[k] = column_range(m, w, rho, ix0, ix1, fails[k]);
  });
  const ColumnFailure* first = nullptr;
  bool changed = false;
  for (int k = 0; k < pieces; ++k) {
    if (fails[k].order != INT64_MAX && (!first || fails[k].order < first->order)) first = &fails[k];
    changed = changed || moved[k];
  }
  if (first) {
    if (first->pivot) zero_pivot(first->ix, first->iy, "column", iter);
    not_finite(first->ix, first->iy, "column", iter);
  }
  return changed;
}

void solve_flow(Run& run) {
  Model& m = run.m;
  const int nx = m.NX, ny = m.NY;
  for (const Grid<double>* g : {&m.H, &m.HS, &m.HK, &m.WT, &m.LEAK, &m.WELL, &m.RECH})
    need_grid("a head or source map", nx, ny, g->nx(), g->ny());
  need_grid("THCK", nx, ny, m.THCK.nx(), m.THCK.ny());
  if (m.TMRX.nx() != nx || m.TMRX.ny() != ny || m.TMRX.planes() != 2)
    throw std::logic_error("flow solver: TMRX is not built for the grid");
  if (m.N < 1 || m.N > MAXTIM) throw std::logic_error("flow solver: time step out of range");

  AdipWork& work = run.work.get<AdipWork>();
  adip_prepare(m, work);

  // A cycle needs at least one parameter; the input refuses NITP outside 1..20.
  const int32_t nitp = m.NITP < 1 ? 1 : m.NITP;
  int32_t ITER = 0;
  int32_t IPAR = 0;
  for (;;) {
    if (ITER % nitp == 0) IPAR = 0;
    IPAR = IPAR + 1;
    ERASEL(run, 10, 3);
    run.con.record("             Iteration Number      ... ", ITER);
    const double rho = m.PARAM[static_cast<std::size_t>(IPAR <= MAXPAR ? IPAR : MAXPAR)];
    const bool changed = adip_iteration(m, work, rho, ITER + 1, &run.workers);
    m.RFLAG = changed ? RunFlag::ITERATING : RunFlag::CLEAR;
    ITER = ITER + 1;
    if (!changed) break;
    if (ITER >= m.ITMAX) {
      run.rep.line(
          "'0',5X,'***   EXECUTION TERMINATED -- MAX. NO. ITERATIONS EXCEEDED   ***',/,26X,"
          "'FINAL OUTPUT FOLLOWS:'");
      for (int iy = 1; iy <= ny; ++iy)
        for (int ix = 1; ix <= nx; ++ix) m.HK(ix, iy) = m.H(ix, iy);
      head_report(run);
      // A run that did not finish must not report success: exit status 3.
      SolverStop stop("Stop - Program terminated.", /*report_it=*/false);
      stop.reason = "flow solver: the heads did not converge within the iteration limit ITMAX = " +
                    std::to_string(m.ITMAX) + " in pumping period " + std::to_string(m.KPER) +
                    ", time step " + std::to_string(m.N) +
                    "; the report ends with the final head report";
      throw stop;
    }
  }

  // Converged: the new heads become HK, and the step's volumes are booked.
  const double tim = m.TIM[static_cast<std::size_t>(m.N)];
  StressRates q;  // rates of the step, ft3/s
  for (int iy = 1; iy <= ny; ++iy) {
    for (int ix = 1; ix <= nx; ++ix) {
      if (m.THCK(ix, iy) == 0) continue;
      m.HS(ix, iy) = m.HK(ix, iy);
      m.HK(ix, iy) = m.H(ix, iy);
      q.add(m, ix, iy);
      if (m.LEAK(ix, iy) != 0) {
        const float ql = leakage(m, ix, iy);
        if (ql > 0)
          m.CUMLKI = static_cast<float>(double{m.CUMLKI} + tim * double{ql});
        else
          m.CUMLKO = static_cast<float>(double{m.CUMLKO} + tim * double{ql});
      }
    }
  }
  m.CUMRCH = static_cast<float>(double{m.CUMRCH} + double{q.qrch} * tim);
  m.CUMPMP = static_cast<float>(double{m.CUMPMP} + double{q.qpmp} * tim);
  run.rep.line("'0',/,/,3X,'N = ',I4", m.N);
  run.rep.line("' ',2X,'NUMBER OF ITERATIONS = ',I4", ITER);
}

}  // namespace tmx
