// A transport subgrid that ends inside active cells on all four sides, so that
// each of its edges lies between two active cells, as when a consultant draws
// the subgrid around a plume inside a larger flow grid: the source
// concentrations of node codes on its edges, the moves of a retarded solute
// under the dispersion criterion, the injection limit of the wells in its
// one-cell margin, the observation samples on its edges, the mass carried
// across each edge link and the dispersion coefficients of its edge rows and
// columns. Every expected value is worked out from the data set by hand.
//
// The data set, tests/data/transport/subgrid_edges.dat:
//   9 by 8 grid of 100 ft by 50 ft cells (AREA = 5000 ft2), active inside the
//   inactive outer ring (columns 2-8, rows 2-7), 10 ft thick, POROS 0.25. The
//   subgrid runs from (3,3) to (7,6), 5 by 4 cells; columns 2 and 8 and rows 2
//   and 7 are its one-cell margin.
//   Transmissivity T = (10 + IX + 3 IY)/1000 ft2/s: every face of every cell
//   has a conductance of its own.
//   BETA 100 ft, DLTRAT 0.3, CELDIS 0.5; DK = RHOB = 0.5, so RF = 1 +
//   0.25/0.25 = 2: the contaminant moves at half the water's speed.
//   Node code 1, a leaky source: leakance 5E-8 1/s toward a water table of
//   105 ft, 50 mg/l, at (7,4), (7,5) on the last column, (4,6), (5,6) on the
//   last row and the corner (7,6). Code 2: recharge -1E-8 ft/s at 20 mg/l, at
//   (4,3), (5,3) on the first row and (3,4) on the first column. Code 3, clean
//   background leakage of 1E-7 1/s toward 100 ft, in every other cell but the
//   wells'.
//   Injection wells in the margin, one on each side: (2,4) -0.02 cfs, (8,5)
//   -0.01 cfs, (5,2) -0.008 cfs, (4,7) -0.005 cfs; a supply well of 0.04 cfs
//   at (5,5) inside the subgrid.
//   Observation wells (3,5), (7,4), (6,3), (4,6): on the first and the last
//   column, the first and the last row.
//   Initial contaminant 1, 2, ..., 20 row by row; no oxygen. Two transient
//   steps of 10 and 20 days, both split into moves by the dispersion criterion.
//
// Most tests replace the solved heads by a field of their own,
// h = 100 - 0.2 IX - 0.01 IX**2 - 0.1 IY - 0.005 IY**2 ft, which falls toward
// the lower right with a gradient that changes from face to face, so that the
// velocities, coefficients and edge fluxes follow from Darcy's law alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "flow/flow.hpp"
#include "flow/stages.hpp"
#include "input/readin_dataset.hpp"
#include "transport/transport.hpp"

namespace tmx::test {
namespace {

using testing::Harness;

constexpr int IX1 = 3, IY1 = 3, IX2 = 7, IY2 = 6;
constexpr double XDEL = 100, YDEL = 50, AREA = 5000, B = 10, POROS = 0.25;
constexpr double BETA = 100, DLTRAT = 0.3;
constexpr double TIM1 = 864000;  // TINIT, the first step

std::string data_set() {
  std::ifstream f(std::filesystem::path(TERRAMIX_TEST_DATA) / "transport" / "subgrid_edges.dat",
                  std::ios::binary);
  EXPECT_TRUE(f) << "subgrid_edges.dat";
  return {std::istreambuf_iterator<char>(f), {}};
}

bool active(int ix, int iy) { return ix >= 2 && ix <= 8 && iy >= 2 && iy <= 7; }
double T(int ix, int iy) { return active(ix, iy) ? (10 + ix + 3 * iy) / 1000.0 : 0; }
double head(int ix, int iy) { return 100 - 0.2 * ix - 0.01 * ix * ix - 0.1 * iy - 0.005 * iy * iy; }

double harmonic(double a, double b) { return a + b == 0 ? 0 : 2 * a * b / (a + b); }
// Seepage velocities on the right and the lower face of cell (ix, iy): the
// face conductivity is the harmonic mean of the two cells' T / b.
double vxbd(int ix, int iy) {
  return harmonic(T(ix, iy) / B, T(ix + 1, iy) / B) * (head(ix, iy) - head(ix + 1, iy)) / XDEL /
         POROS;
}
double vybd(int ix, int iy) {
  return harmonic(T(ix, iy) / B, T(ix, iy + 1) / B) * (head(ix, iy) - head(ix, iy + 1)) / YDEL /
         POROS;
}

// Dispersion coefficients of subgrid node (ix, iy) before the thickness
// scaling: XX, XY on its right face, YY, YX on its lower face. A face needs
// its far cell inside the subgrid; the cross terms also need both cells
// across the face's other direction, so XY exists only off the first and
// last rows, YX only off the first and last columns.
struct Coefficients {
  double xx = 0, yy = 0, xy = 0, yx = 0;
};
Coefficients coefficients(int ix, int iy) {
  Coefficients c;
  const double DL = BETA, DT = DLTRAT * BETA;  // per unit of speed
  if (ix + 1 <= IX2) {
    const double u = vxbd(ix, iy);
    const double v =
        (vybd(ix, iy - 1) + vybd(ix + 1, iy - 1) + vybd(ix, iy) + vybd(ix + 1, iy)) / 4;
    const double V = std::sqrt(u * u + v * v);
    c.xx = (DL * u * u + DT * v * v) / (V * XDEL * XDEL);
    if (iy > IY1 && iy < IY2) c.xy = (DL - DT) * u * v / (V * 4 * XDEL * YDEL);
  }
  if (iy + 1 <= IY2) {
    const double v = vybd(ix, iy);
    const double u =
        (vxbd(ix - 1, iy) + vxbd(ix - 1, iy + 1) + vxbd(ix, iy) + vxbd(ix, iy + 1)) / 4;
    const double V = std::sqrt(u * u + v * v);
    c.yy = (DL * v * v + DT * u * u) / (V * YDEL * YDEL);
    if (ix > IX1 && ix < IX2) c.yx = (DL - DT) * u * v / (V * 4 * XDEL * YDEL);
  }
  return c;
}

// The data set read and its particles generated as the driver does it, at
// the first step, with the heads above in place of the solved ones.
struct Edges {
  Harness h{data_set(), "subgrid_edges.dat"};
  Run& run = h.run;
  Model& m = h.run.m;
  Edges() {
    h.readin();
    GENPT(run);
    GENPT1(run);
    m.KPER = 1;
    m.N = 1;
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix)
        if (active(ix, iy)) m.HK(ix, iy) = head(ix, iy);
  }
};

void expect_relative(double got, double want, double tol, const std::string& what) {
  if (want == 0)
    EXPECT_EQ(got, 0.0) << what;
  else
    EXPECT_NEAR(got, want, tol * std::fabs(want)) << what;
}

TEST(SubgridEdges, NodeCodesGiveTheirSourceConcentrationsOnEveryEdge) {
  Harness h(data_set(), "subgrid_edges.dat");
  h.readin();
  const Model& m = h.run.m;
  ASSERT_EQ(m.ISUB, 1);
  ASSERT_EQ(m.NMX, 5);
  ASSERT_EQ(m.NMY, 4);
  // Code 2 on the first row and column, code 1 on the last; no well's
  // concentration, since the injection wells lie outside the subgrid.
  const float want[4][5] = {
      {0, 20, 20, 0, 0}, {20, 0, 0, 0, 50}, {0, 0, 0, 0, 50}, {0, 50, 50, 0, 50}};
  for (int iys = 1; iys <= 4; ++iys)
    for (int ixs = 1; ixs <= 5; ++ixs) {
      EXPECT_EQ(m.CSRC(ixs, iys), want[iys - 1][ixs - 1]) << "CSRC(" << ixs << "," << iys << ")";
      EXPECT_EQ(m.OSRC(ixs, iys), 0.0f) << "OSRC(" << ixs << "," << iys << ")";
    }
  EXPECT_EQ(m.LEAK(7, 6), double{5.E-8f});
  EXPECT_EQ(m.LEAK(5, 6), double{5.E-8f});
  EXPECT_EQ(m.RECH(3, 4), double{-1.E-8f});
  EXPECT_EQ(m.LEAK(2, 3), double{1.E-7f});  // the margin's background leakage
  EXPECT_EQ(m.LEAK(2, 4), 0.0);             // a well cell carries no code
}

// The contaminant is retarded (RF = 2) and oxygen is not: the dispersion
// criterion must hold for the faster oxygen, so the moves come from the
// largest unretarded XX + YY. Half of it would give about half the moves.
TEST(SubgridEdges, RetardedRunTakesItsMovesFromTheUnretardedDispersion) {
  Edges e;
  ASSERT_EQ(e.m.RF, 2.0f);
  ASSERT_EQ(e.m.TIM[1], TIM1);
  velocity_and_stability(e.run);
  double peak = 0;
  for (int iy = IY1; iy <= IY2; ++iy)
    for (int ix = IX1; ix <= IX2; ++ix) {
      const Coefficients c = coefficients(ix, iy);
      peak = std::max(peak, c.xx + c.yy);
    }
  const double timedisp = 0.5 / peak;
  const double moves = TIM1 / timedisp;
  // Clear of a rounding tie, and a retarded sum would need fewer moves.
  ASSERT_GT(moves - std::floor(moves), 0.01);
  ASSERT_LT(moves - std::floor(moves), 0.99);
  ASSERT_NE(std::floor(moves / 2), std::floor(moves));
  EXPECT_EQ(e.m.NMOV, static_cast<int32_t>(std::floor(moves)) + 1);
  EXPECT_NEAR(e.m.TIMV, TIM1 / e.m.NMOV, 1e-6 * TIM1 / e.m.NMOV);

  const auto rep = e.h.report_lines();
  const auto it = std::find_if(rep.begin(), rep.end(), [](const std::string& l) {
    return l.rfind("   TIMEDISP = ", 0) == 0;
  });
  ASSERT_NE(it, rep.end());
  EXPECT_NEAR(std::stod(it->substr(14)), timedisp, 1e-4 * timedisp) << *it;
  EXPECT_NE(
      std::find(rep.begin(), rep.end(), "0          THE LIMITING STABILITY CRITERION IS BETA"),
      rep.end());
}

// Each margin well alone, then all four: the time to displace the well cell's
// pore water, POROS b AREA / |Q| (the smaller of RF and 1 is 1), limits the
// increment, also on the low sides (column IX1 - 1, row IY1 - 1). Leakage and
// recharge give at least 6.5E6 s elsewhere.
TEST(SubgridEdges, InjectionLimitOfTheWellsInTheMargin) {
  struct Well {
    int ix, iy;
    double rate;
  };
  const Well wells[] = {{2, 4, -0.02}, {8, 5, -0.01}, {5, 2, -0.008}, {4, 7, -0.005}};
  struct Case {
    const char* what;
    int alone;  // index of the only margin well left pumping, -1 for all four
    int ix, iy;
    double tmv;
  };
  const Case cases[] = {
      {"all four: the left margin's well", -1, 2, 4, 625000},
      {"left margin, column IX1 - 1", 0, 2, 4, 625000},
      {"right margin, column IX2 + 1", 1, 8, 5, 1250000},
      {"top margin, row IY1 - 1", 2, 5, 2, 1562500},
      {"bottom margin, row IY2 + 1", 3, 4, 7, 2500000},
  };
  for (const Case& k : cases) {
    Edges e;
    for (int w = 0; w < 4; ++w) {
      ASSERT_EQ(e.m.WELL(wells[w].ix, wells[w].iy), wells[w].rate);
      if (k.alone >= 0 && w != k.alone) e.m.WELL(wells[w].ix, wells[w].iy) = 0;
    }
    const InjectionLimit inj = velocity_stage(e.run);
    EXPECT_EQ(inj.IX, k.ix) << k.what;
    EXPECT_EQ(inj.IY, k.iy) << k.what;
    EXPECT_NEAR(inj.TMV, k.tmv, 1e-6 * k.tmv) << k.what;
  }
}

// A whole run: the driver samples every well after each step. Wells on the
// edges lie inside the subgrid, so they sample their cell's concentration and
// the table starts from their initial concentration, with no note.
TEST(SubgridEdges, ObservationWellsOnTheEdgesSampleTheirCells) {
  Harness h(data_set(), "subgrid_edges.dat");
  simulate(h.run);
  const Model& m = h.run.m;
  struct Well {
    int ix, iy;
    const char* initial;  // CINIT of its cell, F7.1
  };
  const Well wells[] = {{3, 5, "   11.0"}, {7, 4, "   10.0"}, {6, 3, "    4.0"}, {4, 6, "   17.0"}};
  ASSERT_EQ(m.NUMOBS, 4);
  ASSERT_EQ(m.N, 2);
  const auto rep = h.report_lines();
  for (std::size_t k = 1; k <= 4; ++k) {
    const Well& w = wells[k - 1];
    ASSERT_EQ(m.IXOBS[k], w.ix);
    ASSERT_EQ(m.IYOBS[k], w.iy);
    const float c = m.CONC(w.ix - IX1 + 1, w.iy - IY1 + 1);
    ASSERT_NE(c, 0.0f) << "well " << k << ": a sample left out would read 0";
    EXPECT_EQ(m.COBS[k][2], c) << "well " << k;
    EXPECT_EQ(m.HOBS[k][2], static_cast<float>(m.HK(w.ix, w.iy))) << "well " << k;
    // ' ',58X,I2,6X,F7.1,8X,F7.1,8X,F7.3 with 0, the initial head, CINIT, 0.
    const std::string start = std::string(59, ' ') + " 0" + std::string(6, ' ') +
                              (m.WT(w.ix, w.iy) == 105 ? "  105.0" : "  100.0") +
                              std::string(8, ' ') + w.initial + std::string(8, ' ') + "  0.000";
    EXPECT_NE(std::find(rep.begin(), rep.end(), start), rep.end())
        << "well " << k << ": [" << start << "]";
  }
  EXPECT_EQ(
      std::count_if(rep.begin(), rep.end(),
                    [](const std::string& l) { return l.find("** NOTE **") != std::string::npos; }),
      0);
}

// One edge cell at a time holds 100 mg/l, all others 0. Each link between it
// and the margin carries that concentration with the water Darcy's law gives
// for the face, Q = T_face (h_out - h_in) / distance * width (T_face the
// harmonic mean of the two cells' T), over the move: inflow to MASS IN
// BOUNDARIES, outflow to MASS OUT BOUNDARIES. The leaky sources add their own
// 50 mg/l inflow, (WT - h) LEAK AREA per cell; nothing else leaves by leakage.
TEST(SubgridEdges, MassAcrossTheSubgridEdgesLinkByLink) {
  constexpr double C = 100;
  struct Case {
    const char* what;
    int ix, iy, links;
  };
  const Case cases[] = {{"left edge, inflow", 3, 4, 1},      {"right edge, outflow", 7, 5, 1},
                        {"top edge, inflow", 5, 3, 1},       {"bottom edge, outflow", 4, 6, 1},
                        {"top right corner, both", 7, 3, 2}, {"bottom left corner, both", 3, 6, 2}};
  const int sources[][2] = {{7, 4}, {7, 5}, {4, 6}, {5, 6}, {7, 6}};
  for (const Case& k : cases) {
    Edges e;
    Model& m = e.m;
    velocity_and_stability(e.run);
    for (int iys = 1; iys <= m.NMY; ++iys)
      for (int ixs = 1; ixs <= m.NMX; ++ixs) m.CONC(ixs, iys) = 0;
    m.CONC(k.ix - IX1 + 1, k.iy - IY1 + 1) = static_cast<float>(C);
    ASSERT_EQ(m.CMBIN, 0.0f);
    ASSERT_EQ(m.CMBOUT, 0.0f);
    MOVPT(e.run, m.SUMTCH);

    const double dt = m.TIMV;
    double in = 0, out = 0;
    for (const auto& s : sources) in += 50 * dt * AREA * 5E-8 * (105 - head(s[0], s[1]));
    // Water through the face from the margin cell (mx, my) into the edge cell.
    int links = 0;
    const auto link = [&](int mx, int my, double distance, double width) {
      const double q =
          harmonic(T(mx, my), T(k.ix, k.iy)) * (head(mx, my) - head(k.ix, k.iy)) / distance * width;
      (q > 0 ? in : out) += C * dt * q;
      ++links;
    };
    if (k.ix == IX1) link(IX1 - 1, k.iy, XDEL, YDEL);
    if (k.ix == IX2) link(IX2 + 1, k.iy, XDEL, YDEL);
    if (k.iy == IY1) link(k.ix, IY1 - 1, YDEL, XDEL);
    if (k.iy == IY2) link(k.ix, IY2 + 1, YDEL, XDEL);
    ASSERT_EQ(links, k.links) << k.what;
    expect_relative(m.CMBIN, in, 2e-6, k.what);
    expect_relative(m.CMBOUT, out, 2e-6, k.what);
  }
}

// The coefficients of every subgrid node, the thickness scaling (b = 10 ft on
// every face) included. Since every cell around the subgrid is active, only
// the subgrid's own edges decide which terms exist there.
TEST(SubgridEdges, DispersionCoefficientsOfTheEdgeRowsAndColumns) {
  Edges e;
  velocity_and_stability(e.run);
  const Grid<float>& D = e.m.DCOEF;
  for (int iy = IY1; iy <= IY2; ++iy)
    for (int ix = IX1; ix <= IX2; ++ix) {
      const int ixs = ix - IX1 + 1, iys = iy - IY1 + 1;
      const Coefficients c = coefficients(ix, iy);
      const std::string at =
          " at subgrid node (" + std::to_string(ixs) + "," + std::to_string(iys) + ")";
      expect_relative(D(ixs, iys, 1), c.xx * B, 1e-5, "XX" + at);
      expect_relative(D(ixs, iys, 2), c.yy * B, 1e-5, "YY" + at);
      expect_relative(D(ixs, iys, 3), c.xy * B, 1e-5, "XY" + at);
      expect_relative(D(ixs, iys, 4), c.yx * B, 1e-5, "YX" + at);
    }
}

}  // namespace
}  // namespace tmx::test
