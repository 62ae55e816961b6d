// The head report and head file of whole runs whose NPNT skips step 1: a
// steady run reports its one flow solution after the step that computed it;
// its transient twin reports at the multiples of NPNT and the last step.
//
// The data set gives every head as a small binary number, so the solver's
// arithmetic is exact and every printed digit follows by hand:
//   5 by 3 grid of 64 ft cells (AREA = 4096 = 2**12 ft2); only cells (2,2) and
//   (4,2) are active, 10 ft thick, with column 3 inactive between them, so no
//   water flows between them. Both have the leakance 2**-20 1/s toward a
//   water table of 100 ft; a well withdraws 0.125 cfs at (2,2) and injects
//   0.125 cfs at (4,2).
//   Steady: the leakage carries the well's water, 4096 * 2**-20 * (100 - h) =
//   0.125, so 100 - h = 32: h = 68 at (2,2) and 132 at (4,2). The inactive
//   cells keep their initial head, 0.
//   Transient twin: S = 2**-20 with steps of 1 s, so S/dt equals the leakance
//   and each step gives h' = (h + 100 - 32)/2 at (2,2) and (h + 132)/2 at
//   (4,2): 84, 76, 72 and 116, 124, 128.
//   Steady times: PINT = 3 years in NTIM = 3 steps of one year, 31557600 s
//   (365.25 days). Volumes of step 1: 0.125 * 31557600 = 3944700 ft3 pumped,
//   injected, leaked in and leaked out; the inflows and outflows balance, so
//   the residual and its error are 0, and with S = 0 nothing comes from storage.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "report_lines.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace tmx {
namespace {

using Lines = std::vector<std::string>;
using tmx::testing::expect_block;

std::string two_cells(const char* storage) {
  std::ostringstream s;
  s << "TWO WELLS IN TWO ISOLATED LEAKY CELLS, HEADS EVERY SECOND STEP\n"
    // NTIM NPMP NX NY NPMAX NPNT NITP NUMOBS ITMAX NREC NPTPND NCODES ...
    << "3 1 5 3 1000 2 5 0 50 2 4 1 0 0 0 0 0 0\n"
    // PINT TOL POROS BETA S TIMX TINIT XDEL YDEL DLTRAT CELDIS ANFCTR
    << "3. 0.001 0.25 0. " << storage << " 1. 1. 64. 64. 0.3 0.5 1.\n"
    << "2 2 0.125 0. 0.\n4 2 -0.125 0. 0.\n"
    << "1 1.\n0 0 0 0 0\n0 0.01 0 0.01 0\n0 0 0 0 0\n"  // transmissivity
    << "0 10.\n0 0.\n0 1\n"                             // thickness, recharge, node codes
    << "1 9.5367431640625E-07 0. 0. 0. 0\n"             // code 1: leakance 2**-20
    << "0 100.\n0 0.\n0 0.\n";
  return s.str();
}

struct WholeRun {
  std::istringstream input, typed;
  std::ostringstream console, report, heads, hdrift, odrift;
  Console con{typed, console};
  Run run;

  explicit WholeRun(const std::string& data) : input(data), run(input, "two.dat", con) {
    run.rep.attach(report, "two.rep");
    run.heads.attach(heads, "HEADS.TMX");
    run.hdrift.attach(hdrift, "HDRIFT.TMX");
    run.odrift.attach(odrift, "ODRIFT.TMX");
    simulate(run);
  }
  Lines lines(const std::ostringstream& s) const { return tmx::testing::lines_of(s.str()); }
  std::vector<std::size_t> find(const std::string& text) const {
    const Lines l = lines(report);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i] == text) at.push_back(i);
    return at;
  }
};

const std::string HEAD_TITLE = "1HEAD DISTRIBUTION - ROW";

// A DOUBLE in a free-format record: 24 columns, F form from 1 up, E form for 0.
const std::string Z = "  0.000000000000000E+000";
std::string fixed(const char* digits) {
  std::string v = std::string(digits) + ".000000000000000";
  return std::string(24 - v.size(), ' ') + v;
}

// One head-file block: three rows of five values, three and two to a line.
Lines head_block(const char* west, const char* east) {
  return {" " + Z + " " + Z + " " + Z,           " " + Z + " " + Z,
          " " + Z + " " + fixed(west) + " " + Z, " " + fixed(east) + " " + Z,
          " " + Z + " " + Z + " " + Z,           " " + Z + " " + Z};
}

TEST(SteadyHeads, SteadyRunReportsTheFirstStepsSolutionWhateverNpnt) {
  WholeRun r(two_cells("0."));
  const Lines rep = r.lines(r.report);
  const auto at = r.find(HEAD_TITLE);
  // The initial heads, then the two header blocks of the report after step 1.
  ASSERT_EQ(at.size(), 3u) << "one head report after the initial one";
  const Lines header = {HEAD_TITLE,
                        " NUMBER OF TIME STEPS =     1",
                        "        TIME(SECONDS) =  0.31558E+08",
                        "        TIME(DAYS)    =  0.36525E+03",
                        "        TIME(YEARS)   =  0.10000E+01",
                        " "};
  const std::string e0 = " 0.00000E+00", v = "0.39447E+07", q = "0.12500E+00";
  Lines want = {"0", "", "   N =    1", "   NUMBER OF ITERATIONS =    1"};
  want.insert(want.end(), header.begin(), header.end());
  for (const char* row : {"0   0.0000000   0.0000000   0.0000000   0.0000000   0.0000000",
                          "0   0.0000000  68.0000000   0.0000000 132.0000000   0.0000000",
                          "0   0.0000000   0.0000000   0.0000000   0.0000000   0.0000000"})
    want.push_back(row);
  want.insert(want.end(), header.begin(), header.end());
  for (const char* row :
       {"0   0   0   0   0   0", "0   0  68   0 132   0", "0   0   0   0   0   0"})
    want.push_back(row);
  // Drawdowns 32 and -32; INT(-32 + 0.5) truncates to -31.
  for (const char* row : {"1DRAWDOWN", "       0    0    0    0    0",
                          "       0   32    0  -31    0", "       0    0    0    0    0"})
    want.push_back(row);
  for (const std::string& l : Lines{"0  CUMULATIVE MASS BALANCE -- (IN FT**3) ",
                                    "",
                                    "",
                                    "    RECHARGE AND INJECTION     = -" + v,
                                    "    PUMPAGE AND E-T WITHDRAWAL =  " + v,
                                    "    CUMULATIVE  NET  PUMPAGE   = " + e0,
                                    "    WATER RELEASE FROM STORAGE = " + e0,
                                    "    LEAKAGE INTO AQUIFER       =  " + v,
                                    "    LEAKAGE OUT OF AQUIFER     = -" + v,
                                    "    CUMULATIVE  NET  LEAKAGE   = " + e0,
                                    "0       MASS BALANCE RESIDUAL  = " + e0,
                                    "        ERROR  (AS PERCENT)    = " + e0,
                                    "",
                                    "0  RATE MASS BALANCE -- (IN C.F.S.) ",
                                    "",
                                    "",
                                    "    LEAKAGE INTO AQUIFER       =  " + q,
                                    "    LEAKAGE OUT OF AQUIFER     = -" + q,
                                    "    NET LEAKAGE    (QNET)      = " + e0,
                                    "    RECHARGE AND INJECTION     = -" + q,
                                    "    PUMPAGE AND E-T WITHDRAWAL =  " + q,
                                    "    NET WITHDRAWAL   (TPUM)    = " + e0,
                                    "1          STABILITY CRITERIA --- M.O.C."})
    want.push_back(l);
  // Right after the solver's lines of step 1, before its velocities.
  expect_block(rep, at[1] - 4, want, "head report of step 1");
  // Steps 2 and 3 reuse the solution and report no heads.
  EXPECT_EQ(r.find("   N =    2").size(), 0u);

  const Lines hf = r.lines(r.heads);
  const Lines block = head_block("68", "132");
  EXPECT_EQ(hf.size(), block.size()) << "one head map in HEADS.TMX";
  expect_block(hf, 0, block, "HEADS.TMX");
}

TEST(SteadyHeads, TransientTwinReportsAtTheMultiplesOfNpntAndTheLastStep) {
  WholeRun r(two_cells("9.5367431640625E-07"));
  const Lines rep = r.lines(r.report);
  const auto at = r.find(HEAD_TITLE);
  ASSERT_EQ(at.size(), 5u) << "the initial heads and the reports after steps 2 and 3";
  EXPECT_EQ(rep[at[1] + 1], " NUMBER OF TIME STEPS =     2");
  EXPECT_EQ(rep[at[1] + 7], "0   0.0000000  76.0000000   0.0000000 124.0000000   0.0000000");
  EXPECT_EQ(rep[at[3] + 1], " NUMBER OF TIME STEPS =     3");
  EXPECT_EQ(rep[at[3] + 7], "0   0.0000000  72.0000000   0.0000000 128.0000000   0.0000000");

  Lines want = head_block("76", "124");
  const Lines step3 = head_block("72", "128");
  want.insert(want.end(), step3.begin(), step3.end());
  const Lines hf = r.lines(r.heads);
  EXPECT_EQ(hf.size(), want.size()) << "the head maps of steps 2 and 3";
  expect_block(hf, 0, want, "HEADS.TMX");
}

}  // namespace
}  // namespace tmx
