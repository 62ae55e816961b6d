// Concentration reports, chemical mass balances, observation-well tables and
// the concentration map files of whole runs, line by line against text derived
// by hand from their layouts; the move switches of the transport step and its
// progress lines.
//
// The runs use a closed aquifer: no wells, recharge or leakage and one head
// everywhere, so no water moves and the particles never leave their cells.
// Every move then rebuilds each cell from its own unmoved particles, which
// carry the initial concentrations, and the reaction takes the same share of
// them again. Every report after the first move therefore shows the same
// reacted maps, and all its masses follow from a few products:
//   POROS = 0.25, THCK = 10 ft, AREA = 100 ft x 100 ft, so one mg/l in one
//   cell is 0.25 * 10 * 10000 = 25000 mass units.
//   Subgrid (IXS, IYS), 5 by 2, contaminant C and oxygen O at the start:
//     C: 2 4 0 2.5 0.75 / 1 6 3 1.5 0     O: 9 3 6 0 0 / 0 18 6 1.5 12
//   The reaction (3 parts oxygen per part contaminant) cell by cell:
//     (1,1) 2,9 -> 0,3   (2,1) 4,3 -> 3,0   (3,1) 0,6 -> 0,6   (4,1) 2.5,0 -> 2.5,0
//     (1,2) 1,0 -> 1,0   (2,2) 6,18 -> 0,0  (3,2) 3,6 -> 1,0   (4,2) 1.5,1.5 -> 1,0
//     (5,1) 0.75,0 and (5,2) 0,12 stay
//   contaminant degraded 2+1+6+2+0.5 = 11.5 mg/l-cells = 287500 (oxygen 3 x, 862500);
//   initial masses 20.75 x 25000 = 518750 and 55.5 x 25000 = 1387500; present
//   after the pass 9.25 x 25000 = 231250 and 21 x 25000 = 525000. Every value
//   is an exact binary fraction, so nothing rounds.
//   Printed maps INT(C + 0.5): 0 3 0 3 1 / 1 0 1 1 0; change maps INT(C - CINIT)
//   truncate toward zero, so the 1.5 -> 1 cell shows 0 and 1.5 -> 0 oxygen -1.
//   A map-file row of 5 REALs takes two lines (4 + 1); 0.75 is below 1 and
//   takes the E form.
//   Times: TINIT = 864000 s (10 days), TIMX = 1.5, so step 2 is 1296000 s and
//   ends at 2160000 s = 25 days; in years 0.0273785... -> 0.27379E-01 and
//   0.0684462... -> 0.68446E-01, and F7.3 gives 0.027 and 0.068.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "flow/flow.hpp"
#include "input/readin_dataset.hpp"
#include "model/solute.hpp"
#include "report_lines.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "test_threads.hpp"
#include "transport/conc_report.hpp"

namespace tmx {
namespace {

namespace fs = std::filesystem;

// The closed aquifer: a 9 by 4 grid whose rows 2-3 are active in columns 2-6,
// the subgrid (2,2)-(6,3), and in column 8, an island outside it. Observation
// wells at (3,2), inside, and (8,3), outside. The flow solver leaves the heads
// within about 1E-13 ft of 100 ft; the inactive column 6 keeps even that from
// carrying mass across the subgrid's edge, where it would print.
struct Closed {
  int NTIM = 2, NPNT = 1, NPNTMV = 0, NPDELC = 1, NUMOBS = 2;
  // PINT TOL POROS BETA S TIMX TINIT XDEL YDEL DLTRAT CELDIS ANFCTR
  std::string params = "1.0 0.001 0.25 0. 0.001 1.5 864000. 100. 100. 0.3 0.5 1.";
  bool oxygen = true;  // false: the oxygen map is all zero
  std::string text() const {
    std::ostringstream s;
    s << "CLOSED AQUIFER, TWO SOLUTES, NO FLOW\n"
      << NTIM << " 1 -9 4 1000 " << NPNT << " 5 " << NUMOBS << " 100 0 4 0 " << NPNTMV << " 0 0 "
      << NPDELC << " 0 0\n"
      << "2 2 6 3\n"
      << params << "\n"
      << (NUMOBS > 0 ? "3 2\n8 3\n" : "") << "1 0.01\n";
    for (int iy = 1; iy <= 4; ++iy) s << "0 1 1 1 1 1 0 1 0\n";
    s << "0 10.\n0 0.\n0 0\n0 100.\n"
      << "1 1.\n2 4 0 2.5 0.75\n1 6 3 1.5 0\n"
      << (oxygen ? "1 1.\n9 3 6 0 0\n0 18 6 1.5 12\n" : "0 0.\n");
    return s.str();
  }
};

std::vector<std::string> expected(const std::string& name) {
  std::ifstream f(fs::path(TERRAMIX_TEST_DATA) / "transport" / name, std::ios::binary);
  EXPECT_TRUE(f) << name;
  return testing::lines_of({std::istreambuf_iterator<char>(f), {}});
}

using testing::crlf_lines;
using testing::expect_block;

std::vector<std::size_t> find_all(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) at.push_back(i);
  return at;
}

// A whole run in memory, console included.
class InMemoryRun {
 public:
  explicit InMemoryRun(const std::string& data) : input_(data), run(input_, "closed.dat", con_) {
    run.rep.attach(report_, "closed.rep");
    run.heads.attach(heads_, "HEADS.TMX");
    run.hdrift.attach(hdrift_, "HDRIFT.TMX");
    run.odrift.attach(odrift_, "ODRIFT.TMX");
    run.threads = tmx::test::test_threads();
  }
  void simulate(const Procedures& p = Procedures::standard()) { tmx::simulate(run, p); }
  std::vector<std::string> report() const { return crlf_lines(report_.str(), "report"); }
  std::vector<std::string> hdrift() const { return crlf_lines(hdrift_.str(), "HDRIFT.TMX"); }
  std::vector<std::string> odrift() const { return crlf_lines(odrift_.str(), "ODRIFT.TMX"); }
  std::string console() const { return console_.str(); }

 private:
  std::istringstream input_, typed_;
  std::ostringstream console_, report_, heads_, hdrift_, odrift_;
  Console con_{typed_, console_};

 public:
  Run run;
};

// The program's own procedures, except that every solved step is split into
// `nmov` moves: with no flow the stability criteria always give one.
Procedures with_moves(int32_t nmov) {
  Procedures p = Procedures::standard();
  p.velocity = [nmov](Run& r) {
    velocity_and_stability(r);
    r.m.NMOV = nmov;
    r.m.TIMV = static_cast<float>(r.m.TIM[static_cast<std::size_t>(r.m.N)] / nmov);
  };
  return p;
}

const std::string CONTAMINANT_TITLE = "1CONCENTRATION OF CONTAMINANT";

// ------------------------------------------------------- whole report sections

TEST(TransportReport, ClosedAquiferReportsMapsBalancesAndTablesAsTheLayoutsGiveThem) {
  InMemoryRun r(Closed{}.text());
  r.simulate();
  const auto rep = r.report();
  const auto at = find_all(rep, CONTAMINANT_TITLE);
  ASSERT_EQ(at.size(), 3u) << "the initial report and one after each of the two steps";
  // The initial reports (N = 0, no DELTA T line, no change map, no balance),
  // contaminant then oxygen, straight from the particle generation.
  expect_block(rep, at[0], expected("closed.initial.expected"), "initial reports");
  // Step 1: both map-form reports with their change maps and balances.
  expect_block(rep, at[1], expected("closed.step1.expected"), "step 1 reports");
  // Step 2 closes the report: its two map-form reports, then the table-form
  // reports of the period end (transient: NS = NTIM = 2 slots).
  const auto tail = expected("closed.tail.expected");
  expect_block(rep, at[2], tail, "step 2 and period end");
  EXPECT_EQ(rep.size(), at[2] + tail.size()) << "nothing after the period-end tables";

  const auto hd = r.hdrift();
  const auto hd_want = expected("closed.hdrift.expected");
  EXPECT_EQ(hd.size(), hd_want.size());
  expect_block(hd, 0, hd_want, "HDRIFT.TMX");
  const auto od = r.odrift();
  const auto od_want = expected("closed.odrift.expected");
  EXPECT_EQ(od.size(), od_want.size());
  expect_block(od, 0, od_want, "ODRIFT.TMX");
}

// Without observation wells a table is its title page alone.
TEST(TransportReport, WithoutObservationWellsThePeriodEndTablesAreTitlePages) {
  Closed d;
  d.NUMOBS = 0;
  InMemoryRun r(d.text());
  r.simulate();
  const auto rep = r.report();
  const auto at = find_all(rep, "1CONCENTRATION OF OXYGEN");
  ASSERT_EQ(at.size(), 3u);
  // Step 2's oxygen report ends with its balance; then the two title pages.
  const auto step = expected("closed.step1.expected");
  const std::size_t oxygen_report = step.size() - find_all(step, "1CONCENTRATION OF OXYGEN")[0];
  std::string title = "1CLOSED AQUIFER, TWO SOLUTES, NO FLOW";
  title.resize(81, ' ');
  const std::vector<std::string> pages{title, "", "", title, "", ""};
  expect_block(rep, at[2] + oxygen_report, pages, "period end");
  EXPECT_EQ(rep.size(), at[2] + oxygen_report + pages.size());
}

// Without oxygen the reaction pass finds nothing to react with: the maps stay
// the initial ones, nothing is degraded, and no oxygen report or block is
// written.
TEST(TransportReport, WithoutOxygenNothingReactsAndOnlyTheContaminantIsReported) {
  Closed d;
  d.oxygen = false;
  InMemoryRun r(d.text());
  r.simulate();
  const auto rep = r.report();
  EXPECT_TRUE(find_all(rep, "1CONCENTRATION OF OXYGEN").empty());
  EXPECT_TRUE(r.odrift().empty());
  const auto at = find_all(rep, CONTAMINANT_TITLE);
  ASSERT_EQ(at.size(), 3u);
  for (std::size_t k : {at[1], at[2]}) {
    EXPECT_EQ(rep[k + 11], "0    2    4    0    3    1");
    EXPECT_EQ(rep[k + 12], "0    1    6    3    2    0");
  }
  EXPECT_EQ(find_all(rep, "        MASS LOST W. BIODEG.   =  0.00000E+00").size(), 2u);
  // 20.75 mg/l-cells of 25000 units each, before and after.
  EXPECT_EQ(find_all(rep, "        PRESENT MASS DISSOLVED =  0.51875E+06").size(), 2u);
}

// A plume that does not change: a closed 5 by 5 grid (3 by 3 active cells), no
// flow, one step of one move. Each cell's particles carry its initial value,
// so the update finds that value again. With a porosity of 1/4 the update's
// term (THCK C POROS) AREA and the input's POROS (C THCK AREA) are the same
// number, so the present mass equals the initial mass if both sums run in one
// order: column by column. The maps are chosen so that row by row gives other
// last bits (checked below from the terms in both orders).
TEST(TransportReport, UnchangedPlumePrintsAChangeOfMassOfExactlyZero) {
  const float C[3][3] = {{1.17f, 0.59f, 7.68f}, {1.29f, 2.48f, 3.91f}, {8.71f, 0.81f, 4.49f}};
  const float O[3][3] = {{0.28f, 2.79f, 2.59f}, {6.93f, 9.57f, 4.47f}, {9.37f, 9.88f, 9.55f}};
  const auto map = [](const float(&v)[3][3]) {
    std::ostringstream s;
    s << "1 1.\n0 0 0 0 0\n";
    for (const auto& row : v) s << "0 " << row[0] << ' ' << row[1] << ' ' << row[2] << " 0\n";
    s << "0 0 0 0 0";
    return s.str();
  };
  tmx::testing::DataSet d;
  d.NX = d.NY = 5;
  d.NTIM = 1;
  d.IREACT = 1;
  d.params = "1.0 0.001 0.25 10. 0.0005 1. 86400. 100. 100. 0.3 0.5 1.";
  d.reaction = "0.25 2. 0. 0. 0.";
  d.conc = map(C);
  d.oxy = map(O);
  InMemoryRun r(d.text());
  r.simulate();
  const Model& m = r.run.m;
  ASSERT_EQ(m.NMOV, 1);

  // POROS x M or DK RHOB x M, M = (value x THCK) x AREA, added to a REAL sum.
  const auto sum = [](const float(&v)[3][3], float k, bool by_columns) {
    float acc = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const float c = by_columns ? v[j][i] : v[i][j];
        acc = static_cast<float>(double{acc} + double{k} * (double{c * 20.0f} * 10000.0));
      }
    return acc;
  };
  EXPECT_EQ(m.CMINIT, sum(C, 0.25f, true));
  EXPECT_EQ(m.CMSRB0, sum(C, 0.5f, true));
  EXPECT_EQ(m.OMINIT, sum(O, 0.25f, true));
  ASSERT_NE(sum(C, 0.25f, false), sum(C, 0.25f, true));
  ASSERT_NE(sum(O, 0.25f, false), sum(O, 0.25f, true));

  EXPECT_EQ(find_all(r.report(), "        CHANGE MASS DISSOLVED  =  0.00000E+00").size(), 2u)
      << "contaminant and oxygen";
}

// ------------------------------------------------------ observation-well rings

// One observation table as its layouts give it, for the two closed-aquifer
// wells: (3,2) inside the subgrid with initial concentration c0 and samples c,
// (8,3) outside with the note and zero concentrations; slot J holds the
// sample taken at (first + J) hundredths of a year.
std::vector<std::string> obs_table(bool oxygen, bool steady, float c0, float c, int ns, int first) {
  std::vector<std::string> t;
  std::string title = "1CLOSED AQUIFER, TWO SOLUTES, NO FLOW";
  title.resize(81, ' ');  // carriage control and the 80 characters of 10A8
  for (const char* l : {title.c_str(), "", ""}) t.emplace_back(l);
  t.push_back(std::string("0     TIME VERSUS HEAD AND CONCENTRATION") + (oxygen ? "(O2)" : "") +
              " AT SELECTED OBSERVATION POINTS");
  t.emplace_back("");
  t.emplace_back("               PUMPING PERIOD NO.    1");
  for (int i = 0; i < 4; ++i) t.emplace_back("");
  t.push_back((steady ? "0" + std::string(15, ' ') + "STEADY-STATE SOLUTION"
                      : "0" + std::string(16, ' ') + "TRANSIENT  SOLUTION") +
              (oxygen ? " FOR OXYGEN" : ""));
  for (int i = 0; i < 4; ++i) t.emplace_back("");
  const auto row = [](int j, double head, double conc, double years) {
    char b[128];
    std::snprintf(b, sizeof b, " %58s%2d      %7.1f        %7.1f        %7.3f", "", j, head, conc,
                  years);
    return std::string(b);
  };
  for (int k = 1; k <= 2; ++k) {
    t.emplace_back(
        "0                    OBS.WELL NO.    X    Y                 N      HEAD (FT)    "
        "CONC.(MG/L)    TIME (YEARS)");
    t.emplace_back("");
    t.emplace_back(k == 1 ? "                          1          3    2"
                          : "                          2          8    3");
    t.emplace_back("");
    t.emplace_back("");
    if (k == 2) {
      t.emplace_back("    ** NOTE **  THIS OBS. WELL IS LOCATED OUTSIDE");
      t.emplace_back("                OF THE TRANSPORT SUBGRID");
    }
    t.push_back(row(0, 100.0, k == 1 ? double{c0} : 0.0, 0.0));
    for (int j = 1; j <= ns; ++j)
      t.push_back(row(j, 100.0, k == 1 ? double{c} : 0.0, (first + j) / 100.0));
  }
  return t;
}

// Where each observation table begins: its title page precedes the first
// heading by three lines.
std::vector<std::size_t> tables(const std::vector<std::string>& rep) {
  std::vector<std::size_t> at;
  for (std::size_t i = 3; i < rep.size(); ++i)
    if (rep[i].rfind("0     TIME VERSUS HEAD AND CONCENTRATION", 0) == 0) at.push_back(i - 3);
  return at;
}

struct RingCase {
  const char* name;
  bool steady;
  int NTIM;
  std::string params;
  int32_t nmov;  // 0: as the stability criteria give it (one move)
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class ObservationRing : public ::testing::TestWithParam<RingCase> {};

// Sixty samples 0.01 year apart: the table due at the 50th (step 50 of a
// transient period, move 50 of a steady step) lists slots 1-50; the period-end
// table lists 10 slots, which hold samples 51 to 60, then at 0.51 to 0.60
// years. 0.01 year = 315576 s, and 0.6 year is 60 x 315576 s.
TEST_P(ObservationRing, FiftySlotsThenTheTenThatFollow) {
  const RingCase& c = GetParam();
  Closed d;
  d.NTIM = c.NTIM;
  d.NPNT = 100;  // no report due to NPNT within the run
  d.NPNTMV = 0;  // 999: no intermediate report
  d.params = c.params;
  InMemoryRun r(d.text());
  r.simulate(c.nmov ? with_moves(c.nmov) : Procedures::standard());
  const auto rep = r.report();
  const auto at = tables(rep);
  ASSERT_EQ(at.size(), 4u)
      << "contaminant and oxygen tables at the 50th sample and at the period end";
  // Well (3,2) is subgrid cell (2,1): contaminant 4 -> 3, oxygen 3 -> 0.
  expect_block(rep, at[0], obs_table(false, c.steady, 4, 3, 50, 0),
               std::string(c.name) + " contaminant at 50");
  expect_block(rep, at[1], obs_table(true, c.steady, 3, 0, 50, 0),
               std::string(c.name) + " oxygen at 50");
  expect_block(rep, at[2], obs_table(false, c.steady, 4, 3, 10, 50),
               std::string(c.name) + " contaminant at end");
  expect_block(rep, at[3], obs_table(true, c.steady, 3, 0, 10, 50),
               std::string(c.name) + " oxygen at end");
  if (c.steady) {
    // Move 50 asks for the table form only: the table follows the oxygen
    // update's status line of move 50 and is followed by the next move.
    EXPECT_EQ(rep[at[0] - 1].rfind("   TIM(N)   = ", 0), 0u) << rep[at[0] - 1];
    const std::size_t after = at[1] + obs_table(true, true, 3, 0, 50, 0).size();
    ASSERT_LT(after, rep.size());
    EXPECT_EQ(rep[after].rfind("0  NP       = ", 0), 0u) << rep[after];
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ObservationRing,
                         ::testing::Values(
                             // 60 steps of 315576 s (TIMX = 1) in a period of one year.
                             RingCase{"Transient", false, 60,
                                      "1.0 0.001 0.25 0. 0.001 1. 315576. 100. 100. 0.3 0.5 1.", 0},
                             // One steady step of 0.6 year, split into 60 moves.
                             RingCase{"Steady", true, 1,
                                      "0.6 0.001 0.25 0. 0. 1. 315576. 100. 100. 0.3 0.5 1.", 60}),
                         [](const auto& test) { return std::string(test.param.name); });

// A steady step that is not the period's last also lists the ring in its
// map-form report: NS = NMOV = 1 slot, sampled after the move at SUMTCH.
TEST(TransportReport, SteadyStepBeforeThePeriodsLastListsItsOneSlotAfterTheBalance) {
  Closed d;
  // PINT = 0.02 year in two steady steps of 0.01 year.
  d.params = "0.02 0.001 0.25 0. 0. 1.5 864000. 100. 100. 0.3 0.5 1.";
  InMemoryRun r(d.text());
  r.simulate();
  const auto rep = r.report();
  const auto at = tables(rep);
  // Step 1: contaminant and oxygen map forms with their tables; step 2 (the
  // period's last) none; the period end both tables again.
  ASSERT_EQ(at.size(), 4u);
  const auto c_table = obs_table(false, true, 4, 3, 1, 0);
  expect_block(rep, at[0], c_table, "steady contaminant table of step 1");
  EXPECT_EQ(rep[at[0] - 1], "        ERROR  (AS PERCENT)    =  0.00000E+00")
      << "right after the balance";
  EXPECT_EQ(rep[at[0] + c_table.size()], "1CONCENTRATION OF OXYGEN");
  expect_block(rep, at[1], obs_table(true, true, 3, 0, 1, 0), "steady oxygen table of step 1");
  // The samples of step 2 overwrite slot 1, at 0.02 year.
  expect_block(rep, at[2], obs_table(false, true, 4, 3, 1, 1), "steady contaminant table at end");
}

// ----------------------------------------------------------- the move switches

struct SwitchCase {
  int32_t nmov, npntmv;
  std::vector<int> intermediate;  // moves after which an intermediate report follows
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "NMOV " << c.nmov << ", NPNTMV " << c.npntmv;
}

class MoveSwitches : public ::testing::TestWithParam<SwitchCase> {};

// One transient step of NMOV moves: a map-form report (with its map-file block
// headed KPER, N and the move) after every NPNTMV-th move except the last; the
// driver's report after the last move heads its block with 0; the period-end
// report is a table and writes no block.
TEST_P(MoveSwitches, IntermediateReportsNameTheirMoveAndTheLastMoveIsTheDrivers) {
  const SwitchCase& c = GetParam();
  Closed d;
  d.NTIM = 1;
  d.NPNTMV = c.npntmv;
  d.NPDELC = 0;
  InMemoryRun r(d.text());
  r.simulate(with_moves(c.nmov));

  const auto header = [](int kper, int n, int third) {
    char b[64];
    std::snprintf(b, sizeof b, " %11d %11d %11d", kper, n, third);
    return std::string(b);
  };
  std::vector<std::string> want{header(0, 0, 0)};
  for (int mv : c.intermediate) want.push_back(header(1, 1, mv));
  want.push_back(header(1, 1, 0));
  // A block is its header and two lines per subgrid row (5 values: 4 + 1);
  // HDRIFT.TMX begins with its file header, ODRIFT.TMX does not.
  const auto block_headers = [](const std::vector<std::string>& file, std::size_t first) {
    std::vector<std::string> got;
    for (std::size_t i = first; i < file.size(); i += 5) got.push_back(file[i]);
    return got;
  };
  EXPECT_EQ(block_headers(r.hdrift(), 1), want);
  EXPECT_EQ(block_headers(r.odrift(), 0), want);

  // "NO. MOVES COMPLETED" of every map-form report, contaminant then oxygen.
  std::vector<std::string> moves_want;
  const auto moves_line = [](int k) {
    char b[64];
    std::snprintf(b, sizeof b, "  NO. MOVES COMPLETED = %5d", k);
    return std::string(b);
  };
  for (int k : {0, 0}) moves_want.push_back(moves_line(k));
  for (int mv : c.intermediate)
    for (int i = 0; i < 2; ++i) moves_want.push_back(moves_line(mv));
  for (int i = 0; i < 2; ++i) moves_want.push_back(moves_line(c.nmov));
  std::vector<std::string> moves_got;
  for (const auto& l : r.report())
    if (l.rfind("  NO. MOVES COMPLETED =", 0) == 0) moves_got.push_back(l);
  EXPECT_EQ(moves_got, moves_want);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveSwitches,
                         ::testing::Values(SwitchCase{7, 3, {3, 6}},  // none after move 7
                                           SwitchCase{6, 3, {3}},     // move 6 is the last
                                           SwitchCase{4, 2, {2}},
                                           SwitchCase{1, 1, {}},    // one move never reports itself
                                           SwitchCase{7, 0, {}}));  // 0 is read as 999

// The progress screen of a transport step: oxygen included, the step and its
// move count, then one line per move, each at its fixed position.
TEST(TransportReport, ProgressLinesOfTheTransportStep) {
  Closed d;
  d.NTIM = 1;
  d.NPNTMV = 3;
  InMemoryRun r(d.text());
  r.simulate(with_moves(7));
  const std::string esc(1, '\x1b');
  const auto erasel = [&](const char* pos) {
    return esc + "[" + pos + "H" + " " + esc + "[K\n" + esc + "[" + pos + "H";
  };
  // Free-format lines: the text, one blank, the integer in 11 columns.
  std::string want = erasel("12;01") + "Including oxygen computations\n" + erasel("14;11") +
                     "Time step number                  ...            1\n" + erasel("15;11") +
                     "Number of particle moves required ...            7\n" + "\n";
  for (int k = 1; k <= 7; ++k)
    want += erasel("17;11") + "Computing move number             ...            " +
            std::to_string(k) + "\n";
  const std::string con = r.console();
  const std::size_t at = con.find(esc + "[12;01H");
  ASSERT_NE(at, std::string::npos) << con;
  EXPECT_EQ(con.substr(at), want) << "the transport step's lines end the run's console output";
}

}  // namespace
}  // namespace tmx
