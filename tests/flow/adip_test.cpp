// The flow solver: link coefficients and parameters by hand, the iteration
// against a plain transcription of the sweeps, the finite-difference residual,
// a direct solve, the Theis solution and the flow volumes.
#include "flow/adip.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "flow/flow_rig.hpp"
#include "model/errors.hpp"

namespace tmx::test {
namespace {

constexpr double P = 4.9348024751914465;  // half the square of the REAL pi

// ---------------------------------------------------------------------------
// A plain transcription of one iteration as the method is written down: one
// row (or column) at a time, its three work vectors cleared first, every
// coefficient formed where it is used. The solver's reordered loops must give
// the same bits.
void reference_iteration(Model& m, double rho, bool& changed) {
  const int nx = m.NX, ny = m.NY;
  const double sdt = m.S / m.TIM[static_cast<std::size_t>(m.N)];
  auto F = [&](int i, int j) {
    return m.WELL(i, j) / m.AREA + m.RECH(i, j) - m.LEAK(i, j) * m.WT(i, j) - sdt * m.HK(i, j);
  };
  std::vector<double> e, g, w;
  for (int j = 1; j <= ny; ++j) {
    e.assign(static_cast<std::size_t>(nx) + 1, 0.0);
    g = e;
    w = e;
    for (int i = 1; i <= nx; ++i) {
      if (m.THCK(i, j) == 0) continue;
      const double ax = m.TMRX(i - 1, j, 1) / m.XDEL, cx = m.TMRX(i, j, 1) / m.XDEL;
      const double ay = m.TMRX(i, j - 1, 2) / m.YDEL, cy = m.TMRX(i, j, 2) / m.YDEL;
      const double sig = ax + cx + ay + cy;
      const double a = ax, c = cx, b = -(ax + sdt + cx + m.LEAK(i, j) + rho * sig);
      const double d =
          F(i, j) + (ay + cy - rho * sig) * m.H(i, j) - ay * m.H(i, j - 1) - cy * m.H(i, j + 1);
      w[i] = b - a * e[i - 1];
      e[i] = c / w[i];
      g[i] = (d - a * g[i - 1]) / w[i];
    }
    for (int i = nx - 1; i >= 1; --i) m.HS(i, j) = g[i] - e[i] * m.HS(i + 1, j);
  }
  changed = false;
  for (int i = 1; i <= nx; ++i) {
    e.assign(static_cast<std::size_t>(ny) + 1, 0.0);
    g = e;
    w = e;
    for (int j = 1; j <= ny; ++j) {
      if (m.THCK(i, j) == 0) continue;
      const double ax = m.TMRX(i - 1, j, 1) / m.XDEL, cx = m.TMRX(i, j, 1) / m.XDEL;
      const double ay = m.TMRX(i, j - 1, 2) / m.YDEL, cy = m.TMRX(i, j, 2) / m.YDEL;
      const double sig = ax + cx + ay + cy;
      const double a = ay, c = cy, b = -(ay + sdt + cy + m.LEAK(i, j) + rho * sig);
      const double d =
          F(i, j) + (ax + cx - rho * sig) * m.HS(i, j) - ax * m.HS(i - 1, j) - cx * m.HS(i + 1, j);
      w[j] = b - a * e[j - 1];
      e[j] = c / w[j];
      g[j] = (d - a * g[j - 1]) / w[j];
    }
    for (int j = ny - 1; j >= 1; --j) {
      m.H(i, j) = g[j] - e[j] * m.H(i, j + 1);
      if (m.THCK(i, j) != 0 && std::fabs(m.H(i, j) - m.HS(i, j)) > m.TOL) changed = true;
    }
  }
}

// Iterations with the given parameter indices; returns how many were made
// before convergence (all of them if none converged).
int reference_iterations(Model& m, const std::vector<int>& ipar) {
  int made = 0;
  for (int k : ipar) {
    bool changed = false;
    reference_iteration(m, m.PARAM[static_cast<std::size_t>(k)], changed);
    ++made;
    if (!changed) break;
  }
  return made;
}

std::vector<int> cycle(int nitp, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(i % nitp + 1);
  return v;
}

// A heterogeneous aquifer: transmissivity varying over an order of magnitude,
// an inactive cell inside, two wells (one injecting), recharge and a leaky
// strip. Its numbers are arbitrary but fixed.
void heterogeneous(Rig& r, double S) {
  Model& m = r.m;
  for (int iy = 2; iy <= m.NY - 1; ++iy)
    for (int ix = 2; ix <= m.NX - 1; ++ix) {
      m.TNODE(ix, iy) = 1e-3 * (1.0 + 9.0 * std::fabs(std::sin(0.7 * ix + 1.3 * iy)));
      m.THCK(ix, iy) = static_cast<float>(20 + ix + 2 * iy);
      m.WT(ix, iy) = 100.0 - 0.3 * ix + 0.1 * iy;
    }
  // An inactive cell inside the aquifer (no transmissivity, no thickness).
  m.TNODE(4, 3) = 0;
  m.THCK(4, 3) = 0;
  m.WELL(3, 4) = 0.02;
  m.WELL(m.NX - 2, m.NY - 2) = -0.005;
  for (int ix = 2; ix <= m.NX - 1; ++ix) m.RECH(ix, 2) = -2e-8;
  for (int iy = 2; iy <= m.NY - 1; ++iy) m.LEAK(m.NX - 1, iy) = 5e-7;
  m.LEAK(2, m.NY - 1) = 1e-6;
  m.S = S;
  r.finish_input(100.0);
}

bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

void expect_same_heads(const Grid<double>& a, const Grid<double>& b, const char* what) {
  int diff = 0;
  for (int iy = 1; iy <= a.ny(); ++iy)
    for (int ix = 1; ix <= a.nx(); ++ix)
      if (!same_bits(a(ix, iy), b(ix, iy))) {
        if (++diff <= 5)
          ADD_FAILURE() << what << ": cell (" << ix << "," << iy << ") " << a(ix, iy) << " vs "
                        << b(ix, iy);
      }
  EXPECT_EQ(diff, 0) << what;
}

// ---------------------------------------------------------------------------
// Link coefficients, the smallest parameter and the parameter table.

TEST(LinkCoefficients, UniformGridGivesPminOfP200AndTheFiveParameterTable) {
  Rig r(10, 10);
  r.uniform(0.01, 10);
  r.m.NITP = 5;
  r.finish_input(50);
  EXPECT_DOUBLE_EQ(r.m.PMIN, P / 200);
  EXPECT_NEAR(r.m.PMIN, 0.024674, 5e-7);
  const double expect[] = {0.024674, 0.062256, 0.15708, 0.39633, 1.0};
  for (int i = 1; i <= 5; ++i)
    EXPECT_NEAR(r.m.PARAM[i], expect[i - 1], 5e-6) << "PARAM(" << i << ")";
  EXPECT_NEAR(r.m.PARAM[2] / r.m.PARAM[1], 2.52313, 5e-6);
  EXPECT_NEAR(r.m.PARAM[5], 1.0, 1e-14);
  for (int i = 6; i <= 20; ++i) EXPECT_EQ(r.m.PARAM[i], 0.0) << "PARAM(" << i << ")";
  // Harmonic mean of equal transmissivities over the cell size; the ring stays 0.
  EXPECT_DOUBLE_EQ(r.m.TMRX(5, 5, 1), 0.01 / 100);
  EXPECT_DOUBLE_EQ(r.m.TMRX(5, 5, 2), 0.01 / 100);
  EXPECT_EQ(r.m.TMRX(9, 5, 1), 0.0);  // link to the outer ring
  EXPECT_EQ(r.m.TMRX(5, 9, 2), 0.0);
  EXPECT_EQ(r.m.TMRX(1, 5, 1), 0.0);
}

struct PminCase {
  int nx, ny;
  float anfctr;
  double xdel, ydel;
  double pmin;  // by hand
};

class Pmin : public ::testing::TestWithParam<PminCase> {};

TEST_P(Pmin, ByHand) {
  const PminCase c = GetParam();
  Rig r(c.nx, c.ny, c.xdel, c.ydel);
  r.uniform(0.02, 10);
  r.m.ANFCTR = c.anfctr;
  r.finish_input(0);
  EXPECT_DOUBLE_EQ(r.m.PMIN, c.pmin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pmin,
    ::testing::Values(
        // R = 1: P/(2 NX^2) and P/(2 NY^2), the larger grid side wins.
        PminCase{10, 10, 1, 100, 100, P / 200}, PminCase{8, 12, 1, 100, 100, P / 288},
        // ANFCTR = 4: R = 1/4, P1 = P/(1.25*100), P2 = P/(5*144).
        PminCase{10, 12, 4, 100, 100, P / 720},
        // XDEL = 2 YDEL: links T/XDEL and T/YDEL, R = (T/200*100)/(T/100*200) = 1/4.
        PminCase{10, 12, 1, 200, 100, P / 720},
        // NX = 3: no node has a link to the right, so only the small-grid rule sets PMIN.
        PminCase{3, 8, 1, 100, 100, P / 64}, PminCase{8, 3, 1, 100, 100, P / 64},
        // 4 x 3: no node has a link below; the rule gives min(P/16, P/9).
        PminCase{4, 3, 1, 100, 100, P / 16}));

TEST(IterationParameters, OneParameterHoldsPminAlone) {
  Rig r(10, 10);
  r.uniform(0.01, 10);
  r.m.NITP = 1;
  r.finish_input(50);
  EXPECT_EQ(r.m.PARAM[1], r.m.PMIN);
  for (int i = 2; i <= 20; ++i) EXPECT_EQ(r.m.PARAM[i], 0.0);
}

// ---------------------------------------------------------------------------
// The iteration, bit for bit.

TEST(SolveFlow, ConvergedHeadsEqualThePlainTranscriptionBitForBit) {
  for (double S : {0.0, 2e-4}) {
    for (int nitp : {1, 5, 8}) {
      Rig r(13, 9);
      heterogeneous(r, S);
      r.m.NITP = nitp;
      iteration_parameters(r.run);
      r.m.TOL = 1e-8;
      r.m.ITMAX = 5000;
      Rig ref(13, 9);
      heterogeneous(ref, S);
      ref.m.NITP = nitp;
      iteration_parameters(ref.run);
      ref.m.TOL = 1e-8;
      for (int step = 1; step <= 2; ++step) {
        r.step(3600.0 * step);
        ref.m.N += 1;
        ref.m.TIM[ref.m.N] = 3600.0 * step;
        const int made = reference_iterations(ref.m, cycle(nitp, r.m.ITMAX));
        ASSERT_LT(made, r.m.ITMAX);
        for (int iy = 1; iy <= ref.m.NY; ++iy)
          for (int ix = 1; ix <= ref.m.NX; ++ix)
            if (ref.m.THCK(ix, iy) != 0) ref.m.HK(ix, iy) = ref.m.H(ix, iy);
        const std::string what = "S = " + std::to_string(S) + ", NITP = " + std::to_string(nitp) +
                                 ", step " + std::to_string(step);
        expect_same_heads(r.m.HK, ref.m.HK, what.c_str());
        expect_same_heads(r.m.H, ref.m.H, what.c_str());
      }
    }
  }
}

TEST(SolveFlow, ThreeParametersOverSevenIterationsCycleOneTwoThreeOneTwoThreeOne) {
  // TOL = 0 keeps every iteration unconverged, so ITMAX = 7 stops the run with
  // HK = H after exactly seven iterations: the heads show which parameters ran.
  auto run7 = [](Rig& r) {
    heterogeneous(r, 1e-4);
    r.m.NITP = 3;
    iteration_parameters(r.run);
    r.m.TOL = 0;
    r.m.ITMAX = 7;
  };
  Rig r(13, 9);
  run7(r);
  try {
    r.step(600);
    FAIL() << "the iteration limit did not stop the run";
  } catch (const SolverStop& e) {
    EXPECT_STREQ(e.what(), "Stop - Program terminated.");
    EXPECT_EQ(e.status, 3);
  }
  Rig ref(13, 9);
  run7(ref);
  ref.m.N = 1;
  ref.m.TIM[1] = 600;
  ASSERT_EQ(reference_iterations(ref.m, {1, 2, 3, 1, 2, 3, 1}), 7);
  expect_same_heads(r.m.HK, ref.m.H, "HK after the stop");

  // The heads do tell the sequences apart.
  Rig other(13, 9);
  run7(other);
  other.m.N = 1;
  other.m.TIM[1] = 600;
  reference_iterations(other.m, {1, 2, 3, 1, 2, 3, 2});
  EXPECT_NE(other.m.H(6, 5), ref.m.H(6, 5));
}

TEST(SolveFlow, IterationLimitKeepsAllHeadsOfTheLastSweepAndLeavesTheVolumes) {
  for (int itmax : {0, 1}) {
    Rig r(13, 9);
    heterogeneous(r, 1e-4);
    r.m.TOL = 0;
    r.m.ITMAX = itmax;
    Rig ref(13, 9);
    heterogeneous(ref, 1e-4);
    ref.m.N = 1;
    ref.m.TIM[1] = 600;
    reference_iterations(ref.m, {1});
    EXPECT_THROW(r.step(600), SolverStop) << "ITMAX = " << itmax;
    // Every cell, active or not: inactive cells show 0, row NY its initial head.
    expect_same_heads(r.m.HK, ref.m.H, "HK = H");
    EXPECT_EQ(r.m.HK(4, 3), 0.0);
    EXPECT_EQ(r.m.HK(1, 1), 0.0);
    EXPECT_EQ(r.m.HK(5, r.m.NY), 100.0);
    EXPECT_EQ(r.m.CUMPMP, 0.0f);
    EXPECT_EQ(r.m.CUMRCH, 0.0f);
  }
}

TEST(SolveFlow, ToleranceAboveEveryChangeConvergesInOneIteration) {
  Rig r(13, 9);
  heterogeneous(r, 1e-4);
  r.m.TOL = 1e3;
  r.m.ITMAX = 1;
  EXPECT_NO_THROW(r.step(600));
  const auto lines = r.report_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "0");
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], "   N =    1");
  EXPECT_EQ(lines[lines.size() - 1], "   NUMBER OF ITERATIONS =    1");
}

TEST(SolveFlow, InactiveCellSplitsItsRowAndKeepsItsInitialHead) {
  Rig r(13, 9);
  heterogeneous(r, 1e-4);
  r.step(600);
  EXPECT_EQ(r.m.H(4, 3), 0.0);
  EXPECT_EQ(r.m.HS(4, 3), 0.0);
  EXPECT_EQ(r.m.HK(4, 3), r.m.WT(4, 3));
  // The outer ring is never solved either.
  EXPECT_EQ(r.m.HK(1, 5), r.m.WT(1, 5));
  EXPECT_EQ(r.m.HK(r.m.NX, 5), r.m.WT(r.m.NX, 5));
}

// ---------------------------------------------------------------------------
// Failures left open by the method.

TEST(SolveFlow, ZeroPivotStopsTheRunNamingTheCell) {
  // Cell (5, 7) is active but has no link (its neighbours have no
  // transmissivity), no storage (steady state) and no leakance.
  Rig r(9, 10);
  r.uniform(0.01, 10);
  for (auto [ix, iy] : {std::pair{4, 7}, {6, 7}, {5, 6}, {5, 8}}) {
    r.m.TNODE(ix, iy) = 0;
    r.m.THCK(ix, iy) = 0;
  }
  r.m.LEAK(2, 2) = 1e-6;  // anchors the rest of the aquifer
  r.finish_input(10);
  try {
    r.step(100);
    FAIL() << "no stop";
  } catch (const SolverStop& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_STREQ(e.what(),
                 "flow solver: zero pivot at cell IX = 5, IY = 7 in the row sweep of iteration 1 "
                 "(an active cell needs a link, storage or leakance)");
  }
}

// Links and parameters whose formulas would divide by 0 are not divided: the
// fault names the transmissivity and why, and the input reader refuses it.
TEST(LinkCoefficients, ZeroDivisorsAreNamedNotDivided) {
  struct Case {
    const char* name;
    double xdel, ydel;
    int ix, iy;              // TNODE set to -T there, 0 for none
    int fault_ix, fault_iy;  // the transmissivity named
    const char* what;
  } cases[] = {
      // T1 + T2 = 0: the harmonic mean has no value. The pass goes row by
      // row, so in the first interior row the x link is met first, below it
      // the link from the cell above.
      {"opposite transmissivities in x", 100, 100, 5, 2, 5, 2,
       "the link between cells (4,2) and (5,2) has no value: 2 x T1 x T2 / (XDEL x (T1 + T2)) "
       "divides by 0 with T1 = 0.01 and T2 = -0.01"},
      {"opposite transmissivities in y", 100, 100, 2, 3, 2, 3,
       "the link between cells (2,2) and (2,3) has no value: 2 x T1 x T2 / (YDEL x (T1 + T2)) "
       "divides by 0 with T1 = 0.01 and T2 = -0.01"},
      // The ratio of the links underflows to 0 ...
      {"cells far taller than wide", 100, 1e-300, 0, 0, 2, 2,
       "no iteration parameter can be formed at node (2,2): its links TMRX = 0.0001 (x) and "
       "1e+298 (y) with XDEL = 100 and YDEL = 1e-300 give a ratio R = 0 for which the "
       "smallest-parameter formula divides by 0 or yields 0"},
      // ... or overflows, and the parameter rounds to 0.
      {"cells far wider than tall", 1, 1e300, 0, 0, 2, 2,
       "no iteration parameter can be formed at node (2,2): its links TMRX = 0.01 (x) and "
       "1e-302 (y) with XDEL = 1 and YDEL = 1e+300 give a ratio R = inf for which the "
       "smallest-parameter formula divides by 0 or yields 0"},
  };
  for (const Case& c : cases) {
    Rig r(8, 6, c.xdel, c.ydel);
    r.uniform(0.01, 10);
    if (c.ix > 0) r.m.TNODE(c.ix, c.iy) = -0.01;
    const LinkFault f = link_coefficients(r.run.m);
    EXPECT_TRUE(f) << c.name;
    EXPECT_EQ(f.ix, c.fault_ix) << c.name;
    EXPECT_EQ(f.iy, c.fault_iy) << c.name;
    EXPECT_EQ(f.what, c.what) << c.name;
  }
  // Opposite signs that do not cancel are no fault: they keep their warnings.
  Rig r(8, 6);
  r.uniform(0.01, 10);
  r.m.TNODE(5, 4) = -0.03;
  EXPECT_FALSE(link_coefficients(r.run.m));
}

TEST(SolveFlow, TransientStepOfZeroSecondsStopsNamingTheStep) {
  Rig r(8, 8);
  r.uniform(0.01, 10);
  r.m.S = 1e-4;
  r.finish_input(10);
  try {
    r.step(0);
    FAIL() << "no stop";
  } catch (const SolverStop& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_STREQ(e.what(),
                 "flow solver: time step 1 lasts 0 s, so the storage term S / TIM(N) has no value");
  }
}

TEST(SolveFlow, HeadThatIsNotFiniteStopsTheRunNamingTheCell) {
  Rig r(8, 8);
  r.uniform(0.01, 10);
  r.m.LEAK(3, 3) = 1e-6;
  r.m.WELL(5, 4) = 1e308;  // overflows the right-hand side
  r.finish_input(10);
  try {
    r.step(100);
    FAIL() << "no stop";
  } catch (const SolverStop& e) {
    EXPECT_EQ(e.status, 3);
    EXPECT_NE(std::string(e.what()).find("flow solver: head is not finite at cell IX = "),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("sweep of iteration 1"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// Independent checks of the converged heads.

// Links computed here from the transmissivities, not taken from TMRX.
struct Links {
  double ax, cx, ay, cy;
};
Links links_of(const Model& m, int i, int j) {
  auto hm = [](double a, double b) { return a + b == 0 ? 0.0 : 2 * a * b / (a + b); };
  auto T = [&](int x, int y) {
    // The outer ring has no transmissivity and no interior cell links to it.
    if (x <= 1 || y <= 1 || x >= m.NX || y >= m.NY) return 0.0;
    return m.TNODE(x, y);
  };
  const double dx2 = m.XDEL * m.XDEL, dy2 = m.YDEL * m.YDEL;
  return {hm(T(i - 1, j), T(i, j)) / dx2, hm(T(i, j), T(i + 1, j)) / dx2,
          double{m.ANFCTR} * hm(T(i, j - 1), T(i, j)) / dy2,
          double{m.ANFCTR} * hm(T(i, j), T(i, j + 1)) / dy2};
}

TEST(SolveFlow, ConvergedHeadsSatisfyTheDifferenceEquationsWithinTheClosure) {
  // At convergence H solves the column equations exactly, and they differ from
  // the difference equation only through HS, the row-sweep heads:
  //   R(H) = ax (H - HS)(i-1) + cx (H - HS)(i+1) + (rho Sigma - ax - cx) (H - HS)(i).
  // Every |H - HS| <= TOL and 0 < rho <= 1, so
  //   |R| <= (ax + cx + max(ax + cx, ay + cy)) TOL <= 2 Sigma TOL,
  // plus rounding, bounded here by 1e-13 of the terms' magnitude.
  for (double S : {0.0, 3e-4}) {
    Rig r(13, 9);
    heterogeneous(r, S);
    r.m.TOL = 1e-5;
    r.step(7200);
    const Model& m = r.m;
    const double sdt = S / 7200;
    double worst = 0;  // largest |R| / bound
    for (int j = 1; j <= m.NY - 1; ++j)
      for (int i = 1; i <= m.NX; ++i) {
        if (m.THCK(i, j) == 0) continue;
        const Links l = links_of(m, i, j);
        const double h = m.HK(i, j);
        const double R = l.ax * (m.HK(i - 1, j) - h) + l.cx * (m.HK(i + 1, j) - h) +
                         l.ay * (m.HK(i, j - 1) - h) + l.cy * (m.HK(i, j + 1) - h) -
                         sdt * (h - m.HS(i, j)) - m.LEAK(i, j) * (h - m.WT(i, j)) -
                         m.WELL(i, j) / m.AREA - m.RECH(i, j);
        const double sigma = l.ax + l.cx + l.ay + l.cy;
        const double size = (sigma + sdt + m.LEAK(i, j)) * std::fabs(h) +
                            std::fabs(m.WELL(i, j) / m.AREA) + std::fabs(m.RECH(i, j)) +
                            m.LEAK(i, j) * std::fabs(m.WT(i, j));
        const double bound = 2 * sigma * m.TOL + 1e-13 * size;
        EXPECT_LE(std::fabs(R), bound) << "cell (" << i << "," << j << ") S = " << S;
        worst = std::max(worst, std::fabs(R) / bound);
      }
    EXPECT_GT(worst, 0.0);  // the check is not vacuous
  }
}

// Dense Gaussian elimination with partial pivoting on the active cells.
std::vector<double> direct_steady_solve(const Model& m, std::vector<std::pair<int, int>>& cells) {
  Grid<int32_t> idx(m.NX, m.NY);
  cells.clear();
  for (int j = 1; j <= m.NY; ++j)
    for (int i = 1; i <= m.NX; ++i)
      if (m.THCK(i, j) != 0) {
        cells.emplace_back(i, j);
        idx(i, j) = static_cast<int32_t>(cells.size());
      }
  const std::size_t n = cells.size();
  std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
  for (std::size_t k = 0; k < n; ++k) {
    const auto [i, j] = cells[k];
    const Links l = links_of(m, i, j);
    // sum c (h_nb - h) - LEAK (h - WT) = WELL/AREA + RECH
    A[k][k] = -(l.ax + l.cx + l.ay + l.cy + m.LEAK(i, j));
    const std::pair<int, int> nb[] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
    const double c[] = {l.ax, l.cx, l.ay, l.cy};
    for (int q = 0; q < 4; ++q)
      if (c[q] != 0) A[k][static_cast<std::size_t>(idx(nb[q].first, nb[q].second) - 1)] += c[q];
    A[k][n] = m.WELL(i, j) / m.AREA + m.RECH(i, j) - m.LEAK(i, j) * m.WT(i, j);
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    std::swap(A[c], A[p]);
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = A[r][c] / A[c][c];
      for (std::size_t k = c; k <= n; ++k) A[r][k] -= f * A[c][k];
    }
  }
  std::vector<double> h(n);
  for (std::size_t c = n; c-- > 0;) {
    double s = A[c][n];
    for (std::size_t k = c + 1; k < n; ++k) s -= A[c][k] * h[k];
    h[c] = s / A[c][c];
  }
  return h;
}

TEST(SolveFlow, HeterogeneousSteadyCaseAgreesWithADirectSolve) {
  Rig r(13, 9);
  heterogeneous(r, 0.0);
  r.m.TOL = 1e-6;
  r.m.ITMAX = 500;
  r.step(86400);
  std::vector<std::pair<int, int>> cells;
  const std::vector<double> h = direct_steady_solve(r.m, cells);
  // The closure bounds the change of one iteration, not the error; this
  // aquifer contracts the error fast enough that it stays within a few TOL.
  double worst = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const auto [i, j] = cells[k];
    const double d = r.m.HK(i, j) - h[k];
    EXPECT_LE(std::fabs(d), 5 * r.m.TOL)
        << "cell (" << i << "," << j << ") adip " << r.m.HK(i, j) << " direct " << h[k];
    worst = std::max(worst, std::fabs(d));
  }
  RecordProperty("worst_head_error_ft", std::to_string(worst));
  // The well at (3, 4) is felt: the solution is not just the water table.
  EXPECT_GT(r.m.WT(3, 4) - r.m.HK(3, 4), 1.0);
}

// Flow mass balance from the accumulators and the heads, as the head report forms it.
double balance_error_percent(const Model& m) {
  double store = 0;
  for (int j = 1; j <= m.NY; ++j)
    for (int i = 1; i <= m.NX; ++i)
      if (m.THCK(i, j) != 0) store += m.AREA * m.S * (m.H0(i, j) - m.HK(i, j));
  const double in = store - double{m.CUMRCH} + double{m.CUMLKI};
  const double out = double{m.CUMPMP} - double{m.CUMLKO};
  return (in - out) * 100 / ((in + out) * 0.5);
}

TEST(SolveFlow, SteadyHeterogeneousVolumesBalance) {
  Rig r(13, 9);
  heterogeneous(r, 0.0);
  r.m.TOL = 1e-6;
  r.step(86400);
  // Signs: recharge and injection negative, pumpage positive, leakage both ways.
  EXPECT_LT(r.m.CUMRCH, 0.0f);
  EXPECT_GT(r.m.CUMPMP, 0.0f);
  EXPECT_NEAR(r.m.CUMPMP, 0.02 * 86400, 0.02 * 86400 * 1e-6);
  EXPECT_GT(r.m.CUMLKI, 0.0f);
  EXPECT_LE(r.m.CUMLKO, 0.0f);
  EXPECT_LT(std::fabs(balance_error_percent(r.m)), 0.01);
}

// ---------------------------------------------------------------------------
// Theis: one well pumping from a large uniform confined aquifer.

// W(u) = -gamma - ln u + sum_{k>=1} (-1)^(k+1) u^k / (k k!), for u below ~5.
double theis_W(double u) {
  double sum = -std::numbers::egamma - std::log(u);
  double term = 1;  // u^k / k!
  for (int k = 1; k < 200; ++k) {
    term *= u / k;
    const double add = (k % 2 ? 1 : -1) * term / k;
    sum += add;
    if (std::fabs(add) < 1e-17 * std::fabs(sum)) break;
  }
  return sum;
}

TEST(Theis, SeriesMatchesTabulatedWellFunction) {
  EXPECT_NEAR(theis_W(1e-2), 4.0379, 1e-4);
  EXPECT_NEAR(theis_W(0.1), 1.8229, 1e-4);
  EXPECT_NEAR(theis_W(1.0), 0.21938, 1e-5);
}

TEST(Theis, TransientDrawdownOfOneWellFollowsTheTheisSolution) {
  // 81 x 81 cells of 100 ft, T = 0.01 ft2/s, S = 1e-4, Q = 0.1 ft3/s at the
  // centre. After 5000 s the Theis drawdown at the closed border, 3900 ft out
  // (u = r^2 S / (4 T t) = 7.6), is 4e-5 ft, and the border's image well adds
  // nothing measurable at the compared cells (u above 20 there). Steps start
  // at 1 s and grow by 5 %.
  const int n = 81, c = 41;
  const double T = 0.01, S = 1e-4, Q = 0.1, dx = 100;
  Rig r(n, n, dx, dx);
  r.uniform(T, 50);
  r.m.S = S;
  r.m.WELL(c, c) = Q;
  r.m.TOL = 1e-7;
  r.m.NITP = 5;
  r.finish_input(0.0);
  double dt = 1;
  while (r.m.SUMT + dt < 5000) {
    r.step(dt);
    dt *= 1.05;
    r.m.N = 0;  // the step list of a period has 100 entries; only TIM(N) matters here
  }
  r.step(5000 - r.m.SUMT);
  const double t = r.m.SUMT;
  // The cell-centred difference well is a point sink smeared over one cell:
  // one and two cells out the five-point stencil misjudges the steep
  // logarithmic cone by 1-2 %; from three cells out that error is a few tenths
  // of a percent, as is that of the implicit steps (5 % growth). 1 % holds
  // both with a margin. The closer cells appear in the table for scale.
  struct Row {
    int k;
    double sim, theis;
  };
  std::vector<Row> rows;
  for (int k : {1, 2, 3, 5, 8, 12}) {
    const double rr = k * dx;
    rows.push_back({k, r.m.H0(c + k, c) - r.m.HK(c + k, c),
                    Q / (4 * std::numbers::pi * T) * theis_W(rr * rr * S / (4 * T * t))});
  }
  std::string table = "\n   r/dx   simulated       Theis    diff %\n";
  for (const Row& row : rows) {
    char line[96];
    std::snprintf(line, sizeof line, "   %4d  %10.6f  %10.6f  %8.3f\n", row.k, row.sim, row.theis,
                  (row.sim - row.theis) / row.theis * 100);
    table += line;
  }
  for (const Row& row : rows) {
    if (row.k >= 3) {
      EXPECT_NEAR(row.sim, row.theis, 0.01 * row.theis) << "r = " << row.k << " cells" << table;
    }
    // Radial symmetry of the grid: the same along the other axis.
    EXPECT_NEAR(r.m.H0(c, c - row.k) - r.m.HK(c, c - row.k), row.sim, 10 * r.m.TOL);
  }
  // Diagonal distance, not along a grid line: the five-point stencil's grid
  // anisotropy adds about half a percent there.
  {
    const double rr = std::sqrt(2.0) * 4 * dx;
    const double theis = Q / (4 * std::numbers::pi * T) * theis_W(rr * rr * S / (4 * T * t));
    EXPECT_NEAR(r.m.H0(c + 4, c + 4) - r.m.HK(c + 4, c + 4), theis, 0.015 * theis);
  }
  // The border has not been reached.
  EXPECT_LT(std::fabs(r.m.HK(2, c) - r.m.H0(2, c)), 1e-3);
  // Pumped volume against the water released from storage.
  EXPECT_NEAR(r.m.CUMPMP, Q * t, Q * t * 1e-5);
  EXPECT_LT(std::fabs(balance_error_percent(r.m)), 0.05);

  // The head report's own balance, read from its text.
  head_report(r.run);
  const std::string text = r.rep.str();
  const std::string label = "ERROR  (AS PERCENT)    = ";
  const std::size_t at = text.rfind(label);
  ASSERT_NE(at, std::string::npos);
  const double reported = std::stod(text.substr(at + label.size(), 12));
  EXPECT_LT(std::fabs(reported), 0.05) << text.substr(at, 40);
}

}  // namespace
}  // namespace tmx::test
