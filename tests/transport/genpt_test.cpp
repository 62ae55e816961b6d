// Particle generation: the pattern of every NPTPND, slots and free list, and
// the regeneration's interpolation and correction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "transport_rig.hpp"

namespace tmx::test {
namespace {

TEST(Genpt, TwoActiveCellsFillSlotsFrom251) {
  TransportRig r(4, 3, 4);  // interior cells (2,2) and (3,2)
  r.generate_initial();
  Solute s = contaminant(r.m);
  EXPECT_EQ(r.m.NP, 259);
  for (int ip = 1; ip <= 250; ++ip) EXPECT_EQ(r.m.PART[static_cast<std::size_t>(ip)].x, 0.0f);
  for (int ip = 251; ip <= 258; ++ip) EXPECT_NE(r.m.PART[static_cast<std::size_t>(ip)].x, 0.0f);
  for (int k = 1; k <= MAXFREE; ++k)
    EXPECT_EQ(r.m.IFREE[static_cast<std::size_t>(k)], k % 2 == 1 ? (k + 1) / 2 : 0) << k;
  expect_consistent_store(r.m, s, "generation");
}

const ParticleSlot& slot(const std::vector<ParticleSlot>& part, int ip) {
  return part[static_cast<std::size_t>(ip)];
}

// Concentrations of the particles whose node is primary cell (ix, iy), in slot order.
std::vector<float> cell_values(const std::vector<ParticleSlot>& part, int ix, int iy) {
  std::vector<float> c;
  for (const ParticleSlot& p : part)
    if (p.x != 0 && static_cast<int>(p.x + 0.5f) == ix &&
        static_cast<int>(std::fabs(p.r) + 0.5f) == iy)
      c.push_back(p.c);
  return c;
}

// ---------------------------------------------------------------------------
// The pattern of one cell, node (3, 4), written out by hand from the offsets
// a and b of each NPTPND: position, code and placement order.

struct Placed {
  double x, r;  // column and (unsigned) row coordinate
  int code;
};
struct PatternCase {
  int nptpnd;
  std::vector<Placed> expect;
};

constexpr double T = 1.0 / 3;
const PatternCase PATTERNS[] = {
    {1, {{3, 4, 5}}},
    {4, {{2.75, 3.75, 1}, {2.75, 4.25, 2}, {3.25, 3.75, 3}, {3.25, 4.25, 4}}},
    {5, {{2.7, 3.7, 1}, {2.7, 4.3, 2}, {3.3, 3.7, 3}, {3.3, 4.3, 4}, {3, 4, 5}}},
    {8,
     {{2.7, 3.7, 1},
      {2.7, 4.3, 2},
      {3.3, 3.7, 3},
      {3.3, 4.3, 4},
      {2.75, 4, 6},
      {3, 3.75, 7},
      {3.25, 4, 8},
      {3, 4.25, 9}}},
    {9,
     {{3 - T, 4 - T, 1},
      {3 - T, 4 + T, 2},
      {3 + T, 4 - T, 3},
      {3 + T, 4 + T, 4},
      {3, 4, 5},
      {3 - T, 4, 6},
      {3, 4 - T, 7},
      {3 + T, 4, 8},
      {3, 4 + T, 9}}},
    // Quadrant (sx, sy) at 3 + 0.25 sx, 4 + 0.25 sy, its four particles at
    // further 0.125 tx, 0.125 ty with tx outer: codes 1-4 in quadrant (-,-).
    {16,
     {{2.625, 3.625, 1},
      {2.625, 3.875, 2},
      {2.875, 3.625, 3},
      {2.875, 3.875, 4},
      {2.625, 4.125, 5},
      {2.625, 4.375, 6},
      {2.875, 4.125, 7},
      {2.875, 4.375, 8},
      {3.125, 3.625, 9},
      {3.125, 3.875, 10},
      {3.375, 3.625, 11},
      {3.375, 3.875, 12},
      {3.125, 4.125, 13},
      {3.125, 4.375, 14},
      {3.375, 4.125, 15},
      {3.375, 4.375, 16}}},
};

class GenptPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(GenptPattern, PositionsCodesAndOrderInOneCell) {
  const PatternCase& pc = GetParam();
  TransportRig r(6, 6, pc.nptpnd);
  Model& m = r.m;
  for (int iy = 2; iy <= 5; ++iy)
    for (int ix = 2; ix <= 5; ++ix)
      if (ix != 3 || iy != 4) m.THCK(ix, iy) = 0;
  m.CONC(3, 4) = 7.5f;
  m.NPCELL(3, 4) = 9;  // the generation starts the cell's count afresh
  r.generate_initial();

  // A coordinate is a float sum of a node below 5 and an offset: two
  // roundings of at most half an ulp of 4, 2 * 2^-22, about 4.8e-7.
  const double tol = 5e-7;
  const int n = static_cast<int>(pc.expect.size());
  ASSERT_EQ(n, pc.nptpnd);
  EXPECT_EQ(m.NP, 251 + n);
  for (int k = 0; k < n; ++k) {
    const ParticleSlot& p = slot(m.PART, 251 + k);
    SCOPED_TRACE("slot " + std::to_string(251 + k));
    EXPECT_NEAR(p.x, pc.expect[static_cast<std::size_t>(k)].x, tol);
    EXPECT_NEAR(p.r, -pc.expect[static_cast<std::size_t>(k)].r, tol);  // placed marked
    EXPECT_EQ(m.KPOS[static_cast<std::size_t>(251 + k)],
              pc.expect[static_cast<std::size_t>(k)].code);
    EXPECT_EQ(p.c, 7.5f);
  }
  EXPECT_EQ(slot(m.PART, 251 + n).x, 0.0f);
  EXPECT_EQ(m.NPCELL(3, 4), 0);
  EXPECT_EQ(m.NPOLD(3, 4), pc.nptpnd);
}

INSTANTIATE_TEST_SUITE_P(Nptpnd, GenptPattern, ::testing::ValuesIn(PATTERNS),
                         [](const auto& test) { return "N" + std::to_string(test.param.nptpnd); });

// Cells are visited column by column through the subgrid; inactive cells get
// no particle and keep their counts; cells outside the subgrid get nothing.
TEST(Genpt, CellsInColumnOrderThroughTheSubgrid) {
  TransportRig r(7, 6, 1);
  Model& m = r.m;
  r.subgrid(3, 2, 5, 4);  // primary (3..5, 2..4)
  m.THCK(4, 3) = 0;       // subgrid cell (2, 2)
  for (int ixs = 1; ixs <= 3; ++ixs)
    for (int iys = 1; iys <= 3; ++iys) m.CONC(ixs, iys) = static_cast<float>(10 * ixs + iys);
  m.NPCELL(2, 2) = 7;
  m.NPOLD(2, 2) = 3;
  r.generate_initial();

  // (IX, IY) of the eight active cells in visiting order, with their
  // subgrid concentrations 10 IXS + IYS.
  const int order[8][3] = {{3, 2, 11}, {3, 3, 12}, {3, 4, 13}, {4, 2, 21},
                           {4, 4, 23}, {5, 2, 31}, {5, 3, 32}, {5, 4, 33}};
  EXPECT_EQ(m.NP, 259);
  for (int k = 0; k < 8; ++k) {
    const ParticleSlot& p = slot(m.PART, 251 + k);
    EXPECT_EQ(p.x, static_cast<float>(order[k][0])) << k;
    EXPECT_EQ(p.r, -static_cast<float>(order[k][1])) << k;
    EXPECT_EQ(p.c, static_cast<float>(order[k][2])) << k;
    EXPECT_EQ(m.KPOS[static_cast<std::size_t>(251 + k)], 5) << k;
  }
  EXPECT_EQ(m.NPCELL(2, 2), 7);
  EXPECT_EQ(m.NPOLD(2, 2), 3);
  EXPECT_EQ(m.NPOLD(1, 1), 1);
  Solute s = contaminant(m);
  expect_consistent_store(m, s, "subgrid generation");
}

// A regeneration throws away every slot, code and free-list entry of the
// old set, whatever they held.
TEST(Genpt, RegenerationClearsTheWholeStore) {
  TransportRig r(5, 4, 4);  // six interior cells, all on the subgrid border
  Model& m = r.m;
  for (Solute s : {contaminant(m), oxygen(m)}) {
    s.PART[5] = {2.1f, 3.2f, 4.0f};
    s.KPOS[5] = 3;
    s.PART[static_cast<std::size_t>(m.NPMAX)] = {3.0f, 2.0f, 1.0f};
    s.KPOS[static_cast<std::size_t>(m.NPMAX)] = 9;
    s.IFREE[2] = 99;
    s.IFREE[MAXFREE] = 7;
    s.NP = m.NPMAX;
  }
  m.KPER = 1;
  m.RFLAG = RunFlag::REGEN_VOID;
  GENPT(r.run);
  m.RFLAG = RunFlag::REGEN_FULL;
  GENPT1(r.run);
  for (Solute s : {contaminant(m), oxygen(m)}) {
    SCOPED_TRACE(s.contaminant ? "contaminant" : "oxygen");
    EXPECT_EQ(s.NP, 251 + 6 * 4);
    for (int ip = 1; ip <= m.NPMAX; ++ip) {
      const bool used = ip >= 251 && ip < s.NP;
      EXPECT_EQ(slot(s.PART, ip).x != 0, used) << ip;
      EXPECT_EQ(s.KPOS[static_cast<std::size_t>(ip)] != 0, used) << ip;
    }
    for (int k = 1; k <= MAXFREE; ++k)
      EXPECT_EQ(s.IFREE[static_cast<std::size_t>(k)], k % 2 == 1 && k < MAXFREE ? (k + 1) / 2 : 0)
          << k;
  }
}

// ---------------------------------------------------------------------------
// Mass-balance accumulators and the initial report.

struct AccumulatorCase {
  RunFlag rflag;
  bool cleared;
};
class GenptAccumulators : public ::testing::TestWithParam<AccumulatorCase> {};

TEST_P(GenptAccumulators, ClearedOnlyInInitialMode) {
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "GENPT" : "GENPT1");
    TransportRig r(5, 4, 4);
    Model& m = r.m;
    Solute mine = first ? contaminant(m) : oxygen(m);
    Solute other = first ? oxygen(m) : contaminant(m);
    // The six cleared sums of the solute, then everything that must stay:
    // its initial, change, storage and degraded masses, the sorption and
    // decay sums, and all of the other solute's sums.
    const std::vector<float*> cleared = {&mine.MPRES, &mine.MPIN,  &mine.MPOUT,
                                         &mine.MBIN,  &mine.MBOUT, &mine.MNET};
    std::vector<float*> kept = {&mine.MINIT, &mine.MCHG, &mine.MSTOR, &mine.MDEG, &m.CMSRB0,
                                &m.CMSORB,   &m.CMRAD,   &m.CMANA,    &m.CMREA};
    for (float* a : {&other.MINIT, &other.MPRES, &other.MCHG, &other.MSTOR, &other.MPIN,
                     &other.MPOUT, &other.MBIN, &other.MBOUT, &other.MNET, &other.MDEG})
      kept.push_back(a);
    float k = 1;
    for (float* a : cleared) *a = k++;
    for (float* a : kept) *a = k++;
    m.KPER = 1;
    m.RFLAG = GetParam().rflag;
    if (first)
      GENPT(r.run);
    else
      GENPT1(r.run);

    k = 1;
    for (float* a : cleared) EXPECT_EQ(*a, GetParam().cleared ? 0.0f : k++);
    k = 7;
    for (float* a : kept) EXPECT_EQ(*a, k++);
  }
}

INSTANTIATE_TEST_SUITE_P(Rflag, GenptAccumulators,
                         ::testing::Values(AccumulatorCase{RunFlag::CLEAR, true},
                                           AccumulatorCase{RunFlag::ITERATING, true},
                                           AccumulatorCase{RunFlag::REGEN_VOID, false},
                                           AccumulatorCase{RunFlag::REGEN_FULL, false}));

// Only the initial generation (KPER = 0) reports, and oxygen only when present.
TEST(Genpt, InitialReportOfEachSolute) {
  struct Case {
    bool contaminant, oxygen_present;
    int kper;
    const char* title;  // expected first report line, or null for none
  } cases[] = {
      {true, false, 0, "1CONCENTRATION OF CONTAMINANT"},
      {false, true, 0, "1CONCENTRATION OF OXYGEN"},
      {false, false, 0, nullptr},
      {true, false, 1, nullptr},
      {false, true, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contaminant ? "GENPT" : "GENPT1") + " KPER " +
                 std::to_string(c.kper) + (c.oxygen_present ? " with oxygen" : ""));
    TransportRig r(4, 3, 4);
    r.m.OXYGEN = c.oxygen_present;
    r.m.KPER = c.kper;
    r.m.N = 0;
    r.m.RFLAG = RunFlag::CLEAR;
    if (c.contaminant)
      GENPT(r.run);
    else
      GENPT1(r.run);
    const auto lines = r.report_lines();
    if (c.title) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), c.title);
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
    EXPECT_EQ(!(c.contaminant ? r.hdrift : r.odrift).str().empty(), c.title != nullptr);
  }
}

// ---------------------------------------------------------------------------
// Regeneration: which cells interpolate, and the interpolation with its
// correction. The 10 by 10 grid has the subgrid (3,3)-(7,7); its cell (3,3),
// primary (5,5), lies away from the subgrid border with eight active
// neighbours.

struct RegenRig : TransportRig {
  explicit RegenRig(int nptpnd) : TransportRig(10, 10, nptpnd) { subgrid(3, 3, 7, 7); }
  void regenerate() {
    m.KPER = 1;
    m.RFLAG = RunFlag::REGEN_VOID;
    GENPT(run);
    m.RFLAG = RunFlag::CLEAR;
  }
};

struct ExclusionCase {
  const char* name;
  int nptpnd;
  int ixs, iys;           // subgrid cell under test
  void (*setup)(Model&);  // the condition
  bool excluded;
  std::vector<float> interpolated;  // values when not excluded (empty: only "not all CC")
};

// CONC = 10 + IXS + 2 IYS makes cell (3,3) 19 with diagonal neighbours 16,
// 20, 18, 22 for codes 1 to 4. NPTPND = 4 is linear here (sides 18, 20, 17,
// 21 average 19, not above 19); each particle is 0.25 Cn + 0.75 * 19, exact in
// float, and their mean is 19, so no correction follows.
const std::vector<float> LINEAR4 = {18.25f, 19.25f, 18.75f, 19.75f};

const ExclusionCase EXCLUSIONS[] = {
    {"Interior", 4, 3, 3, [](Model&) {}, false, LINEAR4},
    {"OneParticleAtTheNode", 1, 3, 3, [](Model&) {}, true, {}},
    {"FirstSubgridColumn", 4, 1, 3, [](Model&) {}, true, {}},
    {"LastSubgridRow", 4, 3, 5, [](Model&) {}, true, {}},
    {"InjectionWell", 4, 3, 3, [](Model& m) { m.WELL(5, 5) = -0.1; }, true, {}},
    {"PumpingWell", 4, 3, 3, [](Model& m) { m.WELL(5, 5) = 0.1; }, true, {}},
    {"LeakAboveTheFloat009", 4, 3, 3, [](Model& m) { m.LEAK(5, 5) = 0.0900001; }, true, {}},
    {"LeakOfTheFloat009", 4, 3, 3, [](Model& m) { m.LEAK(5, 5) = static_cast<double>(0.09f); },
     false, LINEAR4},
    // Above the double 0.09, below the float 0.09 widened (0.0900000036).
    {"LeakBetweenDoubleAndFloat009", 4, 3, 3, [](Model& m) { m.LEAK(5, 5) = 0.090000002; }, false,
     LINEAR4},
    {"ConcentrationAtThreshold", 4, 3, 3, [](Model& m) { m.CONC(3, 3) = 0.00001f; }, true, {}},
    {"InactiveDiagonalNeighbour", 4, 3, 3, [](Model& m) { m.THCK(6, 6) = 0; }, true, {}},
    {"InactiveSideNeighbourWithFour", 4, 3, 3, [](Model& m) { m.THCK(6, 5) = 0; }, false, LINEAR4},
    {"InactiveSideNeighbourWithEight", 8, 3, 3, [](Model& m) { m.THCK(6, 5) = 0; }, true, {}},
    {"InteriorWithEight", 8, 3, 3, [](Model&) {}, false, {}},
};

class GenptExclusion : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(GenptExclusion, ExcludedCellsCarryTheirConcentration) {
  const ExclusionCase& ec = GetParam();
  RegenRig r(ec.nptpnd);
  Model& m = r.m;
  for (int ixs = 1; ixs <= 5; ++ixs)
    for (int iys = 1; iys <= 5; ++iys) m.CONC(ixs, iys) = static_cast<float>(10 + ixs + 2 * iys);
  ec.setup(m);
  const float CC = m.CONC(ec.ixs, ec.iys);
  r.regenerate();

  const std::vector<float> got = cell_values(m.PART, ec.ixs + 2, ec.iys + 2);
  ASSERT_EQ(static_cast<int>(got.size()), ec.nptpnd);
  if (ec.excluded) {
    for (float c : got) EXPECT_EQ(c, CC);
  } else if (!ec.interpolated.empty()) {
    EXPECT_EQ(got, ec.interpolated);
  } else {
    EXPECT_NE(got, std::vector<float>(got.size(), CC));
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, GenptExclusion, ::testing::ValuesIn(EXCLUSIONS),
                         [](const auto& test) { return std::string(test.param.name); });

// In initial mode (RFLAG holding anything but a request, here the solver's
// state) the same interior cell is not interpolated.
TEST(Genpt, InitialModeNeverInterpolates) {
  RegenRig r(16);
  for (int ixs = 1; ixs <= 5; ++ixs)
    for (int iys = 1; iys <= 5; ++iys) r.m.CONC(ixs, iys) = static_cast<float>(10 + ixs + 2 * iys);
  r.m.KPER = 1;
  r.m.RFLAG = RunFlag::ITERATING;
  GENPT(r.run);
  EXPECT_EQ(cell_values(r.m.PART, 5, 5), std::vector<float>(16, 19.0f));
}

// Hand-computed corrections of cell (3,3) with concentration CC = 10. The
// neighbours are listed as the four diagonals (-,-), (-,+), (+,-), (+,+) and
// the four sides (-,0), (0,-), (+,0), (0,+) (column offset, row offset); the
// expected values are the outer particles in list order, the centre (5 and
// 9) keeps CC.
struct CorrectionCase {
  const char* name;
  int nptpnd;
  float diag[4], side[4];
  std::vector<double> expect;
};

const CorrectionCase CORRECTIONS[] = {
    // Linear (sides average 10, not above CC). Values 0.25 Cn + 7.5:
    // 12.5, 9.5, 9.5, 9.5, mean P = 10.25 > CC, r = CC/P = 0.97561; each
    // moves by its lower slack times r: 12.5 - 2.5 r = 10.060976,
    // 9.5 - 1.5 r = 8.036585; mean Q = 8.542683, scaled by CC/Q = 1.170593:
    // 11.777302 (bound 10 + 10) and 9.407566 (bound 10 - 2).
    {"LinearAboveCC",
     4,
     {20, 8, 8, 8},
     {10, 10, 10, 10},
     {11.777302, 9.407566, 9.407566, 9.407566}},
    // Harmonic (sides 20 > CC). Values 2 CC Cn/(CC + Cn): 13.333333 and
    // 6.666667, P = 8.333333 < CC, r = P/CC, factor 1 - r = 1/6; upper slacks
    // 6.666667 and 3.333333 give 14.444444 and 7.222222, Q = 9.027778,
    // scaled by CC/Q: 16 and 8.
    {"HarmonicBelowCC", 4, {20, 5, 5, 5}, {20, 20, 20, 20}, {16, 8, 8, 8}},
    // Linear, 12.5, 10, 10, 10: P = 10.625, the step-2 change moves only the
    // first (the others have slack 0), Q = 10.036765; scaling puts the first
    // at 10.11 (within 20), the second at 9.9634, below CC - 0: every
    // particle of the cell, the scaled first included, returns to CC.
    {"BoundViolatedResetsTheCell", 4, {20, 10, 10, 10}, {10, 10, 10, 10}, {10, 10, 10, 10}},
    // Linear toward negative neighbours (a large negative change can leave
    // them): -17.5 three times and -7.5, P = -15 < CC, r = -1.5; the upper
    // slacks 27.5 and 17.5 give -58.75 and -33.75, Q = -52.5, below 0. The
    // scaling by CC/Q = -0.190476 makes them 11.190476 (bound 10 + 110) and
    // 6.428571 (bound 10 - 70): both hold, and the mean is CC.
    {"NegativeMeanScaledByCCOverQ",
     4,
     {-100, -100, -100, -60},
     {10, 10, 10, 10},
     {11.190476, 11.190476, 11.190476, 6.428571}},
    // Linear, every value 0.25 (-30) + 7.5 = 0: P = 0, r = 0, Q = 0. No
    // factor scales a mean of 0 to CC; every particle takes CC.
    {"ZeroMeanGivesCC", 4, {-30, -30, -30, -30}, {10, 10, 10, 10}, {10, 10, 10, 10}},
    // Sixteen: S = 35 + 60 = 95 is divided by 16 (5.94, linear; divided by 8
    // it would be 11.9, harmonic). Quadrants 12.5 and 8.75 (four each),
    // P = 155/16 = 9.6875, r = 0.96875; upper slacks 7.5 and 1.25 give
    // 19.765625 and 9.9609375, Q = 12.412109375, scaled by CC/Q = 0.805665:
    // 15.924469 and 8.025177.
    {"SixteenDividesBySixteen",
     16,
     {20, 5, 5, 5},
     {15, 15, 15, 15},
     {15.924469, 15.924469, 15.924469, 15.924469, 8.025177, 8.025177, 8.025177, 8.025177, 8.025177,
      8.025177, 8.025177, 8.025177, 8.025177, 8.025177, 8.025177, 8.025177}},
    // Sixteen with four different quadrants, each toward its own diagonal:
    // S = 44 + 60 = 104 is divided by 16 (6.5, linear; by 8, 13, harmonic).
    // Quadrants 0.25 Cn + 7.5 = 12.5, 11, 8.5, 9 (four particles each),
    // P = 10.25 > CC, r = 0.97561; lower slacks -2.5, -1, -4.5, -3 give
    // 10.060976, 10.024390, 4.109756, 6.073171; Q = 7.567073, scaled by
    // CC/Q = 1.321515.
    {"SixteenQuadrantsTowardTheirDiagonals",
     16,
     {20, 14, 4, 6},
     {15, 15, 15, 15},
     {13.295729, 13.295729, 13.295729, 13.295729, 13.247381, 13.247381, 13.247381, 13.247381,
      5.431104, 5.431104, 5.431104, 5.431104, 8.025786, 8.025786, 8.025786, 8.025786}},
    // Nine, harmonic (S/8 = 103/8 > CC): diagonals 13.333333, sides by codes
    // 6-9 toward 4, 5, 6, 8: 5.714286, 6.666667, 7.5, 8.888889; P = 10.262897
    // > CC, factor 1 - CC/P = 0.025620; lower slacks -3.333333, -1.714286,
    // -1.666667, -1.5, -0.888889 give 13.247946, 5.670372, 6.623973,
    // 7.461576, 8.866119; Q = 10.201728, scaled by CC/Q = 0.980226.
    {"NineHarmonicAboveCC",
     9,
     {20, 20, 20, 20},
     {4, 5, 6, 8},
     {12.985982, 12.985982, 12.985982, 12.985982, 5.558247, 6.492991, 7.314031, 8.690801}},
    // Eight, linear (S/8 = 71/8 < CC): diagonals 0.3 * 12 + 0.7 * 10 = 10.6,
    // sides 0.25 Cn + 7.5 = 8.5, 8.75, 9, 9.5; P = 9.76875, r = 0.976875;
    // upper slacks 1.4 and 1.5, 1.25, 1, 0.5 give 11.967625, 9.9653125,
    // 9.9710938, 9.976875, 9.9884375; Q = 10.971527, scaled by CC/Q = 0.911451.
    {"EightLinearBelowCC",
     8,
     {12, 12, 12, 12},
     {4, 5, 6, 8},
     {10.907893, 10.907893, 10.907893, 10.907893, 9.082885, 9.088155, 9.093424, 9.103963}},
};

class GenptCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(GenptCorrection, HandComputedCell) {
  const CorrectionCase& cc = GetParam();
  RegenRig r(cc.nptpnd);
  Model& m = r.m;
  m.CONC(3, 3) = 10;
  const int dx[4] = {-1, -1, 1, 1}, dy[4] = {-1, 1, -1, 1};
  const int sx[4] = {-1, 0, 1, 0}, sy[4] = {0, -1, 0, 1};
  for (int k = 0; k < 4; ++k) {
    m.CONC(3 + dx[k], 3 + dy[k]) = cc.diag[k];
    m.CONC(3 + sx[k], 3 + sy[k]) = cc.side[k];
  }
  r.regenerate();

  // Each value passes through fewer than 50 single-precision roundings (the
  // 16-particle means are the longest chains), each at most 2^-24 of a value
  // below 32, and the final scaling by CC/Q at most doubles an error:
  // 50 * 32 * 2^-24 * 2 = 1.9e-4. The printed references carry 7 digits.
  const double tol = 2e-4;
  std::vector<double> outer;
  std::vector<float> centre;
  for (int ip = 251; ip < m.NP; ++ip) {
    const ParticleSlot& p = slot(m.PART, ip);
    if (static_cast<int>(p.x + 0.5f) != 5 || static_cast<int>(-p.r + 0.5f) != 5) continue;
    if (m.KPOS[static_cast<std::size_t>(ip)] == 5 && cc.nptpnd != 16)
      centre.push_back(p.c);
    else
      outer.push_back(p.c);
  }
  ASSERT_EQ(outer.size(), cc.expect.size());
  for (std::size_t k = 0; k < outer.size(); ++k)
    EXPECT_NEAR(outer[k], cc.expect[k], tol) << "particle " << k;
  for (float c : centre) EXPECT_EQ(c, 10.0f);
  EXPECT_EQ(centre.size(), cc.nptpnd == 9 ? 1u : 0u);

  // Unless a bound was violated, the correction leaves the mean of the cell's
  // particles at its concentration (within the same roundings).
  double sum = 0;
  for (double c : outer) sum += c;
  for (float c : centre) sum += double{c};
  EXPECT_NEAR(sum / static_cast<double>(cc.nptpnd), 10.0, tol);
}

INSTANTIATE_TEST_SUITE_P(Cells, GenptCorrection, ::testing::ValuesIn(CORRECTIONS),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tmx::test
