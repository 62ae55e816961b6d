// The concentration update: particle means and void cells with their report,
// the source, sink, dispersion and decay changes against hand computations,
// the change carried to the particles, the status line and the mass balance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "transport_rig.hpp"

namespace tmx::test {
namespace {

// A grid with the particle sums of the move set by hand (the update reads
// only CSUM, NPCELL and NPOLD of the move), TIMV = TIM(1) = 100 s, 100 ft
// cells 10 ft thick, porosity 0.25, empty stores; the time step TIM(1) is
// three moves.
struct UpdateRig : TransportRig {
  Solute c = contaminant(m);
  Solute o = oxygen(m);
  UpdateRig(int nx, int ny, int nptpnd = 4) : TransportRig(nx, ny, nptpnd) {
    m.NZCRIT = 1000;
    m.TIMV = 100;
    m.TIM[1] = 300;
    m.IMOV = 1;
    m.SUMTCH = 1100;
    empty_store(c);
    empty_store(o);
  }
  // Cell (ixs, iys) of solute s: concentration before the move, and the
  // particles the move counted there (n of them, concentrations summing to sum).
  static void cell(Solute& s, int ixs, int iys, float c0, int n, float sum) {
    s.CONC(ixs, iys) = c0;
    s.NPCELL(ixs, iys) = n;
    s.CSUM(ixs, iys) = sum;
  }
};

const std::string STATUS = "   TIM(N)   =   300.00    " + std::string(10, ' ') +
                           "TIMV     =   100.00    " + std::string(10, ' ') +
                           "SUMTCH =   1100.0    ";

// ---------------------------------------------------------------------------
// Void cells. Six active cells (2..4, 2..3) of a 5 by 4 grid, all at 9
// before the move; the move counted 2 particles (sum 6) in (2,2), 1 (sum 5)
// in (3,2) and 3 (sum 12) in (4,3). Void: (4,2), (2,3), (3,3), and (3,2)
// where a case empties it.

struct VoidCase {
  const char* name;
  bool oxygen;
  void (*setup)(Model&, Solute&);
  int nz;  // the count the line shows (0: no line)
  bool regenerate;
};

void empty32(Model&, Solute& s) { UpdateRig::cell(s, 3, 2, 9, 0, 0); }
const VoidCase VOIDS[] = {
    {"ThreeVoidCellsAtNzcrit", false, [](Model&, Solute&) {}, 3, false},
    {"FourVoidCells", false, empty32, 4, true},
    {"FourVoidCellsOxygen", true, empty32, 4, true},
    {"VoidWellCellNotCounted", false,
     [](Model& m, Solute& s) {
       empty32(m, s);
       m.WELL(3, 2) = 0.1;
     },
     3, false},
    {"VoidLeakyCellNotCounted", false,
     [](Model& m, Solute& s) {
       empty32(m, s);
       m.LEAK(3, 2) = 0.0900001;
     },
     3, false},
    {"VoidLeakOfFloat009Counted", false,
     [](Model& m, Solute& s) {
       empty32(m, s);
       m.LEAK(3, 2) = static_cast<double>(0.09f);
     },
     4, true},
    {"NoVoidCell", false,
     [](Model&, Solute& s) {
       UpdateRig::cell(s, 4, 2, 9, 1, 9);
       UpdateRig::cell(s, 2, 3, 9, 1, 9);
       UpdateRig::cell(s, 3, 3, 9, 1, 9);
     },
     0, false},
};

class CncupdVoid : public ::testing::TestWithParam<VoidCase> {};

TEST_P(CncupdVoid, CountLineMapAndRegeneration) {
  const VoidCase& vc = GetParam();
  UpdateRig r(5, 4);
  Model& m = r.m;
  m.NZCRIT = 3;
  Solute& s = vc.oxygen ? r.o : r.c;
  for (int ix = 2; ix <= 4; ++ix)
    for (int iy = 2; iy <= 3; ++iy) UpdateRig::cell(s, ix, iy, 9, 0, 0);
  UpdateRig::cell(s, 2, 2, 9, 2, 6);
  UpdateRig::cell(s, 3, 2, 9, 1, 5);
  UpdateRig::cell(s, 4, 3, 9, 3, 12);
  vc.setup(m, s);
  const int n32 = s.NPCELL(3, 2);
  if (vc.oxygen)
    CNCUP1(r.run);
  else
    CNCUPD(r.run);

  // Means of the counted particles; void cells keep their start value.
  EXPECT_EQ(s.CONC(2, 2), 3.0f);
  EXPECT_EQ(s.CONC(4, 3), 4.0f);
  EXPECT_EQ(s.CONC(3, 3), 9.0f);
  EXPECT_EQ(s.CONC(3, 2), n32 ? 5.0f : 9.0f);

  std::vector<std::string> expect;
  if (vc.nz > 0) {
    expect.push_back(std::string("0     NUMBER OF CELLS") + (vc.oxygen ? "(O2)" : "") +
                     " WITH ZERO PARTICLES  =     " + std::to_string(vc.nz) + "     IMOV  =     1");
    expect.push_back("");
  }
  if (vc.regenerate) {
    expect.push_back(std::string("0     ***   NZCRIT EXCEEDED  ---  CALL GENPT") +
                     (vc.oxygen ? "1" : "") + "   ***");
    expect.push_back("");
    expect.push_back(vc.oxygen ? "0  NPCELO" : "0  NPCELL");
    expect.push_back("");
    // NPCELL(1..5, IYS) as the move left them, I3 each after 4 blanks.
    expect.push_back("       0  0  0  0  0");
    expect.push_back("       0  2  0  0  0");
    expect.push_back("       0  0  0  3  0");
    expect.push_back("       0  0  0  0  0");
  }
  expect.push_back(STATUS);
  EXPECT_EQ(r.report_lines(), expect);

  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
  // A regeneration fills the six cells afresh from the new concentrations;
  // otherwise the (empty) store is left as it was.
  EXPECT_EQ(s.NP, vc.regenerate ? 251 + 6 * 4 : 251);
  if (vc.regenerate) {
    for (int ip = 251; ip < s.NP; ++ip) {
      const ParticleSlot& p = s.PART[static_cast<std::size_t>(ip)];
      EXPECT_EQ(p.c, s.CONC(static_cast<int>(p.x + 0.5f), static_cast<int>(-p.r + 0.5f))) << ip;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CncupdVoid, ::testing::ValuesIn(VOIDS),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Cncupd, StatusLineAtEveryMove) {
  UpdateRig r(4, 3);
  for (int ix = 2; ix <= 3; ++ix) UpdateRig::cell(r.c, ix, 2, 2, 1, 2);
  CNCUPD(r.run);
  for (int ix = 2; ix <= 3; ++ix) UpdateRig::cell(r.c, ix, 2, 2, 1, 2);
  CNCUPD(r.run);
  EXPECT_EQ(r.report_lines(), (std::vector<std::string>{STATUS, STATUS}));
  EXPECT_EQ(r.c.CONC(2, 2), 2.0f);
}

// ---------------------------------------------------------------------------
// The change carried to the particles. Cell (3,2) starts at 10 and its two
// particles (20 and 0) average 10, so CT = 10. Recharge qR with source
// concentration cs changes it by qR (10 - cs) * TIMV / (RF THCK POROS) =
// qR (10 - cs) * 40.

struct ParticleChangeCase {
  const char* name;
  float c0, sum;  // start value and the sum of the two counted particles
  double rech;
  float csrc;
  void (*setup)(Model&);
  double conc;     // new cell concentration
  double p20, p0;  // the particles that carried 20 and 0
};

const ParticleChangeCase CHANGES[] = {
    // -4: proportional, 1 + (-4/10) = 0.6.
    {"ProportionalReduction", 10, 20, -0.01, 0, [](Model&) {}, 6, 12, 0},
    // -12 leaves -2, not positive: the change is added.
    {"ReductionBeyondTheCell", 10, 20, -0.03, 0, [](Model&) {}, -2, 8, -12},
    // +8 is added.
    {"Gain", 10, 20, -0.01, 30, [](Model&) {}, 18, 28, 8},
    // In a well cell, or one with LEAK strictly above 0.09, every particle
    // takes the new cell concentration.
    {"WellCell", 10, 20, -0.01, 0, [](Model& m) { m.WELL(3, 2) = 0.5; }, 6, 6, 6},
    {"LeakyCell", 10, 20, -0.01, 0, [](Model& m) { m.LEAK(3, 2) = 0.0900001; }, 6, 6, 6},
    // Particles counted at 0 against a start of 10: CT = 5, change
    // -0.01 * 5 * 40 = -2 on a mean of 0, not positive: added.
    {"FromAZeroMean", 10, 0, -0.01, 0, [](Model&) {}, -2, 18, -2},
    {"LeakOfFloat009Cell", 10, 20, -0.01, 0,
     [](Model& m) { m.LEAK(3, 2) = static_cast<double>(0.09f); }, 6, 12, 0},
};

class CncupdParticles : public ::testing::TestWithParam<ParticleChangeCase> {};

TEST_P(CncupdParticles, TakeTheCellChange) {
  const ParticleChangeCase& pc = GetParam();
  UpdateRig r(5, 4);
  Model& m = r.m;
  UpdateRig::cell(r.c, 3, 2, pc.c0, 2, pc.sum);
  m.RECH(3, 2) = pc.rech;
  m.CSRC(3, 2) = pc.csrc;
  pc.setup(m);
  const int a = place(r.c, 3.1f, 2.1f, 20);
  const int b = place(r.c, 2.9f, -1.9f, 0);
  const int other = place(r.c, 2.0f, 2.0f, 7);  // cell (2,2): no change there
  CNCUPD(r.run);
  // qR = -0.01 is a float near 1e-8 relative from its double; a dozen
  // roundings of values below 30, each within 2^-24: under 2e-5.
  const double tol = 2e-5;
  EXPECT_NEAR(r.c.CONC(3, 2), pc.conc, tol);
  EXPECT_NEAR(r.c.PART[static_cast<std::size_t>(a)].c, pc.p20, tol);
  EXPECT_NEAR(r.c.PART[static_cast<std::size_t>(b)].c, pc.p0, tol);
  EXPECT_EQ(r.c.PART[static_cast<std::size_t>(other)].c, 7.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CncupdParticles, ::testing::ValuesIn(CHANGES),
                         [](const auto& test) { return std::string(test.param.name); });

// An injection well (-5 ft3/s, CSRC 100) into cell (3,2) at 0, RF = 2,
// THALF = 1000 s: f = 2^-0.05 and the cell rises by
// 100 f |qW| TIMV / (RF THCK POROS) = 100 f * 5e-4 * 100 / 5 = f.
// The decayed part of the source water, (100 - 100 f) qW TIMV AREA, is
// first-order decay; the injected mass is CSRC TIMV WELL.
TEST(Cncupd, InjectionWellRaisesTheCell) {
  UpdateRig r(5, 4);
  Model& m = r.m;
  m.RF = 2;
  m.THALF = 1000;
  m.DECAY = std::log(2.0f) / m.THALF;
  m.WELL(3, 2) = -5;
  m.CSRC(3, 2) = 100;
  UpdateRig::cell(r.c, 3, 2, 0, 2, 0);
  const int ip = place(r.c, 3.2f, 2.2f, 0);
  CNCUPD(r.run);
  const double f = std::pow(2.0, -0.05);
  // f as a float exp (1 ulp) times a few float products: 1e-6 relative.
  EXPECT_NEAR(m.CONC(3, 2), f, 1e-6);
  EXPECT_EQ(r.c.PART[static_cast<std::size_t>(ip)].c, m.CONC(3, 2));
  // 100 f in float is within 1e-5 of its value, so 100 - 100 f (3.4) is within
  // 3e-6 relative; the product with 5e4 adds three roundings: 0.02 in all.
  EXPECT_NEAR(m.CMRAD, -5e4 * (1 - f), 0.02);
  EXPECT_NEAR(m.CMPIN, 100 * 100 * -5.0, 1e-3);
}

// ---------------------------------------------------------------------------
// Dispersion of one cell, c = 5, from the neighbourhood (CT at column i,
// row j; every cell is void so CT = C0)
//
//          i-1  i  i+1
//   j-1     1   2   4
//   j       3   5   8
//   j+1     6   9  13
//
// with D1(i,j) = 0.1, D1(i-1,j) = 0.2, D2(i,j) = 0.3, D2(i,j-1) = 0.4,
// D3(i,j) = 0.05, D3(i-1,j) = 0.06, D4(i,j) = 0.07, D4(i,j-1) = 0.08:
//   t1 = (8 - 5) 0.1 = 0.3        t2 = (3 - 5) 0.2 = -0.4
//   t3 = (9 - 5) 0.3 = 1.2        t4 = (2 - 5) 0.4 = -1.2
//   t5 = (13 - 4 + 9 - 2) 0.05 = 0.8
//   t6 = (6 - 1 + 9 - 2) 0.06 = 0.72
//   t7 = (13 - 6 + 8 - 3) 0.07 = 0.84
//   t8 = (4 - 1 + 8 - 3) 0.08 = 0.64
// and the change is (t1 + t2 + t3 + t4 + t5 - t6 + t7 - t8) * TIMV / (RF THCK),
// g = 10. On the subgrid's edges only the terms inside it count.

struct DispersionCase {
  const char* name;
  bool subgrid;
  int ixs, iys;  // the cell, in subgrid (3,3)-(7,7) or, without, on the whole grid
  float beta;
  double sum;  // of the terms that count
};

const DispersionCase DISPERSIONS[] = {
    {"NoSubgridRecord", false, 5, 5, 1, 0.3 - 0.4 + 1.2 - 1.2 + 0.8 - 0.72 + 0.84 - 0.64},
    {"Interior", true, 3, 3, 1, 0.3 - 0.4 + 1.2 - 1.2 + 0.8 - 0.72 + 0.84 - 0.64},
    {"FirstColumn", true, 1, 3, 1, 0.3 + 1.2 - 1.2 + 0.8},   // no t2, t6, t7, t8
    {"LastColumn", true, 5, 3, 1, -0.4 + 1.2 - 1.2 - 0.72},  // no t1, t5, t7, t8
    {"FirstRow", true, 3, 1, 1, 0.3 - 0.4 + 1.2 + 0.84},     // no t4, t5, t6, t8
    {"LastRow", true, 3, 5, 1, 0.3 - 0.4 - 1.2 - 0.64},      // no t3, t5, t6, t7
    {"BetaZero", true, 3, 3, 0, 0},
};

class CncupdDispersion : public ::testing::TestWithParam<DispersionCase> {};

TEST_P(CncupdDispersion, TermsOfTheCell) {
  const DispersionCase& dc = GetParam();
  UpdateRig r(10, 10);
  Model& m = r.m;
  if (dc.subgrid) r.subgrid(3, 3, 7, 7);
  m.BETA = dc.beta;
  const int i = dc.ixs, j = dc.iys;
  const auto inside = [&](int a, int b) { return a >= 1 && a <= m.NMX && b >= 1 && b <= m.NMY; };
  const float ct[3][3] = {{1, 2, 4}, {3, 5, 8}, {6, 9, 13}};  // [row offset + 1][column offset + 1]
  for (int dj = -1; dj <= 1; ++dj)
    for (int di = -1; di <= 1; ++di)
      if (inside(i + di, j + dj)) m.CONC(i + di, j + dj) = ct[dj + 1][di + 1];
  const struct {
    int di, dj, k;
    float d;
  } coef[] = {{0, 0, 1, 0.1f},  {-1, 0, 1, 0.2f},  {0, 0, 2, 0.3f},  {0, -1, 2, 0.4f},
              {0, 0, 3, 0.05f}, {-1, 0, 3, 0.06f}, {0, 0, 4, 0.07f}, {0, -1, 4, 0.08f}};
  for (const auto& e : coef)
    if (inside(i + e.di, j + e.dj)) m.DCOEF(i + e.di, j + e.dj, e.k) = e.d;
  CNCUPD(r.run);

  // Each term is an exact integer difference times a float coefficient (one
  // rounding, 2^-24 of 1.2); nine further roundings of sums below 3, then g
  // = 10 and the sum with 5: below 1e-5 in all. A missing term moves the
  // result by at least 0.3 * 10.
  EXPECT_NEAR(m.CONC(i, j), 5 + dc.sum * 10, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CncupdDispersion, ::testing::ValuesIn(DISPERSIONS),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// The concentration of the total flux in a cell with entering water. Cell
// (3,2) starts at 4 and its particles average 9 (CT = 6.5); an injection well
// of -1 ft3/s (qW = -1e-4 ft/s) brings CSRC = OSRC = 2. The change is
// qW (cT - cW) TIMV / (RF THCK POROS), RF = 2 for the contaminant, none for
// oxygen; cT is the geometric mean 6 where the rule applies.

struct FluxCase {
  const char* name;
  bool oxygen;
  float thalf, c0;
  double cT, cW, gp;
};

const double F1000 = std::pow(2.0, -0.05);  // 2^(-0.5 * 100 / 1000)
const double F1001 = std::pow(2.0, -0.05 * 1000 / 1001);
const FluxCase FLUXES[] = {
    {"ContaminantWithoutDecay", false, 0, 4, 6.5, 2, 20},
    // THALF = 10 TIMV: the strong-decay rule holds at its limit.
    {"ContaminantStrongDecay", false, 1000, 4, 6, 2 * F1000, 20},
    {"ContaminantWeakerDecay", false, 1001, 4, 6.5, 2 * F1001, 20},
    {"OxygenAlways", true, 0, 4, 6, 2, 40},
    {"OxygenFromZero", true, 0, 0, 4.5, 2, 40},
};

class CncupdFlux : public ::testing::TestWithParam<FluxCase> {};

TEST_P(CncupdFlux, GeometricMeanWhereWaterEnters) {
  const FluxCase& fc = GetParam();
  UpdateRig r(5, 4);
  Model& m = r.m;
  m.RF = 2;
  m.THALF = fc.thalf;
  m.DECAY = fc.thalf > 0 ? std::log(2.0f) / fc.thalf : 0.0f;
  m.WELL(3, 2) = -1;
  m.CSRC(3, 2) = m.OSRC(3, 2) = 2;
  Solute& s = fc.oxygen ? r.o : r.c;
  UpdateRig::cell(s, 3, 2, fc.c0, 2, 18);
  if (fc.oxygen)
    CNCUP1(r.run);
  else
    CNCUPD(r.run);
  // The mean 9 is exact; the change (below 0.02) carries a few roundings of
  // 1e-9 each, and the sum near 9 half an ulp, 4.8e-7: within 1e-6. Between
  // the arithmetic and the geometric mean lie 1e-3.
  EXPECT_NEAR(s.CONC(3, 2), 9 + -1e-4 * (fc.cT - fc.cW) * fc.gp, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, CncupdFlux, ::testing::ValuesIn(FLUXES),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// The dissolved-mass balance of one update, by hand. Three cells in a row,
// (2,2) A, (3,2) B, (4,2) C, 10 ft thick, porosity 0.25, 100 ft cells,
// TIMV = 100 s, DK RHOB = 0.5 so RF = 1 + 0.5/0.25 = 3, no decay:
//   A: C0 10, particles average 10, NPOLD 4 = NPCELL; injection -0.2 ft3/s
//      of CSRC 50;
//   B: C0 20, particles average 16, NPOLD 8, NPCELL 4 (outflow weight
//      w = 2, Ce = 20 (1 - 2) + 2 * 16 = 12); pumping 0.1 ft3/s, discharge
//      2e-6 ft/s, leakage out (HK - WT) LEAK = 2 * 1e-7;
//   C: C0 30, particles average 30; recharge -1e-6 ft/s of CSRC 20, leakage
//      in 1 * 1e-7 of the same CSRC.
// Each accumulator starts away from zero, so adding and recomputing differ.
TEST(Cncupd, MassBalanceOfOneUpdate) {
  UpdateRig r(5, 3);
  Model& m = r.m;
  m.DK = 0.5f;
  m.RHOB = 1;
  m.RF = 3;
  UpdateRig::cell(r.c, 2, 2, 10, 4, 40);
  UpdateRig::cell(r.c, 3, 2, 20, 4, 64);
  UpdateRig::cell(r.c, 4, 2, 30, 4, 120);
  m.NPOLD(2, 2) = 4;
  m.NPOLD(3, 2) = 8;
  m.NPOLD(4, 2) = 4;
  m.WELL(2, 2) = -0.2;
  m.CSRC(2, 2) = 50;
  m.WELL(3, 2) = 0.1;
  m.RECH(3, 2) = 2e-6;
  m.LEAK(3, 2) = 1e-7;
  m.HK(3, 2) = 100;
  m.WT(3, 2) = 98;
  m.RECH(4, 2) = -1e-6;
  m.LEAK(4, 2) = 1e-7;
  m.HK(4, 2) = 100;
  m.WT(4, 2) = 101;
  m.CSRC(4, 2) = 20;
  m.CMINIT = 1400000;
  m.CMSRB0 = 2800000;
  m.CMPRES = 999, m.CMSORB = 999, m.CMCHG = 999, m.CMSTOR = 999;
  m.CMPIN = -5, m.CMPOUT = 7, m.CMBIN = 1, m.CMBOUT = -1, m.CMRAD = -3;
  CNCUPD(r.run);

  // New concentrations: CT plus the source change (c qS - sum q cstream) gp,
  // gp = TIMV / (RF THCK POROS) = 100 / 7.5.
  const double gp = 100.0 / 7.5;
  const double qWA = -0.2 / 1e4;
  const double cnA = 10 + (10 * qWA - qWA * 50) * gp;
  const double cnB = 16;  // every stream leaves: the terms cancel
  const double cnC = 30 + (30 * (-1e-6 - 1e-7) - (-1e-6) * 20 - (-1e-7) * 20) * gp;
  // Float concentrations within 4e-6; four single-precision sums of values
  // up to 2.8e6 (half an ulp 0.125): CMPRES and CMSORB within 0.5 + 0.2.
  EXPECT_NEAR(m.CONC(2, 2), cnA, 4e-6);
  EXPECT_NEAR(m.CONC(3, 2), cnB, 4e-6);
  EXPECT_NEAR(m.CONC(4, 2), cnC, 4e-6);
  const double sumCn = cnA + cnB + cnC;
  EXPECT_NEAR(m.CMPRES, 10 * 0.25 * 1e4 * sumCn, 1);
  EXPECT_NEAR(m.CMSORB, 0.5 * 1e4 * 10 * sumCn, 1);
  EXPECT_NEAR(m.CMCHG, 10 * 0.25 * 1e4 * sumCn - 1400000, 1);
  EXPECT_NEAR(m.CMSTOR, 10 * 0.25 * 1e4 * sumCn - 1400000 + 0.5 * 1e4 * 10 * sumCn - 2800000, 2);
  // Fluxes of about 1000 in single precision: within 1e-3.
  const double pin = -5 + 50 * 100 * -0.2 + 20 * -1e-6 * 100 * 1e4;  // injection, recharge
  const double pout =
      7 + 100 * 0.1 * 12 + 0.5 * (20 + 16) * 2e-6 * 100 * 1e4;  // pumping, discharge
  const double bin = 1 + 20 * 100 * 1e4 * 1e-7;                 // leakage in at CSRC
  const double bout = -1 + 12 * 100 * 1e4 * -2e-7;              // leakage out at Ce
  EXPECT_NEAR(m.CMPIN, pin, 1e-3);
  EXPECT_NEAR(m.CMPOUT, pout, 1e-3);
  EXPECT_NEAR(m.CMBIN, bin, 1e-5);
  EXPECT_NEAR(m.CMBOUT, bout, 1e-5);
  EXPECT_NEAR(m.CMNET, bin + bout - pin - pout, 2e-3);
  EXPECT_EQ(m.CMRAD, -3.0f);  // no decay
  for (int ix = 2; ix <= 4; ++ix) {
    EXPECT_EQ(m.NPOLD(ix, 2), 4) << ix;
    EXPECT_EQ(m.NPCELL(ix, 2), 0) << ix;
    EXPECT_EQ(m.CSUM(ix, 2), 0.0f) << ix;
  }
}

// Anaerobic and reaeration decay change the cell by C (exp(-DECT tau) - 1),
// tau = TIMV / 2 days; the accumulators book each coefficient separately and
// first-order decay over the move from the start concentration. One cell
// starting at 12 whose particles average 10, TIMV = 864 s (tau = 0.005 d),
// DEC1 = 0.5, DEC2 = 0.25, THALF = 1000 s, RF = 2.
TEST(Cncupd, DecayOfTheMove) {
  for (bool oxygen_update : {false, true}) {
    SCOPED_TRACE(oxygen_update ? "CNCUP1" : "CNCUPD");
    UpdateRig r(3, 3);
    Model& m = r.m;
    m.TIMV = 864;
    m.TIM[1] = 864;
    m.DEC1 = 0.5f;
    m.DEC2 = 0.25f;
    m.DECT = 0.75f;
    m.THALF = 1000;
    m.DECAY = std::log(2.0f) / m.THALF;
    m.RF = 2;
    Solute& s = oxygen_update ? r.o : r.c;
    UpdateRig::cell(s, 2, 2, 12, 2, 20);
    const int ip = place(s, 2.1f, 2.1f, 10);
    if (oxygen_update)
      CNCUP1(r.run);
    else
      CNCUPD(r.run);

    // Float exponentials of small arguments and a few products: relative 1e-6.
    const double w = 10 * 1e4 * 0.25 * 2;  // THCK AREA POROS RF
    if (oxygen_update) {
      EXPECT_EQ(s.CONC(2, 2), 10.0f);
      EXPECT_EQ(m.CMRAD, 0.0f);
      EXPECT_EQ(m.CMANA, 0.0f);
      EXPECT_EQ(m.CMREA, 0.0f);
      continue;
    }
    EXPECT_NEAR(s.CONC(2, 2), 10 * std::exp(-0.75 * 0.005), 1e-5);
    EXPECT_NEAR(s.PART[static_cast<std::size_t>(ip)].c, 10 * std::exp(-0.75 * 0.005), 1e-5);
    EXPECT_NEAR(m.CMANA, w * 10 * (std::exp(-0.5 * 0.005) - 1), 1e-6 * w);
    EXPECT_NEAR(m.CMREA, w * 10 * (std::exp(-0.25 * 0.005) - 1), 1e-6 * w);
    EXPECT_NEAR(m.CMRAD, -w * 12 * (1 - std::pow(2.0, -0.864)), 1e-6 * w * 12);
  }
}

// Mass across the edges of the subgrid (3,3)-(5,5) of a 7 by 7 grid with
// XDEL = 100, YDEL = 50, every link 0.001 ft/s and every head 100 except
// one outside each edge:
//   left of (3,4) at 101:   q = 0.001 * 1,     C0 10, in;
//   right of (5,3) at 98:   q = 0.001 * -2,    C0 20, out;
//   above (4,3) at 103:     q = 0.001 * 3,     C0 30, in;
//   below (3,5) at 99.75:   q = 0.001 * -0.25, C0 40, out;
// m = C0 e TIMV width q with the row width YDEL for the left and right
// edges, XDEL for the top and bottom, e = exp(-DECAY TIMV) for the
// contaminant (THALF = 1000 s: 2^-0.1) and 1 for oxygen.
TEST(Cncupd, MassAcrossTheSubgridEdges) {
  for (bool oxygen_update : {false, true}) {
    SCOPED_TRACE(oxygen_update ? "CNCUP1" : "CNCUPD");
    UpdateRig r(7, 7);
    Model& m = r.m;
    m.XDEL = 100;
    m.YDEL = 50;
    m.AREA = 5000;
    m.RAREA = 1 / 5000.0;
    r.subgrid(3, 3, 5, 5);
    m.THALF = 1000;
    m.DECAY = std::log(2.0f) / m.THALF;
    for (int iy = 1; iy <= 7; ++iy)
      for (int ix = 1; ix <= 7; ++ix) {
        m.HK(ix, iy) = 100;
        m.TMRX(ix, iy, 1) = m.TMRX(ix, iy, 2) = 0.001;
      }
    m.HK(2, 4) = 101;
    m.HK(6, 3) = 98;
    m.HK(4, 2) = 103;
    m.HK(3, 6) = 99.75;
    Solute& s = oxygen_update ? r.o : r.c;
    for (int ixs = 1; ixs <= 3; ++ixs)
      for (int iys = 1; iys <= 3; ++iys) s.CONC(ixs, iys) = 1;
    // The edge mass uses C0, not the new particle means 99.
    UpdateRig::cell(s, 1, 2, 10, 1, 99);
    UpdateRig::cell(s, 3, 1, 20, 1, 99);
    UpdateRig::cell(s, 2, 1, 30, 1, 99);
    UpdateRig::cell(s, 1, 3, 40, 1, 99);
    if (oxygen_update)
      CNCUP1(r.run);
    else
      CNCUPD(r.run);
    const double e = oxygen_update ? 1 : std::pow(2.0, -0.1);
    // Products of five values in float and double, about 1e-6 relative.
    EXPECT_NEAR(s.MBIN, e * (10 * 100 * 50 * 0.001 + 30 * 100 * 100 * 0.003), 1e-3);
    EXPECT_NEAR(s.MBOUT, e * (20 * 100 * 50 * -0.002 + 40 * 100 * 100 * -0.00025), 1e-3);
  }
}

// A positive concentration left in an inactive subgrid cell is reported
// with its primary node and cleared; a negative one is cleared silently.
TEST(Cncupd, ConcentrationInAnInactiveCell) {
  for (bool oxygen_update : {false, true}) {
    SCOPED_TRACE(oxygen_update ? "CNCUP1" : "CNCUPD");
    UpdateRig r(7, 6);
    Model& m = r.m;
    r.subgrid(2, 2, 5, 4);
    Solute& s = oxygen_update ? r.o : r.c;
    for (int ixs = 1; ixs <= 4; ++ixs)
      for (int iys = 1; iys <= 3; ++iys) UpdateRig::cell(s, ixs, iys, 1, 1, 1);
    m.THCK(3, 3) = 0;
    s.CONC(2, 2) = 2.5f;
    s.NPCELL(2, 2) = 0;
    m.THCK(4, 3) = 0;
    s.CONC(3, 2) = -1;
    s.NPCELL(3, 2) = 0;
    if (oxygen_update)
      CNCUP1(r.run);
    else
      CNCUPD(r.run);
    EXPECT_EQ(s.CONC(2, 2), 0.0f);
    EXPECT_EQ(s.CONC(3, 2), 0.0f);
    // G10.4 of 2.5: F6.3 and four blanks.
    const std::string line = std::string("      ***CONC") + (oxygen_update ? "(O2)" : "") +
                             ".GT.0.AND.THCK.EQ.0 AT NODE =    3   3    CONC =  2.500     ***";
    EXPECT_EQ(r.report_lines(), (std::vector<std::string>{line, STATUS}));
  }
}

// The terms and lines of some cells only are taken in cell order, column by
// column, whatever the threads: a large outflow term in the first column's
// last row, then two of 1 in the second column, leave a single-precision sum
// of 25 * 2^20 (each 1 is half the spacing there, rounded off to even); taken
// row by row they would make 25 * 2^20 + 2. Two inactive cells are reported
// column by column too.
TEST(Cncupd, SomeCellsTermsAndLinesInCellOrder) {
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    UpdateRig r(7, 6);
    Model& m = r.m;
    r.run.workers.resize(threads);
    r.subgrid(2, 2, 5, 4);
    for (int ixs = 1; ixs <= 4; ++ixs)
      for (int iys = 1; iys <= 3; ++iys) UpdateRig::cell(r.c, ixs, iys, 1, 1, 1);
    // Withdrawal wells, their cells' particles gone: each term is
    // TIMV * WELL * C0.
    UpdateRig::cell(r.c, 1, 3, 1048576, 0, 0);
    UpdateRig::cell(r.c, 2, 1, 0.04f, 0, 0);
    UpdateRig::cell(r.c, 2, 2, 0.04f, 0, 0);
    m.WELL(2, 4) = 0.25;
    m.WELL(3, 2) = 0.25;
    m.WELL(3, 3) = 0.25;
    const double small = 100 * 0.25 * static_cast<double>(0.04f);
    ASSERT_NEAR(small, 1, 1e-7);
    m.CMPOUT = 0;
    m.THCK(4, 2) = 0;  // subgrid (3, 1)
    r.c.CONC(3, 1) = 1.5f;
    m.THCK(2, 3) = 0;  // subgrid (1, 2)
    r.c.CONC(1, 2) = 2.5f;
    CNCUPD(r.run);
    float in_order = 0;
    for (const double term : {26214400.0, small, small})
      in_order = static_cast<float>(static_cast<double>(in_order) + term);
    EXPECT_EQ(in_order, 26214400.0f);
    EXPECT_EQ(m.CMPOUT, in_order);
    const std::string dry = "      ***CONC.GT.0.AND.THCK.EQ.0 AT NODE =";
    EXPECT_EQ(r.report_lines(),
              (std::vector<std::string>{dry + "    2   3    CONC =  2.500     ***",
                                        dry + "    4   2    CONC =  1.500     ***", STATUS}));
  }
}

// REAL exponential and logarithm: the double value rounded once.
float rexp(float x) { return static_cast<float>(std::exp(double{x})); }
float rlog(float x) { return static_cast<float>(std::log(double{x})); }

// The outflow concentration of a withdrawal cell lies between C0 and the
// particle mean by the weight NPOLD / NPCELL, a ratio of counts: NPOLD 3 of
// NPCELL 4 is 0.75, where an integer quotient would be 0 (the start value
// alone), and 5 of 4 is 1.25 (not 1). One cell, C0 20, particles averaging 16,
// a well of 0.1 ft3/s over TIMV = 100 s: "MASS OUT BOUNDARIES" is
// 100 * 0.1 * (20 (1 - w) + 16 w), for both solutes.
TEST(Cncupd, OutflowWeightIsARatioOfCounts) {
  struct Weight {
    int npold, npcell;
    double w;
  };
  for (const Weight& c : {Weight{3, 4, 0.75}, Weight{5, 4, 1.25}, Weight{4, 4, 1}}) {
    for (bool oxygen_update : {false, true}) {
      SCOPED_TRACE(std::to_string(c.npold) + " of " + std::to_string(c.npcell) +
                   (oxygen_update ? ", oxygen" : ", contaminant"));
      UpdateRig r(5, 4);
      Model& m = r.m;
      m.WELL(3, 2) = 0.1;
      Solute& s = oxygen_update ? r.o : r.c;
      UpdateRig::cell(s, 3, 2, 20, c.npcell, 16.0f * static_cast<float>(c.npcell));
      s.NPOLD(3, 2) = c.npold;
      s.MPOUT = 0;
      if (oxygen_update)
        CNCUP1(r.run);
      else
        CNCUPD(r.run);
      EXPECT_NEAR(s.MPOUT, 100 * 0.1 * (20 * (1 - c.w) + 16 * c.w), 1e-4);
      EXPECT_EQ(s.NPOLD(3, 2), c.npcell);
    }
  }
}

// The decayed part of entering contaminant, (CSRC - CSRC f) q TIMV AREA with
// f = exp(-lambda TIMV / 2), is summed into "MASS LOST BY RADIO. DCY" in cell
// order, column by column, in single precision, whatever the threads. Four
// injection cells in two rows and two columns: a large term in the first
// column's second row and three small ones, whose sum row by row rounds to
// another value.
TEST(Cncupd, DecayedSourceMassInColumnOrder) {
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    UpdateRig r(4, 4);
    Model& m = r.m;
    r.run.workers.resize(threads);
    m.THALF = 1000;
    m.DECAY = std::log(2.0f) / m.THALF;
    struct Inflow {
      int ix, iy;
      double well;
      float csrc;
    };
    // Column order (2,2), (2,3), (3,2), (3,3).
    const Inflow cells[] = {{2, 2, -0.6, 1}, {2, 3, -1e4, 1000}, {3, 2, -0.6, 1}, {3, 3, -0.6, 1}};
    for (const Inflow& c : cells) {
      m.WELL(c.ix, c.iy) = c.well;
      m.CSRC(c.ix, c.iy) = c.csrc;
      UpdateRig::cell(r.c, c.ix, c.iy, 0, 1, 0);  // C0 0: no decay of the cell's own mass
    }
    m.CMRAD = 0;
    CNCUPD(r.run);
    const float f = rexp(-0.5f * m.DECAY * m.TIMV);
    const auto term = [&](const Inflow& c) {
      const float q = static_cast<float>(c.well * m.RAREA);
      return static_cast<double>((c.csrc - c.csrc * f) * q * m.TIMV) * m.AREA;
    };
    float by_columns = 0, by_rows = 0;
    for (const int k : {0, 1, 2, 3})
      by_columns = static_cast<float>(double{by_columns} + term(cells[k]));
    for (const int k : {0, 2, 1, 3}) by_rows = static_cast<float>(double{by_rows} + term(cells[k]));
    ASSERT_NE(by_columns, by_rows);
    ASSERT_LT(by_columns, -3e7f);
    EXPECT_EQ(m.CMRAD, by_columns);
  }
}

// Where the decay is strong and water enters, the total flux carries
// exp((ln C0 + ln C) / 2), each logarithm and the exponential rounded to
// REAL: for C0 4.007 and C 9 that is one ulp from the REAL square root of
// C0 C, which the large injection (q gp = -4) makes visible in the new
// concentration C + (cT q - q CSRC f) gp.
TEST(Cncupd, GeometricMeanByLogarithms) {
  UpdateRig r(5, 4);
  Model& m = r.m;
  m.RF = 1;
  m.THALF = 1000;  // 10 TIMV
  m.DECAY = std::log(2.0f) / m.THALF;
  m.WELL(3, 2) = -1000;
  m.CSRC(3, 2) = 20;
  const float c0 = 4.007f, cn = 9;
  UpdateRig::cell(r.c, 3, 2, c0, 2, 18);
  CNCUPD(r.run);
  const float q = static_cast<float>(-1000 * m.RAREA), gp = 100.0f / 10.0f / 0.25f;
  const float cw = 20 * rexp(-0.5f * m.DECAY * 100);
  const float by_logs = rexp((rlog(c0) + rlog(cn)) / 2);
  const float by_root = std::sqrt(c0 * cn);
  ASSERT_NE(cn + (by_logs * q - q * cw) * gp, cn + (by_root * q - q * cw) * gp);
  EXPECT_EQ(r.c.CONC(3, 2), cn + (by_logs * q - q * cw) * gp);
}

}  // namespace
}  // namespace tmx::test
