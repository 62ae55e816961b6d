// Runs of the transport step with and without the reaction: superposition of
// the two solutes, the reaction budget of every report, and the chemical mass
// balance of a run whose transport is exactly conservative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "input/readin_dataset.hpp"
#include "report_lines.hpp"
#include "transport/conc_report.hpp"
#include "transport_rig.hpp"

namespace tmx::test {
namespace {

constexpr double U = 0x1p-24;  // unit roundoff of REAL

// A channel of uniform flow along x through the subgrid (2,2)-(7,4) of a 10 by
// 5 grid, 6 by 3 cells, four particles per cell. Cells are 128 ft square and
// 10 ft thick, the pore velocity is 1/1024 ft/s and a move lasts 131072 s, so
// every particle travels exactly one column per move (all these numbers are
// binary, so the displacement is exactly 1). Particles that start together
// stay together: every cell always holds four particles of one value, its
// left column is refilled by the replacement particles of the inflow face and
// its right column leaves the subgrid. Dispersion (the coefficients set
// directly) moves a fraction WX of each x-difference and WY of each
// y-difference per move.
struct Channel {
  static constexpr int NMX = 6, NMY = 3;
  static constexpr float V = 1.0f / 1024, DT = 131072, B = 10;
  static constexpr float WX = 0.05f, WY = 0.025f;
  using Field = float[NMY][NMX];

  TransportRig r{10, 5, 4, 128, 128, B};
  Model& m = r.m;

  Channel(const Field& c, const Field& o) {
    r.subgrid(2, 2, 7, 4);
    r.uniform_velocity(V, 0, DT);
    m.BETA = 1;  // any non-zero value: the coefficients are set below
    for (int ixs = 1; ixs <= NMX; ++ixs)
      for (int iys = 1; iys <= NMY; ++iys) {
        // The update multiplies a coefficient by TIMV / (RF THCK).
        m.DCOEF(ixs, iys, 1) = WX * B / DT;
        m.DCOEF(ixs, iys, 2) = WY * B / DT;
        m.CONC(ixs, iys) = m.CINIT(ixs, iys) = c[iys - 1][ixs - 1];
        m.CONCO(ixs, iys) = m.OINIT(ixs, iys) = o[iys - 1][ixs - 1];
        if (o[iys - 1][ixs - 1] != 0) m.OXYGEN = true;
      }
    m.NZCRIT = 1;
    r.generate_initial();
  }
  // One time step of one move through the transport step, reaction included.
  void step() {
    m.SUMT += double{DT};
    TRNSTP(r.run);
  }
  // The same move without the reaction pass.
  void step_without_reaction() {
    m.SUMT += double{DT};
    const float clock = m.SUMTCH;
    MOVPT(r.run, clock);
    if (m.OXYGEN) MOVPT1(r.run, clock);
  }
  bool regenerated() const { return r.rep.str().find("CALL GENPT") != std::string::npos; }
};

// ------------------------------------------------------------ superposition

// The reaction keeps u = C - O/3 in every cell (either C -> 0 and O -> O - 3C,
// or C -> C - O/3 and O -> 0) and leaves C = max(0, u), O = max(0, -3u).
// Between reactions both solutes are transported by the same operator (RF = 1,
// no decay), and that operator is linear in the values it reads: particle
// means, the start-of-move concentrations C0 in the time-centred dispersion,
// and the cell values given to replacement particles. The reacted C0 and the
// reacted replacements therefore carry exactly the u of the unreacted runs, so
// u of the reactive run equals C - O/3 of two runs without reaction (the same
// moves without the reaction pass: with the reaction, a value that dispersion
// drives below zero would react with the other solute's zero). This holds
// whatever the signs: a negative C or O still leaves C = max(0, u). The
// parts of the update that are not linear are kept out: no sources (the
// geometric mean of the oxygen source term), no void cells (regeneration),
// and cells whose particles all carry one value, so the proportional
// reduction p (1 + DC / mean) equals p + DC.
//
// What remains is rounding. Per move a cell value collects at most about 31
// REAL roundings of values no larger than M (particle mean 3.25, time-centred
// value 1, eight dispersion terms with their sum and factor 20, change and new
// value 2, particle update 3, reaction 2), taken as 40 u M. The scheme's
// coefficients add up to at most 1 + S in absolute value, S = 2 WX + 2 WY, so
// after K moves one run is off by at most 40 u M K (1 + S)^K; the comparison
// uses three runs (max is 1-Lipschitz, O enters divided by 3).
TEST(ReactionRun, ReactiveContaminantIsTheSuperpositionOfTwoRunsWithoutReaction) {
  const Channel::Field C{{0, 2, 6, 9, 3, 0}, {1, 4, 8, 5, 2, 0}, {0, 1, 3, 2, 0, 0}};
  const Channel::Field O{{9, 6, 3, 0, 12, 9}, {6, 6, 6, 6, 6, 6}, {3, 9, 0, 6, 3, 9}};
  const Channel::Field Z{};
  Channel reactive(C, O), contaminant(C, Z), oxygen(Z, O);
  ASSERT_TRUE(reactive.m.OXYGEN);
  ASSERT_FALSE(contaminant.m.OXYGEN);
  ASSERT_TRUE(oxygen.m.OXYGEN);

  constexpr int K = 8;
  const double M = 12, S = 2 * Channel::WX + 2 * Channel::WY;
  double worst_reaction = 0;
  for (int k = 1; k <= K; ++k) {
    reactive.step();
    contaminant.step_without_reaction();
    oxygen.step_without_reaction();
    const double tol = 3 * 40 * U * M * k * std::pow(1 + S, k);
    for (int ixs = 1; ixs <= Channel::NMX; ++ixs)
      for (int iys = 1; iys <= Channel::NMY; ++iys) {
        const double c = contaminant.m.CONC(ixs, iys), o = oxygen.m.CONCO(ixs, iys);
        ASSERT_EQ(contaminant.m.CONCO(ixs, iys), 0.0f);
        ASSERT_EQ(oxygen.m.CONC(ixs, iys), 0.0f);
        const double u = c - o / 3;
        EXPECT_NEAR(reactive.m.CONC(ixs, iys), std::max(0.0, u), tol)
            << "move " << k << " cell (" << ixs << "," << iys << "): C " << c << ", O " << o;
        EXPECT_NEAR(reactive.m.CONCO(ixs, iys), std::max(0.0, -3 * u), 3 * tol)
            << "move " << k << " cell (" << ixs << "," << iys << ")";
        worst_reaction = std::max(worst_reaction, c - double{reactive.m.CONC(ixs, iys)});
      }
  }
  for (Channel* ch : {&reactive, &contaminant, &oxygen}) EXPECT_FALSE(ch->regenerated());
  // The comparison means something only if the reaction took a real share.
  EXPECT_GT(worst_reaction, 1.0);
}

// ----------------------------------------------------------- reaction budget

struct Budget {
  std::vector<double> contaminant, oxygen;  // "MASS LOST W. BIODEG." in report order
};

// The degraded masses of every map-form report: the contaminant balance, then
// the oxygen balance of the same pass.
Budget budget_of(const std::string& report) {
  Budget b;
  bool oxygen = false;
  for (const std::string& l : testing::lines_of(report)) {
    if (l == " CHEMICAL MASS BALANCE") oxygen = false;
    if (l == " CHEMICAL MASS BALANCE FOR OXYGEN") oxygen = true;
    const std::string label = "        MASS LOST W. BIODEG.   = ";
    if (l.rfind(label, 0) == 0)
      (oxygen ? b.oxygen : b.contaminant).push_back(std::stod(l.substr(label.size())));
  }
  return b;
}

std::string example(const std::string& name) {
  std::ifstream f(std::filesystem::path(TERRAMIX_EXAMPLES) / name, std::ios::binary);
  EXPECT_TRUE(f) << name;
  return {std::istreambuf_iterator<char>(f), {}};
}

struct BudgetCase {
  const char* name;
  std::string npntmv;   // NPNTMV of both periods
  std::size_t reports;  // at least this many map-form reports after a move, per solute
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class ReactionBudget : public ::testing::TestWithParam<BudgetCase> {};

// A pass degrades R in a cell and takes 3 R of oxygen: per cell the contaminant
// term is ((3C) / 3) W b or b R W, the oxygen term (3C) W b or (b R W) 3, which
// agree with three times the contaminant term within 5 roundings; each sum of
// n non-negative terms (n subgrid cells) adds n more. The printed E12.5 values
// carry five digits, at most 5E-5 of their value. Hence
//   |O - 3 C| <= (5E-5 + (2 n + 5) u) (O + 3 C).
// The terms are non-negative when no concentration is negative before a pass;
// the runs check that after every time step.
void expect_budget(const Budget& b, double n) {
  ASSERT_EQ(b.contaminant.size(), b.oxygen.size());
  int reacted = 0;
  for (std::size_t i = 0; i < b.contaminant.size(); ++i) {
    const double c = b.contaminant[i], o = b.oxygen[i];
    EXPECT_NEAR(o, 3 * c, (5E-5 + (2 * n + 5) * U) * (o + 3 * c)) << "report " << i + 1;
    if (c > 0) ++reacted;
  }
  EXPECT_GT(reacted, 0) << "the run never reacted";
}

TEST_P(ReactionBudget, OxygenConsumedIsThreeTimesTheContaminantDegradedInEveryReport) {
  std::string data = example("plume_transient.dat");
  const auto replace = [&data](const std::string& from, const std::string& to) {
    const std::size_t at = data.find(from);
    ASSERT_NE(at, std::string::npos) << "the example changed: " << from;
    data.replace(at, from.size(), to);
  };
  const std::string& k = GetParam().npntmv;
  replace("6 2 -12 10 2000 5 5 2 300 2 8 3 0 1 1 0 0 1\n",
          "6 2 -12 10 2000 5 5 2 300 2 8 3 " + k + " 1 1 0 0 1\n");
  replace("6 5 5 300 1 0 1 0 0 0 ", "6 5 5 300 1 " + k + " 1 0 0 0 ");
  tmx::testing::Harness h(data, "plume_transient.dat");
  Procedures p = Procedures::standard();
  float lowest = 0;
  p.transport = [&lowest](tmx::Run& run) {
    TRNSTP(run);
    const Model& m = run.m;
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys)
        lowest = std::min({lowest, m.CONC(ixs, iys), m.CONCO(ixs, iys)});
  };
  tmx::simulate(h.run, p);
  ASSERT_GE(lowest, 0.0f) << "a negative concentration: the bound's premise fails";

  const Budget b = budget_of(h.report());
  ASSERT_GE(b.contaminant.size(), GetParam().reports);
  expect_budget(b, h.run.m.NMX * h.run.m.NMY);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReactionBudget,
                         // Reports after steps 5 and 6 of each period; with
                         // NPNTMV = 1 also after every move but the last of a
                         // step of several moves (the example's second period
                         // has three such steps).
                         ::testing::Values(BudgetCase{"AtTheSteps", "0", 4},
                                           BudgetCase{"AlsoAfterEveryMove", "1", 7}),
                         [](const auto& test) { return std::string(test.param.name); });

// ------------------------------------------------ the bundled transient example

// The percentage errors of every chemical balance section in a report: the
// contaminant's and oxygen's, each with its first error and, when printed, its
// second.
std::vector<double> balance_errors(const std::string& report) {
  std::vector<double> e;
  bool chemical = false;
  for (const std::string& l : testing::lines_of(report)) {
    if (l.rfind(" CHEMICAL MASS BALANCE", 0) == 0) chemical = true;
    if (!l.empty() && l[0] == '1') chemical = false;
    const std::string label = "        ERROR  (AS PERCENT)    = ";
    if (chemical && l.rfind(label, 0) == 0) e.push_back(std::stod(l.substr(label.size())));
  }
  return e;
}

// The transient example a new user runs first: a lagoon leaking 50 mg/l into
// an aquifer fed by a river, drawn toward a supply well that doubles its rate
// in the second half-year, with oxygen injected in front of the plume.
//
// Its balances hold every printed error within 15 %. The particle method books
// the water entering at a source at once, but the mass that water pushes out
// of the source cell moves on only as the cell's particles leave it, an eighth
// of the cell at a time: the same data set with either solute alone (no
// reaction possible) prints errors of up to 8.5 % for each. The reaction adds
// to it, because the reacted cell values enter the next move's time-centred
// terms and the particles placed at sources and sinks while the particles
// carry unreacted values: up to 12.2 % for oxygen with both solutes. 15 % is
// the method's own error at this resolution with that share on top; a data
// set that loses its source's particles or drains its aquifer lies far
// beyond it (the example's first version printed +33 % and -63 %).
TEST(TransientExample, BalanceErrorsStayWithinFifteenPercentAndTheAquiferHolds) {
  tmx::testing::Harness h(example("plume_transient.dat"), "plume_transient.dat");
  Procedures p = Procedures::standard();
  double drawdown = 0;
  int steps = 0;
  p.transport = [&](tmx::Run& run) {
    TRNSTP(run);
    const Model& m = run.m;
    ++steps;
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix)
        if (m.THCK(ix, iy) != 0) drawdown = std::max(drawdown, m.H0(ix, iy) - m.HK(ix, iy));
  };
  tmx::simulate(h.run, p);
  const Model& m = h.run.m;
  ASSERT_EQ(steps, 12);
  // The lagoon, (3,5) and (3,6), leaks enough to be a particle source.
  for (int iy : {5, 6}) EXPECT_GE(m.LEAK(3, iy), static_cast<double>(0.09f));
  EXPECT_EQ(m.WELL(10, 6), 0.2);
  EXPECT_GT(m.RF, 1.0f);
  EXPECT_GT(m.DEC1, 0.0f);
  // The supply well's cell draws down about 5 ft of the 30 ft saturated thickness.
  EXPECT_GT(drawdown, 1.0);
  EXPECT_LT(drawdown, 30.0 / 3);

  const std::vector<double> e = balance_errors(h.report());
  EXPECT_EQ(e.size(), 4u * 3) << "four reports: the contaminant's error, oxygen's two";
  for (std::size_t k = 0; k < e.size(); ++k) EXPECT_LE(std::fabs(e[k]), 15.0) << "error " << k + 1;
}

// ---------------------------------------------------- mass balance of a run

// The printed balance of the contaminant, by label.
double printed(const std::string& report, const std::string& label, std::size_t from) {
  const std::size_t at = report.find("        " + label, from);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return 0;
  return std::stod(report.substr(at + 8 + label.size(), 12));
}

struct DecayCase {
  const char* name;
  float THALF;  // s
  float DEC1;   // anaerobic decay, 1/day
};

void PrintTo(const DecayCase& c, std::ostream* os) { *os << c.name; }

class ChannelBalance : public ::testing::TestWithParam<DecayCase> {};

// In the channel the transport is exactly conservative: a column's particles
// move on as a whole, the inflow face adds its cell's start-of-move mass times
// exp(-DECAY TIMV) through the replacement particles, the outflow face removes
// the last column's, dispersion moves mass between neighbours with one
// coefficient for both, and decay takes C0 (1 - exp(-DECAY TIMV)) and
// C (exp(-DEC1 tau) - 1) as booked. With heads falling 1 ft per column and the
// link coefficients 5/2048 ft/s, each face passes 5/2048 x 131072 x 128 =
// 40960 ft3 per move, the pore volume of one cell (10 x 0.25 x 128 x 128), so
// the booked face masses are the masses the particles carry.
//
// The residual is then rounding. Bound, with v the pore volume of a cell, Cmax
// the largest concentration, n = 18 cells, K moves and the NMY = 3 faces:
//   present mass     n terms, each at most v Cmax:        n * n
//   face masses      2 K NMY terms:                       (K NMY) * (2 K NMY)
//   decay masses     K n terms, each at most v Cmax f:     (K n) * (K n f)
//   cell values      n cells, 40 u Cmax K (1 + S)^K each:  40 K (1 + S)^K n
// times u v Cmax (f the largest fraction one move decays). The printed errors
// are the residual over the inflow, and over the initial mass less the net
// inflow, as printed.
TEST_P(ChannelBalance, PrintedErrorsStayWithinRounding) {
  const DecayCase& c = GetParam();
  const Channel::Field C{{3, 5, 9, 4, 1, 0}, {2, 6, 8, 3, 0, 1}, {4, 2, 1, 0, 0, 2}};
  const Channel::Field Z{};
  Channel ch(C, Z);
  Model& m = ch.m;
  m.THALF = c.THALF;
  m.DECAY = c.THALF > 0 ? std::log(2.0f) / c.THALF : 0.0f;
  m.DEC1 = c.DEC1;
  m.DECT = m.DEC1 + m.DEC2;
  for (int iy = 0; iy <= m.NY + 1; ++iy)
    for (int ix = 0; ix <= m.NX + 1; ++ix) {
      m.HK(ix, iy) = 100.0 - ix;
      m.TMRX(ix, iy, 1) = 5.0 / 2048;
    }
  const double v = double{Channel::B} * 0.25 * 128 * 128;
  double cells = 0;
  for (const auto& row : C)
    for (float x : row) cells += double{x};
  m.CMINIT = static_cast<float>(v * cells);  // 40960 x 51, exact

  constexpr int K = 8;
  for (int k = 0; k < K; ++k) ch.step();
  ASSERT_FALSE(ch.regenerated());
  ch.r.rep.str("");
  contaminant_report(ch.r.run);
  const std::string rep = ch.r.rep.str();
  const std::size_t from = rep.find(" CHEMICAL MASS BALANCE");
  ASSERT_NE(from, std::string::npos);

  const double n = 18, NMY = 3, Cmax = 9, S = 2 * Channel::WX + 2 * Channel::WY;
  const double f = std::max(1 - std::exp(-double{m.DECAY} * double{Channel::DT}),
                            1 - std::exp(-double{c.DEC1} * double{Channel::DT} * 0.5 / 86400));
  const double bound =
      U * v * Cmax *
      (n * n + (K * NMY) * (2 * K * NMY) + (K * n) * (K * n * f) + 40 * K * std::pow(1 + S, K) * n);
  const double res = printed(rep, "MASS BALANCE RESIDUAL  = ", from);
  // TIN = CMBIN - CMPIN, and the report prints -CMPIN.
  const double tin = printed(rep, "MASS IN BOUNDARIES     = ", from) +
                     printed(rep, "MASS PUMPED IN         = ", from);
  const double den = printed(rep, "INITIAL MASS DISSOLVED = ", from) +
                     printed(rep, "INITIAL MASS ADSORBED  = ", from) -
                     printed(rep, "INFLOW MINUS OUTFLOW   = ", from);
  // The inflow really is the face's: about K NMY cells of the inflow column.
  ASSERT_GT(tin, K * NMY * v * 1.0);
  // The decay really took mass.
  if (c.THALF > 0) {
    EXPECT_LT(printed(rep, "MASS LOST BY RADIO. DCY= ", from), -v);
  }
  if (c.DEC1 > 0) {
    EXPECT_LT(printed(rep, "MASS LOST BY ANAER. DCY= ", from), -v);
  }
  EXPECT_LE(std::fabs(res), bound);

  const std::size_t first = rep.find("ERROR  (AS PERCENT)    = ", from);
  ASSERT_NE(first, std::string::npos);
  const double e1 = std::stod(rep.substr(first + 25, 12));
  const std::size_t second = rep.find("ERROR  (AS PERCENT)    = ", first + 1);
  ASSERT_NE(second, std::string::npos)
      << "the initial mass exceeds the net inflow, so E2 is printed";
  const double e2 = std::stod(rep.substr(second + 25, 12));
  // 5E-5 of slack for the five printed digits of each quotient's parts.
  EXPECT_LE(std::fabs(e1), 100 * bound / tin * (1 + 2E-4));
  EXPECT_LE(std::fabs(e2), 100 * bound / std::fabs(den) * (1 + 2E-4));
}

INSTANTIATE_TEST_SUITE_P(Runs, ChannelBalance,
                         ::testing::Values(DecayCase{"NoDecay", 0, 0},
                                           // DECAY TIMV = ln 2 / 16: 4.2 % per move
                                           DecayCase{"FirstOrderDecay", 16 * 131072.0f, 0},
                                           // tau = 0.7585 day: 3.7 % per move
                                           DecayCase{"AnaerobicDecay", 0, 0.05f}),
                         [](const auto& test) { return std::string(test.param.name); });

// ------------------------------------------------ both solutes at a sink

// Pump and treat between a spill and an oxygen barrier, on a 16 by 11 grid of
// 50 ft cells (the whole grid the subgrid): steady flow from a fixed-head
// column on the left (101 ft) to one on the right (99 ft), rain through a
// spill (columns 3-5, rows 5-7) carrying 80 mg/l of a retarded contaminant
// (RF = 2.5), five injection wells in column 9 (rows 4-8) carrying `oxygen`
// mg/l. After five years a pumping well at (8,6), right in front of the
// barrier, starts withdrawing 0.02 ft3/s for five more: it draws the plume and
// the barrier's oxygen into one cell, and oxygen-rich water also leaves through
// the right-hand column, which the contaminant's particles reach unreacted.
std::string pump_and_treat(const std::string& oxygen) {
  std::ostringstream t;
  const auto rows = [&t](auto value) {
    for (int iy = 1; iy <= 11; ++iy) {
      for (int ix = 1; ix <= 16; ++ix) t << (ix > 1 ? " " : "") << value(ix, iy);
      t << '\n';
    }
  };
  const auto inner = [](int ix, int iy) { return ix > 1 && ix < 16 && iy > 1 && iy < 11; };
  t << "PUMP AND TREAT BETWEEN A SPILL AND AN OXYGEN BARRIER\n"
    << "5 2 16 11 4000 1 5 0 500 5 9 3 0 0 0 0 0 1\n"
    << "5.0 0.0001 0.3 10. 0. 1. 86400. 50. 50. 0.2 0.5 1.\n"
    << "0.25 1.8 0. 0. 0.\n";
  for (int iy = 4; iy <= 8; ++iy) t << "9 " << iy << " -0.0015 0. " << oxygen << "\n";
  t << "0 0.02\n0 20.\n0 0.\n1 1.\n";
  rows([&](int ix, int iy) {
    if (!inner(ix, iy)) return 0;
    if (ix == 2) return 1;
    if (ix == 15) return 2;
    return ix >= 3 && ix <= 5 && iy >= 5 && iy <= 7 ? 3 : 0;
  });
  t << "1 0.1 0. 0. 0. 0\n2 0.1 0. 0. 0. 0\n3 0. 80. 0. -3.0E-8 1\n1 1.\n";
  rows([&](int ix, int iy) { return !inner(ix, iy) ? 0 : ix == 2 ? 101 : ix == 15 ? 99 : 100; });
  t << "0 0.\n0 0.\n"
    << "1\n5 1 5 500 1 0 0 0 0 0 5.0 1. 86400.\n8 6 0.02 0. 0.\n";
  return t.str();
}

// The values of a concentration map file: `header` integers, then blocks of
// three integers and the n values of the subgrid.
std::vector<float> map_values(const std::string& file, int header, std::size_t n) {
  std::istringstream s(file);
  std::vector<float> v;
  double x;
  for (int k = 0; k < header && s >> x; ++k) {
  }
  while (s >> x) {
    for (int k = 1; k < 3; ++k) s >> x;
    for (std::size_t k = 0; k < n && s >> x; ++k) v.push_back(static_cast<float>(x));
  }
  return v;
}

struct SinkCase {
  const char* name;
  const char* oxygen;  // mg/l carried by the barrier's wells
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

class BothSolutesAtASink : public ::testing::TestWithParam<SinkCase> {};

// The particles carry unreacted concentrations, so a particle absorbed at the
// well or at the draining column must take its cell's unreacted value out of
// the cell's sum. Taking the reacted one left mass behind at every absorption:
// this case then pumped out 2.5 times the contaminant that ever entered and
// mapped 50 mg/l of oxygen beside a barrier injecting 40.
//
// Every map-file value stays within the largest concentration the solute ever
// enters with (80 and 40 mg/l; the initial maps are 0); no report books more
// contaminant pumped out than entered; each reaction pass takes three parts of
// oxygen per part of contaminant. Without oxygen the reaction pass never acts:
// no oxygen appears (a pass that acts on a negative contaminant value would
// leave some), so every move starts with the unreacted values equal to the
// cell values and the sink rules read what they always read.
TEST_P(BothSolutesAtASink, MassStaysBoundedAndTheBudgetHolds) {
  const bool oxygen = std::string(GetParam().oxygen) != "0.";
  tmx::testing::Harness h(pump_and_treat(GetParam().oxygen), "pump_and_treat.dat");
  Procedures p = Procedures::standard();
  float lowest = 0;
  bool unreacted_equal = true, oxygen_free = true;
  p.transport = [&](tmx::Run& run) {
    TRNSTP(run);
    const Model& m = run.m;
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys) {
        lowest = std::min({lowest, m.CONC(ixs, iys), m.CONCO(ixs, iys)});
        unreacted_equal = unreacted_equal && m.CUNR(ixs, iys) == m.CONC(ixs, iys);
        oxygen_free = oxygen_free && m.CONCO(ixs, iys) == 0;
      }
  };
  tmx::simulate(h.run, p);
  const Model& m = h.run.m;
  ASSERT_EQ(m.OXYGEN, oxygen);
  ASSERT_GE(lowest, 0.0f) << "a negative concentration: the budget bound's premise fails";
  if (!oxygen) {
    EXPECT_TRUE(oxygen_free) << "a reaction pass acted in the run without oxygen";
    EXPECT_TRUE(unreacted_equal);
  }

  const std::size_t n = static_cast<std::size_t>(m.NMX * m.NMY);
  const std::vector<float> c = map_values(h.hdrift(), 6, n);
  ASSERT_EQ(c.size(), 11 * n) << "the initial map and ten yearly maps";
  EXPECT_LE(*std::max_element(c.begin(), c.end()), 80.0f);
  EXPECT_GT(*std::max_element(c.begin(), c.end()), 1.0f);
  if (oxygen) {
    const std::vector<float> o = map_values(h.odrift(), 0, n);
    ASSERT_EQ(o.size(), 11 * n);
    EXPECT_LE(*std::max_element(o.begin(), o.end()), 40.0f);
  }

  const std::string rep = h.report();
  int reports = 0;
  for (std::size_t at = rep.find(" CHEMICAL MASS BALANCE\r\n"); at != std::string::npos;
       at = rep.find(" CHEMICAL MASS BALANCE\r\n", at + 1)) {
    ++reports;
    const double out = -printed(rep, "MASS PUMPED OUT        = ", at);
    const double in = printed(rep, "MASS PUMPED IN         = ", at) +
                      printed(rep, "MASS IN BOUNDARIES     = ", at);
    EXPECT_LE(out, in) << "report " << reports;
    if (reports == 10) {
      EXPECT_GT(out, 0.1 * in) << "the well draws the plume";
    }
  }
  EXPECT_EQ(reports, 10);
  if (oxygen) expect_budget(budget_of(rep), static_cast<double>(n));
}

INSTANTIATE_TEST_SUITE_P(Runs, BothSolutesAtASink,
                         ::testing::Values(SinkCase{"WithOxygen", "40."},
                                           SinkCase{"WithoutOxygen", "0."}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tmx::test
