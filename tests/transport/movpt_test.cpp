// Particle movement: the interpolated velocity with its corrections,
// reflection, marks, replacements at sources, sinks and the subgrid edge,
// absorption, slot reuse, a full store, decay, the clock and the report lines,
// and the oxygen twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "transport_rig.hpp"

namespace tmx::test {
namespace {

// A 10 by 10 grid (interior active, 100 ft cells, 10 ft thick), no subgrid
// record, both stores empty. NZCRIT is high so that the update closing each
// move never regenerates the few particles a test places by hand.
struct MoveRig : TransportRig {
  Solute c = contaminant(m);
  Solute o = oxygen(m);
  explicit MoveRig(int nptpnd = 4) : TransportRig(10, 10, nptpnd) {
    m.NZCRIT = 1000;
    empty_store(c);
    empty_store(o);
  }
  // base + 0.02 IX + 0.005 IY with bases 0.1 (VX), 0.2 (VXBD), 0.3 (VY),
  // 0.4 (VYBD), ft/s: within two cells of each other no two entries of the
  // four arrays agree; the nearest differ by 0.005.
  void distinct_field(float timv) {
    uniform_velocity(0, 0, timv);
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix) {
        const float f = 0.02f * static_cast<float>(ix) + 0.005f * static_cast<float>(iy);
        m.VX(ix, iy) = 0.1f + f;
        m.VXBD(ix, iy) = 0.2f + f;
        m.VY(ix, iy) = 0.3f + f;
        m.VYBD(ix, iy) = 0.4f + f;
      }
  }
  const ParticleSlot& p(const Solute& s, int ip) const {
    return s.PART[static_cast<std::size_t>(ip)];
  }
};

// ---------------------------------------------------------------------------
// Velocity of an off-node particle. Each case names, after the corrections
// worked out by hand, the array entry each of the eight values comes from;
// the reference interpolates them in double and moves the particle by
// VXP * TIMV / XDEL, VYP * TIMV / YDEL (TIMV = 10 s, 100 ft cells: 0.1 per
// ft/s, so every particle stays in its cell).

using Field = Grid<float> Model::*;
struct At {
  Field a;
  int i, j;
};
struct VelocityCase {
  const char* name;
  float x, r;
  void (*setup)(Model&);
  At xn0, xf0, xn1, xf1, yn0, yf0, yn1, yf1;
};

constexpr Field VX = &Model::VX, XB = &Model::VXBD, VY = &Model::VY, YB = &Model::VYBD;
void none(Model&) {}

// Quadrant 4 of node (5,7) with no corrections: the example of x = 5.2,
// r = 7.4: x faces at column 5, y faces at row 7, V = (5,8), H = (6,7).
// clang-format off
#define Q4 {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}

const VelocityCase VELOCITIES[] = {
    {"Quadrant4", 5.2f, 7.4f, none, Q4},
    // x = 4.8: x faces at column 4, column neighbour 4.
    {"Quadrant3", 4.8f, 7.4f, none,
     {VX, 5, 7}, {XB, 4, 7}, {VX, 5, 8}, {XB, 4, 8}, {VY, 5, 7}, {YB, 5, 7}, {VY, 4, 7}, {YB, 4, 7}},
    // r = 6.6: y faces at row 6, row neighbour 6.
    {"Quadrant2", 5.2f, 6.6f, none,
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 6}, {XB, 5, 6}, {VY, 5, 7}, {YB, 5, 6}, {VY, 6, 7}, {YB, 6, 6}},
    {"Quadrant1", 4.8f, 6.6f, none,
     {VX, 5, 7}, {XB, 4, 7}, {VX, 5, 6}, {XB, 4, 6}, {VY, 5, 7}, {YB, 5, 6}, {VY, 4, 7}, {YB, 4, 6}},
    // On the lines through the node the particle belongs to quadrant 4.
    {"OnVerticalLine", 5.0f, 7.4f, none, Q4},
    {"OnHorizontalLine", 5.2f, 7.0f, none, Q4},
    // On its node: VX and VY of the node, whatever the neighbours are.
    {"OnNode", 5.0f, 7.0f, [](Model& m) { m.WELL(5, 7) = 0.5; m.THCK(6, 7) = 0; m.THCK(5, 8) = 0; }, Q4},
    // A source/sink node of its own: XN0 = XF0 and YN0 = YF0.
    {"OwnWell", 5.2f, 7.4f, [](Model& m) { m.WELL(5, 7) = 0.5; },
     {XB, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {YB, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    {"OwnLeakOfFloat009", 5.2f, 7.4f, [](Model& m) { m.LEAK(5, 7) = static_cast<double>(0.09f); },
     {XB, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {YB, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    {"OwnLeakBelowFloat009", 5.2f, 7.4f, [](Model& m) { m.LEAK(5, 7) = 0.0899999; }, Q4},
    // The opposite column neighbour (4,7) inactive: XN0 keeps its value.
    {"OwnWellOppositeColumnInactive", 5.2f, 7.4f, [](Model& m) { m.WELL(5, 7) = 0.5; m.THCK(4, 7) = 0; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {YB, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    // V = (5,8) inactive: XN0 = XF0 but no YN0; then XN1 = XN0 (already
    // XF0), XF1 = XF0, YF1 = YF0.
    {"OwnWellRowNeighbourInactive", 5.2f, 7.4f, [](Model& m) { m.WELL(5, 7) = 0.5; m.THCK(5, 8) = 0; },
     {XB, 5, 7}, {XB, 5, 7}, {XB, 5, 7}, {XB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 5, 7}},
    {"RowNeighbourWell", 5.2f, 7.4f, [](Model& m) { m.WELL(5, 8) = -0.5; },
     {VX, 5, 7}, {XB, 5, 7}, {XB, 5, 8}, {XB, 5, 8}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    {"ColumnNeighbourLeaky", 5.2f, 7.4f, [](Model& m) { m.LEAK(6, 7) = 0.2; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {VY, 5, 7}, {YB, 5, 7}, {YB, 6, 7}, {YB, 6, 7}},
    // D = (6,8) inactive: the row neighbour's well is not used; XF1 = XF0, YF1 = YF0.
    {"DiagonalInactive", 5.2f, 7.4f, [](Model& m) { m.WELL(5, 8) = -0.5; m.THCK(6, 8) = 0; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 5, 7}},
    {"RowNeighbourInactive", 5.2f, 7.4f, [](Model& m) { m.THCK(5, 8) = 0; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 7}, {XB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 5, 7}},
    {"RowAndColumnNeighboursInactive", 5.2f, 7.4f, [](Model& m) { m.THCK(5, 8) = 0; m.THCK(6, 7) = 0; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 7}, {XB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}},
    {"ColumnNeighbourInactive", 5.2f, 7.4f, [](Model& m) { m.THCK(6, 7) = 0; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}, {VY, 5, 7}, {YB, 5, 7}},
    // On a line through the node only the one on-line correction is made,
    // and only for a well or a leakance strictly above 0.09.
    {"OnVerticalLineOwnWell", 5.0f, 7.4f, [](Model& m) { m.WELL(5, 7) = 0.5; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {YB, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    {"OnVerticalLineOwnLeakOfFloat009", 5.0f, 7.4f,
     [](Model& m) { m.LEAK(5, 7) = static_cast<double>(0.09f); }, Q4},
    {"OnVerticalLineOwnLeakAbove", 5.0f, 7.4f, [](Model& m) { m.LEAK(5, 7) = 0.0900001; },
     {VX, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {YB, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
    {"OnVerticalLineRowNeighbourWell", 5.0f, 7.4f, [](Model& m) { m.WELL(5, 8) = -0.5; }, Q4},
    {"OnHorizontalLineOwnWell", 5.2f, 7.0f, [](Model& m) { m.WELL(5, 7) = 0.5; },
     {XB, 5, 7}, {XB, 5, 7}, {VX, 5, 8}, {XB, 5, 8}, {VY, 5, 7}, {YB, 5, 7}, {VY, 6, 7}, {YB, 6, 7}},
};
// clang-format on
#undef Q4

class MovptVelocity : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(MovptVelocity, InterpolatedFromTheRightEntries) {
  const VelocityCase& vc = GetParam();
  MoveRig r;
  Model& m = r.m;
  r.distinct_field(10);
  vc.setup(m);
  const int ip = place(r.c, vc.x, -vc.r, 1.0f);  // marked
  MOVPT(r.run, r.m.SUMTCH);

  const auto v = [&](At e) { return static_cast<double>((m.*e.a)(e.i, e.j)); };
  const double DX = double{vc.x} - std::floor(double{vc.x} + 0.5);
  const double DY = double{vc.r} - std::floor(double{vc.r} + 0.5);
  const double t = 2 * std::fabs(DX), u = std::fabs(DY), s = 2 * std::fabs(DY), w = std::fabs(DX);
  const double VXP =
      (1 - u) * ((1 - t) * v(vc.xn0) + t * v(vc.xf0)) + u * ((1 - t) * v(vc.xn1) + t * v(vc.xf1));
  const double VYP =
      (1 - w) * ((1 - s) * v(vc.yn0) + s * v(vc.yf0)) + w * ((1 - s) * v(vc.yn1) + s * v(vc.yf1));
  // The float interpolation takes 11 roundings of values below 1 (each
  // within 2^-24), scaled by 0.1; the new coordinate adds half an ulp of 8
  // (4.8e-7): below 6e-7 in all. A wrong entry moves the particle by at least
  // 0.005 * 0.04 (smallest weight) * 0.1 = 2e-5.
  const double tol = 1e-6;
  EXPECT_NEAR(r.p(r.c, ip).x, double{vc.x} + double{VXP} * 0.1, tol);
  // Still marked: it stayed in its cell.
  EXPECT_NEAR(-r.p(r.c, ip).r, double{vc.r} + double{VYP} * 0.1, tol);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovptVelocity, ::testing::ValuesIn(VELOCITIES),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Reflection at inactive cells, in a uniform field (so no correction changes
// a velocity), TIMV = 100 s: one cell per ft/s.

TEST(Movpt, ReflectionInTheCrossedFace) {
  struct Case {
    const char* name;
    float x, r, vx, vy;
    std::vector<std::pair<int, int>> inactive;
    double x1, r1;
  } cases[] = {
      // 5.3 + 0.4 = 5.7 in inactive column 6 of the same row: R = 0.7 - 0.5,
      // mirrored in the face at 5.5 back to 5.3.
      {"SameRow", 5.3f, 7.0f, 0.4f, 0, {{6, 7}}, 5.3, 7.0},
      // Moving left: R = 4.3 - 5 + 0.5 = -0.2, back to 4.7.
      {"SameRowLeftward", 4.7f, 7.0f, -0.4f, 0, {{4, 7}}, 4.7, 7.0},
      // (5.7, 4.7) lands in inactive (6,5) while (6,4) is active: x' is
      // kept and r' mirrored against row 4 to 4.3.
      {"RowReflectedColumnKept", 5.3f, 4.2f, 0.4f, 0.5f, {{6, 5}}, 5.7, 4.3},
      // (6,4) inactive too: x' is mirrored to 5.3; (5,5) is active, so r'
      // stays 4.7.
      {"ColumnReflectedRowKept", 5.3f, 4.2f, 0.4f, 0.5f, {{6, 5}, {6, 4}}, 5.3, 4.7},
      {"BothReflected", 5.3f, 4.2f, 0.4f, 0.5f, {{6, 5}, {6, 4}, {5, 5}}, 5.3, 4.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveRig r;
    r.uniform_velocity(c.vx, c.vy, 100);
    for (auto [ix, iy] : c.inactive) r.m.THCK(ix, iy) = 0;
    const int ip = place(r.c, c.x, c.r, 1.0f);
    MOVPT(r.run, r.m.SUMTCH);
    // A handful of roundings of coordinates below 8, each half an ulp
    // (4.8e-7), and the float starting values themselves: within 2e-6.
    EXPECT_NEAR(r.p(r.c, ip).x, c.x1, 2e-6);
    EXPECT_NEAR(r.p(r.c, ip).r, c.r1, 2e-6);
  }
}

// Marked from placement until the particle first enters another cell, and
// never again, even back in its first cell.
TEST(Movpt, MarkLastsUntilTheFirstCellChange) {
  MoveRig r;
  r.uniform_velocity(0.15f, 0, 100);
  const int ip = place(r.c, 5.25f, -7.0f, 1.0f);
  const struct {
    float vx;
    double x;
    bool marked;
  } moves[] = {
      {0.15f, 5.40, true}, {0.15f, 5.55, false}, {-0.15f, 5.40, false}, {-0.15f, 5.25, false}};
  for (const auto& mv : moves) {
    r.uniform_velocity(mv.vx, 0, 100);
    MOVPT(r.run, r.m.SUMTCH);
    EXPECT_NEAR(r.p(r.c, ip).x, mv.x, 2e-6);
    EXPECT_EQ(r.p(r.c, ip).r, mv.marked ? -7.0f : 7.0f) << "at x = " << mv.x;
  }
}

// A particle found in an inactive cell keeps position, concentration and
// mark, and is not counted.
TEST(Movpt, ParticleInAnInactiveCellIsLeftAlone) {
  MoveRig r;
  r.uniform_velocity(0.3f, 0.3f, 100);
  r.m.THCK(5, 7) = 0;
  r.m.CONC(5, 7) = 0;
  const int ip = place(r.c, 5.2f, -7.1f, 3.0f);
  MOVPT(r.run, r.m.SUMTCH);
  EXPECT_EQ(r.p(r.c, ip).x, 5.2f);
  EXPECT_EQ(r.p(r.c, ip).r, -7.1f);
  EXPECT_EQ(r.p(r.c, ip).c, 3.0f);
}

// ---------------------------------------------------------------------------
// Replacement particles in the former cell (5,7), CONC 42, for a particle at
// (5.25, 7.25) moving 0.5 to the right into (6,7). The replacement takes
// slot 1, the first listed slot; where none is due, slot 1 stays empty and
// listed.

struct ReplacementCase {
  const char* name;
  int nptpnd;
  void (*setup)(Model&);
  int code;
  bool marked;
  bool created;
  double dx, dr;  // offset of the replacement from node (5,7)
  int new_code;
};

void injection(Model& m) { m.WELL(5, 7) = -1; }
void leaky(Model& m, double wt) {
  m.LEAK(5, 7) = static_cast<double>(0.09f);  // leaky for the classification (>=)
  m.WT(5, 7) = wt;
  m.HK(5, 7) = 100;
}

const ReplacementCase REPLACEMENTS[] = {
    {"InjectionMarked", 4, injection, 4, true, true, 0.25, 0.25, 4},
    {"InjectionUnmarked", 4, injection, 4, false, false, 0, 0, 0},
    {"InjectionCodeOutsideTable", 4, injection, 0, true, true, 0, 0, 5},
    {"SixteenCodeSeven", 16, injection, 7, true, true, -0.125, 0.125, 7},
    {"NineCodeSix", 9, injection, 6, true, true, -1.0 / 3, 0, 6},
    {"PumpingUnmarked", 4, [](Model& m) { m.WELL(5, 7) = 1; }, 4, false, true, 0, 0, 5},
    {"LeakageInto", 4, [](Model& m) { leaky(m, 101); }, 3, true, true, 0.25, -0.25, 3},
    {"LeakageOut", 4, [](Model& m) { leaky(m, 99); }, 3, false, true, 0, 0, 5},
    {"LeakageBalanced", 4, [](Model& m) { leaky(m, 100); }, 3, true, false, 0, 0, 0},
    {"LeakBelowFloat009", 4,
     [](Model& m) {
       leaky(m, 101);
       m.LEAK(5, 7) = 0.0899999;
     },
     3, true, false, 0, 0, 0},
    {"NeitherSourceNorSink", 4, none, 4, true, false, 0, 0, 0},
};

class MovptReplacement : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(MovptReplacement, InTheFormerCell) {
  const ReplacementCase& rc = GetParam();
  MoveRig r(rc.nptpnd);
  Model& m = r.m;
  r.uniform_velocity(0.5f, 0, 100);
  rc.setup(m);
  m.CONC(5, 7) = 42;
  m.CSRC(5, 7) = 42;  // entering water changes nothing in the update
  const int ip = place(r.c, 5.25f, rc.marked ? -7.25f : 7.25f, 10.0f, rc.code);
  MOVPT(r.run, r.m.SUMTCH);

  EXPECT_EQ(r.p(r.c, ip).x, 5.75f);
  EXPECT_EQ(r.p(r.c, ip).r, 7.25f);  // unmarked once it changed cells
  EXPECT_EQ(m.NP, ip + 1);
  const ParticleSlot& q = r.p(r.c, 1);
  if (!rc.created) {
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(m.IFREE[1], 1);
    return;
  }
  EXPECT_EQ(m.IFREE[1], 0);
  // A node plus an offset of at most 3/8: one rounding, half an ulp of 8.
  EXPECT_NEAR(q.x, 5 + rc.dx, 5e-7);
  EXPECT_NEAR(q.r, -(7 + rc.dr), 5e-7);  // placed marked
  EXPECT_EQ(q.c, 42.0f);
  EXPECT_EQ(m.KPOS[1], rc.new_code);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovptReplacement, ::testing::ValuesIn(REPLACEMENTS),
                         [](const auto& test) { return std::string(test.param.name); });

// A discharge well in B = (6,7), CONC 7, NPOLD 2, with decay (THALF = 1000 s,
// TIMV = 100 s: E = 2^-0.1, Eh = 2^-0.05). In slot order:
//   251 leaves B: replacement on B's node in slot 1, CSUM(B) = 7 Eh, NPOLD 1;
//   252 (10) enters B and is absorbed: CSUM(B) += 10 E - 7, NPOLD 0, its
//       slot is listed in the first empty entry, IFREE(1);
//   253 (20) enters B and stays: CSUM(B) += 20 E;
//   254 leaves B: replacement in slot 252 (listed, below 254), CSUM(B) += 7 Eh,
//       NPOLD stays 0.
// B then holds three counted particles: CONC(B) = (14 Eh + 30 E - 7) / 3.
TEST(Movpt, DischargeWellAbsorbsAndReplaces) {
  MoveRig r;
  Model& m = r.m;
  r.uniform_velocity(0.5f, 0, 100);
  m.THALF = 1000;
  m.DECAY = std::log(2.0f) / m.THALF;
  m.WELL(6, 7) = 1;
  m.CONC(6, 7) = m.CUNR(6, 7) = 7;  // no reaction since the last update
  m.NPOLD(6, 7) = 2;
  const int a = place(r.c, 6.25f, 7.0f, 50.0f);
  const int b = place(r.c, 5.25f, 6.8f, 10.0f);
  const int c = place(r.c, 5.25f, 7.0f, 20.0f);
  const int d = place(r.c, 6.25f, 7.2f, 60.0f);
  MOVPT(r.run, r.m.SUMTCH);

  const double E = std::pow(2.0, -0.1), Eh = std::pow(2.0, -0.05);
  EXPECT_EQ(m.NP, 255);
  for (int slot : {1, b}) {
    SCOPED_TRACE("replacement in slot " + std::to_string(slot));
    EXPECT_EQ(r.p(r.c, slot).x, 6.0f);
    EXPECT_EQ(r.p(r.c, slot).r, -7.0f);
    EXPECT_EQ(m.KPOS[static_cast<std::size_t>(slot)], 5);
  }
  EXPECT_EQ(m.IFREE[1], 0);
  EXPECT_EQ(m.IFREE[3], 2);
  EXPECT_EQ(r.p(r.c, a).x, 6.75f);
  EXPECT_EQ(r.p(r.c, c).x, 5.75f);
  EXPECT_EQ(r.p(r.c, d).x, 6.75f);
  // Sums of a few products of values below 60 with float factors: each of
  // about 8 roundings within 2^-24 of 60, 3e-5 in all.
  EXPECT_NEAR(m.CONC(6, 7), (14 * Eh + 30 * E - 7) / 3, 3e-5);
  EXPECT_NEAR(m.CONC(7, 7), 55 * E, 3e-5);  // particles 251 and 254 decayed
  EXPECT_NEAR(r.p(r.c, a).c, 50 * E, 3e-5);
  // The particles of the well cell take its new concentration.
  EXPECT_EQ(r.p(r.c, c).c, m.CONC(6, 7));
  // NPOLD stopped at 0, so the outflow weight NPOLD/NPCELL is 0 and the
  // pumped water carries the start concentration: 100 s * 1 ft3/s * 7.
  EXPECT_NEAR(m.CMPOUT, 700, 1e-4);
  EXPECT_EQ(m.NPOLD(6, 7), 3);
  expect_consistent_store(m, r.c, "after the move");
}

// The free list after a replacement emptied its entry 1: a particle absorbed
// later in the same move is listed in that entry, the first that is 0, not
// in entry 2 after it. 251 leaves the discharge well B = (6,7) and its
// replacement takes slot 1 (IFREE(1) = 0); 252 enters B and is absorbed.
TEST(Movpt, RemovedSlotTakesTheFirstEmptyEntryAfterAReplacement) {
  MoveRig r;
  Model& m = r.m;
  r.uniform_velocity(0.5f, 0, 100);
  m.WELL(6, 7) = 1;
  m.CONC(6, 7) = m.CUNR(6, 7) = 7;
  m.NPOLD(6, 7) = 2;
  place(r.c, 6.25f, 7.0f, 50.0f);
  const int absorbed = place(r.c, 5.25f, 6.8f, 10.0f);
  MOVPT(r.run, r.m.SUMTCH);
  EXPECT_EQ(r.p(r.c, 1).x, 6.0f);  // the replacement
  EXPECT_EQ(r.p(r.c, absorbed).x, 0.0f);
  EXPECT_EQ(m.IFREE[1], absorbed);
  EXPECT_EQ(m.IFREE[2], 0);
  for (int k = 2; k <= RESERVED; ++k)
    EXPECT_EQ(m.IFREE[static_cast<std::size_t>(2 * k - 1)], k) << k;
  expect_consistent_store(m, r.c, "after the move");
}

// Absorption needs LEAK strictly above 0.09 with outflow, or a pumping well,
// and a positive NPOLD. One particle enters B = (6,7) with NPOLD 1.
TEST(Movpt, AbsorptionAtTheNewNode) {
  const struct {
    const char* name;
    void (*setup)(Model&);
    bool absorbed;
  } cases[] = {
      {"PumpingWell", [](Model& m) { m.WELL(6, 7) = 1; }, true},
      {"LeakageOut",
       [](Model& m) {
         m.LEAK(6, 7) = 0.1;
         m.WT(6, 7) = 99;
         m.HK(6, 7) = 100;
       },
       true},
      {"LeakOfFloat009",
       [](Model& m) {
         m.LEAK(6, 7) = static_cast<double>(0.09f);
         m.WT(6, 7) = 99;
         m.HK(6, 7) = 100;
       },
       false},
      {"LeakageInto",
       [](Model& m) {
         m.LEAK(6, 7) = 0.1;
         m.WT(6, 7) = 101;
         m.HK(6, 7) = 100;
       },
       false},
      {"InjectionWell", [](Model& m) { m.WELL(6, 7) = -1; }, false},
      {"PumpingWellNpoldZero",
       [](Model& m) {
         m.WELL(6, 7) = 1;
         m.NPOLD(6, 7) = 0;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MoveRig r;
    r.uniform_velocity(0.5f, 0, 100);
    r.m.NPOLD(6, 7) = 1;
    c.setup(r.m);
    const int ip = place(r.c, 5.25f, 7.0f, 10.0f);
    MOVPT(r.run, r.m.SUMTCH);
    EXPECT_EQ(r.p(r.c, ip).x == 0, c.absorbed);
    EXPECT_EQ(r.m.IFREE[2], c.absorbed ? ip : 0);  // the first entry that was 0
  }
}

// The reaction pass after the latest update took B = (6,7), a pumping well
// with NPOLD 1, from 7 to 2; the particles still carry the unreacted 7. One
// particle of 7 stays in B, one of 10 enters and is absorbed: it takes the
// unreacted 7 out of the sum, 7 + 10 - 7 = 10 on one particle. Taking the
// reacted 2 would leave 15, mass the well never saw. Each solute takes its
// own unreacted copy (at the start of a run its initial map), never the
// other's (99 here).
TEST(Movpt, AbsorbedParticleTakesItsSolutesUnreactedCellValue) {
  for (const bool oxygen : {false, true}) {
    SCOPED_TRACE(oxygen ? "oxygen" : "contaminant");
    MoveRig r;
    Model& m = r.m;
    r.uniform_velocity(0.5f, 0, 100);
    m.OXYGEN = oxygen;
    m.WELL(6, 7) = 1;
    Solute& s = oxygen ? r.o : r.c;
    Solute& other = oxygen ? r.c : r.o;
    s.NPOLD(6, 7) = 1;
    s.CUNR(6, 7) = 7;
    s.CONC(6, 7) = 2;
    other.CUNR(6, 7) = other.CONC(6, 7) = 99;
    const int stays = place(s, 5.6f, 7.0f, 7.0f);
    const int enters = place(s, 5.25f, 7.0f, 10.0f);
    if (oxygen)
      MOVPT1(r.run, r.m.SUMTCH);
    else
      MOVPT(r.run, r.m.SUMTCH);
    EXPECT_EQ(r.p(s, enters).x, 0.0f);
    EXPECT_EQ(r.p(s, stays).x, 6.1f);
    EXPECT_EQ(s.CONC(6, 7), 10.0f);
    // The update leaves its new values as the unreacted ones of the next move.
    EXPECT_EQ(s.CUNR(6, 7), 10.0f);
  }
}

// ---------------------------------------------------------------------------
// Slots. A particle in slot 300 leaves a sink cell B = (6,7), so it needs a
// replacement; NP = 302.

TEST(Movpt, ReplacementTakesOnlyAListedSlotBelowTheCurrentOne) {
  MoveRig r;
  Model& m = r.m;
  r.uniform_velocity(0.5f, 0, 100);
  m.WELL(6, 7) = 1;
  r.c.IFREE.fill(0);
  r.c.IFREE[1] = 400;
  r.c.IFREE[2] = 301;
  r.c.IFREE[3] = 299;
  r.c.NP = 300;
  place(r.c, 6.25f, 7.0f, 1.0f);
  r.c.NP = 302;
  MOVPT(r.run, r.m.SUMTCH);
  EXPECT_EQ(r.p(r.c, 299).x, 6.0f);
  EXPECT_EQ(r.c.IFREE[3], 0);
  EXPECT_EQ(r.c.IFREE[1], 400);
  EXPECT_EQ(r.c.IFREE[2], 301);
  EXPECT_EQ(m.NP, 302);
}

TEST(Movpt, WithoutAListedSlotBelowTheStoreGrows) {
  MoveRig r;
  Model& m = r.m;
  r.uniform_velocity(0.5f, 0, 100);
  m.WELL(6, 7) = 1;
  r.c.IFREE.fill(0);
  r.c.IFREE[1] = 400;
  r.c.IFREE[2] = 300;
  r.c.NP = 300;
  place(r.c, 6.25f, 7.0f, 1.0f);
  r.c.NP = 302;
  MOVPT(r.run, r.m.SUMTCH);
  // NPTM goes from NP = 302 to 303; a slot above L = 302 is not moved in
  // this move, so the replacement is still on the node.
  EXPECT_EQ(m.NP, 303);
  EXPECT_EQ(r.p(r.c, 303).x, 6.0f);
  EXPECT_EQ(r.p(r.c, 303).r, -7.0f);
  EXPECT_EQ(r.c.IFREE[1], 400);
  EXPECT_EQ(r.c.IFREE[2], 300);
}

// A store found full regenerates the solute and starts the move again on the
// new particles. Six cells, one particle each (slots 251-256), NPMAX = 257,
// no listed slot: the particle of the pumping-well cell (2,2) needs a
// replacement. The old set carries 5; the concentrations are changed after
// its generation, so the new set carries 10 IXS + IYS; the restarted move
// finds slots 1-250 listed.
TEST(Movpt, FullStoreRegeneratesAndRestarts) {
  for (bool contaminant_move : {true, false}) {
    SCOPED_TRACE(contaminant_move ? "MOVPT" : "MOVPT1");
    TransportRig r(5, 4, 1);
    Model& m = r.m;
    m.NPMAX = 257;
    size_particle_stores(m);
    m.NZCRIT = 1000;
    m.OXYGEN = true;
    for (int ix = 2; ix <= 4; ++ix)
      for (int iy = 2; iy <= 3; ++iy) m.CONC(ix, iy) = m.CONCO(ix, iy) = 5;  // the old set
    r.generate_initial();
    Solute s = contaminant_move ? contaminant(m) : oxygen(m);
    ASSERT_EQ(s.NP, 257);
    s.IFREE.fill(0);
    // The latest update left 10 IXS + IYS; a reaction pass then took half.
    for (int ixs = 2; ixs <= 4; ++ixs)
      for (int iys = 2; iys <= 3; ++iys) {
        s.CUNR(ixs, iys) = static_cast<float>(10 * ixs + iys);
        s.CONC(ixs, iys) = s.CUNR(ixs, iys) / 2;
      }
    m.WELL(2, 2) = 0.1;
    r.uniform_velocity(0.6f, 0, 100);
    if (contaminant_move)
      MOVPT(r.run, r.m.SUMTCH);
    else
      MOVPT1(r.run, r.m.SUMTCH);

    const std::string note = std::string("0") + std::string(5, ' ') + " ***   NOTE   ***" +
                             std::string(10, ' ') + "NPTM.EQ.NPMAX --- IMOV=   1" +
                             std::string(5, ' ') + "PT. NO.= 251" + std::string(5, ' ') +
                             (contaminant_move ? "CALL GENPT" : "CALL GENPT1(O2)");
    const auto lines = r.report_lines();
    const auto at = std::find(lines.begin(), lines.end(), note);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1);
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "");
    EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
    EXPECT_EQ(s.NP, 257);
    // The new particle of (2,2), slot 251, moved 0.6 into (3,2), and the
    // replacement took slot 1 on the node of (2,2).
    EXPECT_NEAR(s.PART[251].x, 2.6, 5e-7);
    EXPECT_EQ(s.PART[1].x, 2.0f);
    EXPECT_EQ(s.PART[1].r, -2.0f);
    EXPECT_EQ(s.PART[2].x, 0.0f);
    // Cell (3,2) counts only that particle, 22: the new set carries the
    // unreacted values, as the other solute's particles do, and the sums of
    // the abandoned pass (where the old particle of (2,2), 5, was counted
    // there) were cleared.
    EXPECT_EQ(s.CONC(3, 2), 22.0f);
    // The replacement at the well carries the reacted cell value, 22 / 2.
    EXPECT_EQ(s.CONC(2, 2), 11.0f);
    EXPECT_EQ(s.PART[1].c, 11.0f);
    expect_consistent_store(m, s, "after the restarted move");
  }
}

// ---------------------------------------------------------------------------
// The transport subgrid (3,3)-(7,7) with CONC = 10 IXS + IYS, decay with
// THALF = 1000 s over TIMV = 100 s (E = 2^-0.1), 0.5 cell per move.

struct EdgeCase {
  const char* name;
  void (*setup)(Model&);  // after the uniform field
  bool subgrid;
  float x, r, vx, vy;  // r signed: negative is marked
  enum { KEPT, REMOVED, REPLACED } fate;
  double rx, rr;  // replacement position (unsigned row)
  int former_ixs, former_iys;
};

const EdgeCase EDGES[] = {
    {"LeavesThroughTheRightEdge", none, true, 7.25f, -5.0f, 0.5f, 0, EdgeCase::REMOVED, 0, 0, 5, 3},
    // Subgrid column 1 with flow in through the left face (VXBD(2,5) > 0):
    // the replacement sits 0.25 left of node 3 as the particle sits left of
    // node 4, carrying CONC(1,3) E.
    {"InflowLeftEdge", none, true, 3.25f, -5.0f, 0.5f, 0, EdgeCase::REPLACED, 2.75, 5.0, 1, 3},
    {"InflowLeftEdgeUnmarked", none, true, 3.25f, 5.0f, 0.5f, 0, EdgeCase::KEPT, 0, 0, 1, 3},
    {"InflowRightEdge", none, true, 6.75f, -5.0f, -0.5f, 0, EdgeCase::REPLACED, 7.25, 5.0, 5, 3},
    {"InflowTopEdge", none, true, 5.0f, -3.25f, 0, 0.5f, EdgeCase::REPLACED, 5.0, 2.75, 3, 1},
    {"InflowBottomEdge", none, true, 5.0f, -6.75f, 0, -0.5f, EdgeCase::REPLACED, 5.0, 7.25, 3, 5},
    // Moving out of column 1 against the flow is no inflow.
    {"LeftEdgeOutflow", none, true, 2.75f, -5.0f, -0.5f, 0, EdgeCase::REMOVED, 0, 0, 1, 3},
    // The face that decides is the outer face of the edge cell, not the one
    // the particle crosses: outward there, no inflow.
    {"LeftOuterFaceOutward", [](Model& m) { m.VXBD(2, 5) = -0.5f; }, true, 3.25f, -5.0f, 0.5f, 0,
     EdgeCase::KEPT, 0, 0, 1, 3},
    {"RightOuterFaceOutward", [](Model& m) { m.VXBD(7, 5) = 0.5f; }, true, 6.75f, -5.0f, -0.5f, 0,
     EdgeCase::KEPT, 0, 0, 5, 3},
    {"TopOuterFaceOutward", [](Model& m) { m.VYBD(5, 2) = -0.5f; }, true, 5.0f, -3.25f, 0, 0.5f,
     EdgeCase::KEPT, 0, 0, 3, 1},
    {"BottomOuterFaceOutward", [](Model& m) { m.VYBD(5, 7) = 0.5f; }, true, 5.0f, -6.75f, 0, -0.5f,
     EdgeCase::KEPT, 0, 0, 3, 5},
    // Without a subgrid record the inflow rule is never applied: an active
    // cell in the last column NMX = 10 with flow in through its right face.
    {"NoSubgridRecord", none, false, 9.75f, -5.0f, -0.5f, 0, EdgeCase::KEPT, 0, 0, 10, 5},
};

class MovptSubgridEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(MovptSubgridEdge, LeavingAndInflow) {
  const EdgeCase& ec = GetParam();
  MoveRig r;
  Model& m = r.m;
  if (ec.subgrid) {
    r.subgrid(3, 3, 7, 7);
  } else {
    m.THCK(10, 5) = 10;
  }
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys) m.CONC(ixs, iys) = static_cast<float>(10 * ixs + iys);
  r.uniform_velocity(ec.vx, ec.vy, 100);
  ec.setup(m);
  m.THALF = 1000;
  m.DECAY = std::log(2.0f) / m.THALF;
  m.KPOS[1] = 13;  // an inflow replacement keeps the code its slot held
  const float c0 = m.CONC(ec.former_ixs, ec.former_iys);
  const int ip = place(r.c, ec.x, ec.r, 8.0f);
  MOVPT(r.run, r.m.SUMTCH);

  const double E = std::pow(2.0, -0.1);
  // Products of a value below 60 with the float E: three roundings, 1e-5.
  const double tol = 1e-5;
  const ParticleSlot& q = r.p(r.c, 1);
  switch (ec.fate) {
    case EdgeCase::REMOVED:
      EXPECT_EQ(r.p(r.c, ip).x, 0.0f);
      EXPECT_EQ(r.p(r.c, ip).c, 0.0f);
      EXPECT_EQ(m.IFREE[2], ip);  // the first empty entry of the list
      EXPECT_EQ(q.x, 0.0f);
      break;
    case EdgeCase::KEPT:
      EXPECT_NEAR(r.p(r.c, ip).c, 8 * E, tol);
      EXPECT_GT(r.p(r.c, ip).r, 0.0f);
      EXPECT_EQ(q.x, 0.0f);
      EXPECT_EQ(m.CONC(ec.former_ixs, ec.former_iys), c0);  // void, unchanged
      break;
    case EdgeCase::REPLACED:
      EXPECT_NEAR(r.p(r.c, ip).c, 8 * E, tol);
      EXPECT_NEAR(q.x, ec.rx, 5e-7);
      EXPECT_NEAR(q.r, -ec.rr, 5e-7);
      EXPECT_NEAR(q.c, double{c0} * E, tol);
      EXPECT_EQ(m.KPOS[1], 13);
      // Counted in the former cell, whose only particle it is.
      EXPECT_NEAR(m.CONC(ec.former_ixs, ec.former_iys), double{c0} * E, tol);
      break;
  }
  expect_consistent_store(m, r.c, ec.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovptSubgridEdge, ::testing::ValuesIn(EDGES),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// The decay caution, written at every contaminant move with TIMV > THALF > 0.

TEST(Movpt, DecayCautionAtEveryMoveWhenTimvExceedsTheHalfLife) {
  const std::vector<std::string> caution = {
      "0     *** CAUTION ***  DECAY HALF-LIFE IS LESS THAN TIMV;",
      std::string(23, ' ') + "ACCURACY MAY BE AFFECTED",
      std::string(23, ' ') + "(REDUCE TIMV BY DECREASING CELDIS)"};
  const struct {
    float thalf;
    bool oxygen_move;
    int expected;
  } cases[] = {{100, false, 2}, {150, false, 0}, {0, false, 0}, {100, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("THALF " + std::to_string(c.thalf) + (c.oxygen_move ? " MOVPT1" : " MOVPT"));
    MoveRig r;
    r.uniform_velocity(0.1f, 0, 150);
    r.m.THALF = c.thalf;
    r.m.DECAY = c.thalf > 0 ? std::log(2.0f) / c.thalf : 0.0f;
    for (int k = 0; k < 2; ++k) {
      if (c.oxygen_move)
        MOVPT1(r.run, r.m.SUMTCH);
      else
        MOVPT(r.run, r.m.SUMTCH);
    }
    const auto lines = r.report_lines();
    int found = 0;
    for (std::size_t k = 0; k + 2 < lines.size(); ++k)
      if (std::equal(caution.begin(), caution.end(),
                     lines.begin() + static_cast<std::ptrdiff_t>(k)))
        ++found;
    EXPECT_EQ(found, c.expected);
  }
}

// The decay factor of a move is the correctly rounded exp(-TIMV DECAY), here
// exp(-0.0330142863) = 0.967524767, not its neighbour 0.967524707 that a
// single-precision library function may give. A particle of 1 that stays in
// a cell without sources or dispersion carries exactly the factor.
TEST(Movpt, DecayFactorIsCorrectlyRounded) {
  MoveRig r;
  r.uniform_velocity(0, 0, 1);
  r.m.THALF = 21;
  r.m.DECAY = 0x1.0e73fap-5f;
  const int ip = place(r.c, 5.25f, 7.25f, 1.0f);
  MOVPT(r.run, r.m.SUMTCH);
  EXPECT_EQ(r.p(r.c, ip).c, 0x1.ef5f68p-1f);
}

// The closing line of each twin and the transport clock: each move ends at the
// clock it was given plus TIMV, so the update of either solute sees the time
// at the end of the move, and the oxygen move that follows the contaminant's
// from the same clock ends at the same time.
TEST(Movpt, ClockAndClosingLines) {
  for (bool oxygen_present : {false, true}) {
    SCOPED_TRACE(oxygen_present ? "with oxygen" : "without oxygen");
    TransportRig r(6, 5, 4);
    Model& m = r.m;
    m.NZCRIT = 1000;
    m.OXYGEN = oxygen_present;
    r.generate_initial();
    r.rep.str("");                       // drop the initial report
    r.uniform_velocity(0.001f, 0, 100);  // every cell keeps its particles
    m.TIM[1] = 300;                      // the step: three moves
    m.SUMTCH = 1000;
    MOVPT(r.run, 1000);
    EXPECT_EQ(m.SUMTCH, 1100.0f);
    // NP = 251 + 12 cells x 4 = 299. The status line shows TIM(1) = 300,
    // TIMV = 100 and SUMTCH = 1100 as G12.5: F8.2 or F8.1 and four blanks.
    const std::string status = "   TIM(N)   =   300.00    " + std::string(10, ' ') +
                               "TIMV     =   100.00    " + std::string(10, ' ') +
                               "SUMTCH =   1100.0    ";
    std::vector<std::string> expect = {"0  NP       = " + std::string(8, ' ') + " 299" +
                                           std::string(10, ' ') +
                                           "IMOV     = " + std::string(8, ' ') + "   1",
                                       status};
    EXPECT_EQ(r.report_lines(), expect);
    if (!oxygen_present) continue;
    MOVPT1(r.run, 1000);
    EXPECT_EQ(m.SUMTCH, 1100.0f);
    expect.push_back("0  NP1      = " + std::string(8, ' ') + " 299" + std::string(10, ' ') +
                     "IMOV(O2) = " + std::string(8, ' ') + "   1");
    expect.push_back(status);
    EXPECT_EQ(r.report_lines(), expect);
  }
}

// The clock of a move ends where the clock of a run without oxygen ends, in
// single precision, for clocks that are not multiples of TIMV: the older way,
// adding TIMV, giving it back and adding it again, must not have moved any
// printed time. Checked here over thousands of moves of an uneven TIMV, the
// contaminant and the oxygen move each from the same start.
TEST(Movpt, ClockOfBothSolutesMatchesOneSoluteOverManyMoves) {
  TransportRig r(6, 5, 4);
  Model& m = r.m;
  m.NZCRIT = 1000;
  m.OXYGEN = true;
  r.generate_initial();
  r.uniform_velocity(0, 0, 0.1f * 3.14159274f);
  m.TIM[1] = 1;
  float alone = 7.0f / 3.0f;  // a run without oxygen: one addition per move
  float give_back = alone;    // add TIMV, give it back, add it again
  m.SUMTCH = alone;
  for (m.IMOV = 1; m.IMOV <= 3000; ++m.IMOV) {
    const float clock = m.SUMTCH;
    MOVPT(r.run, clock);
    MOVPT1(r.run, clock);
    alone = alone + m.TIMV;
    volatile float back = give_back + m.TIMV;
    back = back - m.TIMV;
    give_back = back + m.TIMV;
    ASSERT_EQ(m.SUMTCH, alone) << "move " << m.IMOV;
    ASSERT_EQ(give_back, alone) << "move " << m.IMOV;
    r.rep.str("");
  }
}

// The oxygen twin moves without retardation and without decay; the
// contaminant, with RF = 2 and THALF = 200 s over TIMV = 100 s, moves half as
// far and loses the factor E = 2^-0.5.
TEST(Movpt, OxygenIsNeitherRetardedNorDecayed) {
  MoveRig r;
  Model& m = r.m;
  r.uniform_velocity(0.3f, 0.2f, 100);
  m.RF = 2;
  m.THALF = 200;
  m.DECAY = std::log(2.0f) / m.THALF;
  m.OXYGEN = true;
  const int ic = place(r.c, 5.1f, 7.1f, 4.0f);
  const int io = place(r.o, 5.1f, 7.1f, 4.0f);
  MOVPT(r.run, m.SUMTCH);
  MOVPT1(r.run, m.SUMTCH);
  // Coordinates below 8 after two roundings (4.8e-7 each); the decayed value
  // after three roundings of a value below 4.
  EXPECT_NEAR(r.p(r.c, ic).x, 5.1 + 0.3 / 2, 1e-6);
  EXPECT_NEAR(r.p(r.c, ic).r, 7.1 + 0.2 / 2, 1e-6);
  EXPECT_NEAR(r.p(r.c, ic).c, 4 * std::pow(2.0, -0.5), 2e-6);
  EXPECT_NEAR(r.p(r.o, io).x, 5.1 + 0.3, 1e-6);
  EXPECT_NEAR(r.p(r.o, io).r, 7.1 + 0.2, 1e-6);
  EXPECT_EQ(r.p(r.o, io).c, 4.0f);
}

// With the twins' differences neutralised (RF = 1, no decay, no entering
// water) the two solutes given the same data stay identical move by move.
TEST(Movpt, TwinsAgreeWhenTheirDifferencesVanish) {
  TransportRig r(9, 8, 9);
  Model& m = r.m;
  m.NZCRIT = 1000;
  m.OXYGEN = true;
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys)
      m.CONC(ixs, iys) = m.CONCO(ixs, iys) = static_cast<float>((3 * ixs + 5 * iys) % 7);
  m.WELL(5, 4) = 0.2;
  m.LEAK(3, 6) = 0.1;
  m.HK(3, 6) = 100;
  m.WT(3, 6) = 99;
  m.THCK(6, 6) = 0;
  r.generate_initial();
  // A field that turns and reverses, so particles cross cells, reflect at
  // (6,6) and the outer ring, and enter and leave the sink cells.
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix) {
      m.VX(ix, iy) = 0.05f * static_cast<float>((ix + 2 * iy) % 5) - 0.1f;
      m.VXBD(ix, iy) = 0.25f - 0.04f * static_cast<float>((ix + iy) % 4);
      m.VY(ix, iy) = 0.1f * static_cast<float>(iy % 3 - 1);
      m.VYBD(ix, iy) = 0.15f - 0.05f * static_cast<float>(ix % 3);
    }
  m.TIMV = 100;
  m.TIM[1] = 100;
  for (m.IMOV = 1; m.IMOV <= 4; ++m.IMOV) {
    const float clock = m.SUMTCH;
    MOVPT(r.run, clock);
    MOVPT1(r.run, clock);
    SCOPED_TRACE("move " + std::to_string(m.IMOV));
    ASSERT_EQ(m.NP, m.NP1);
    for (int ip = 1; ip <= m.NP; ++ip) {
      const ParticleSlot &a = m.PART[static_cast<std::size_t>(ip)],
                         &b = m.PARTO[static_cast<std::size_t>(ip)];
      ASSERT_TRUE(a.x == b.x && a.r == b.r && a.c == b.c) << "slot " << ip;
    }
    EXPECT_EQ(m.KPOS, m.KPOSO);
    EXPECT_EQ(m.IFREE, m.IFREEO);
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys) {
        ASSERT_EQ(m.CONC(ixs, iys), m.CONCO(ixs, iys)) << ixs << "," << iys;
        ASSERT_EQ(m.NPOLD(ixs, iys), m.NPOLDO(ixs, iys)) << ixs << "," << iys;
      }
    EXPECT_EQ(m.CMPRES, m.OMPRES);
    EXPECT_EQ(m.CMPOUT, m.OMPOUT);
    EXPECT_EQ(m.CMBOUT, m.OMBOUT);
  }
}

}  // namespace
}  // namespace tmx::test
