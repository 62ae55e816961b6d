// Exact report text of the flow procedures, worked out by hand from their
// layouts: the head report, the solver's lines and stop, the stability block,
// the coefficient printout, the velocity printout and the punch file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/flow_rig.hpp"
#include "model/errors.hpp"

namespace tmx::test {
namespace {

using Lines = std::vector<std::string>;

void expect_lines(const Lines& got, const Lines& want) {
  const std::size_t n = std::max(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string g = i < got.size() ? got[i] : "<missing>";
    const std::string w = i < want.size() ? want[i] : "<none>";
    EXPECT_EQ(g, w) << "line " << i + 1;
  }
}

std::string rep(int n, char c = ' ') { return std::string(static_cast<std::size_t>(n), c); }

// 3 x 3 grid, only the centre cell active; heads 12.5 around it.
void small_grid(Rig& r) {
  Model& m = r.m;
  m.THCK(2, 2) = 10;
  for (int iy = 1; iy <= 3; ++iy)
    for (int ix = 1; ix <= 3; ++ix) m.WT(ix, iy) = 12.5;
  r.copy_initial_heads();
}

TEST(HeadReportText, InitialHeadsOnly) {
  Rig r(3, 3);
  small_grid(r);
  r.m.HK(2, 2) = 7.25;
  head_report(r.run);
  const std::string zero = " 0.00000E+00";  // G12.5 and E12.5 of 0
  expect_lines(r.report_lines(),
               {"1HEAD DISTRIBUTION - ROW", " NUMBER OF TIME STEPS =     0",
                "        TIME(SECONDS) = " + zero, "        TIME(DAYS)    = " + zero,
                "        TIME(YEARS)   = " + zero, " ", "0  12.5000000  12.5000000  12.5000000",
                "0  12.5000000   7.2500000  12.5000000", "0  12.5000000  12.5000000  12.5000000"});
  EXPECT_EQ(r.heads.str(), "");  // no head-file record at N = 0
}

TEST(HeadReportText, AfterAStepWithDrawdownAndBalance) {
  // Centre head 10.25 after one day; well 0.5 cfs, leakance 1e-6 toward the
  // water table 12.5, S = 0.001, cells of 100 x 100 ft. By hand:
  //   drawdown 2.25 prints INT(2.75) = 2; storage 1e4 * 0.001 * 2.25 = 22.5
  //   leakage (12.5 - 10.25) * 1e4 * 1e-6 = 0.0225 into the aquifer
  //   in = 22.5 - 0 + 1 = 23.5, out = 23 - 0 = 23, residual 0.5,
  //   mean 23.25, error 50 / 23.25 = 2.1505 %
  Rig r(3, 3);
  small_grid(r);
  Model& m = r.m;
  m.S = 0.001;
  m.WELL(2, 2) = 0.5;
  m.LEAK(2, 2) = 1e-6;
  m.HK(2, 2) = 10.25;
  m.N = 1;
  m.SUMT = 86400;
  m.CUMPMP = 23;
  m.CUMLKI = 1;
  head_report(r.run);
  const Lines header = {"1HEAD DISTRIBUTION - ROW", " NUMBER OF TIME STEPS =     1",
                        "        TIME(SECONDS) =   86400.    ",
                        "        TIME(DAYS)    =  0.10000E+01",
                        // 86400 / 31557600 = 2.7379e-3
                        "        TIME(YEARS)   =  0.27379E-02", " "};
  Lines want = header;
  for (const char* row :
       {"0  12.5000000  12.5000000  12.5000000", "0  12.5000000  10.2500000  12.5000000",
        "0  12.5000000  12.5000000  12.5000000"})
    want.push_back(row);
  want.insert(want.end(), header.begin(), header.end());
  for (const char* row : {"0  13  13  13", "0  13  10  13", "0  13  13  13"}) want.push_back(row);
  want.push_back("1DRAWDOWN");
  for (const char* row : {"       0    0    0", "       0    2    0", "       0    0    0"})
    want.push_back(row);
  const std::string e0 = " 0.00000E+00";
  for (const std::string& l : {std::string("0  CUMULATIVE MASS BALANCE -- (IN FT**3) "),
                               std::string(),
                               std::string(),
                               "    RECHARGE AND INJECTION     = " + e0,
                               std::string("    PUMPAGE AND E-T WITHDRAWAL =  0.23000E+02"),
                               std::string("    CUMULATIVE  NET  PUMPAGE   =  0.23000E+02"),
                               std::string("    WATER RELEASE FROM STORAGE =  0.22500E+02"),
                               std::string("    LEAKAGE INTO AQUIFER       =  0.10000E+01"),
                               "    LEAKAGE OUT OF AQUIFER     = " + e0,
                               std::string("    CUMULATIVE  NET  LEAKAGE   =  0.10000E+01"),
                               std::string("0       MASS BALANCE RESIDUAL  =  0.50000    "),
                               std::string("        ERROR  (AS PERCENT)    =   2.1505    "),
                               std::string(),
                               std::string("0  RATE MASS BALANCE -- (IN C.F.S.) "),
                               std::string(),
                               std::string(),
                               std::string("    LEAKAGE INTO AQUIFER       =  0.22500E-01"),
                               "    LEAKAGE OUT OF AQUIFER     = " + e0,
                               std::string("    NET LEAKAGE    (QNET)      =  0.22500E-01"),
                               "    RECHARGE AND INJECTION     = " + e0,
                               std::string("    PUMPAGE AND E-T WITHDRAWAL =  0.50000E+00"),
                               std::string("    NET WITHDRAWAL   (TPUM)    =  0.50000E+00")})
    want.push_back(l);
  expect_lines(r.report_lines(), want);

  // One free-format record per row: a blank, then three DOUBLE fields of 24
  // columns (F24.15 for 1 <= |v| < 1e7), one blank between them.
  const std::string f125 = rep(6) + "12.500000000000000", f1025 = rep(6) + "10.250000000000000";
  const std::string outer = " " + f125 + " " + f125 + " " + f125 + "\r\n";
  EXPECT_EQ(r.heads.str(), outer + " " + f125 + " " + f1025 + " " + f125 + "\r\n" + outer);
}

TEST(HeadReportText, NoFlowAtAllGivesAnErrorOfZero) {
  Rig r(3, 3);
  small_grid(r);
  r.m.N = 2;
  head_report(r.run);
  const Lines lines = r.report_lines();
  ASSERT_GE(lines.size(), 9u);
  // Total in and total out are both 0: the mean is 0 and the error stays 0.
  EXPECT_EQ(lines[lines.size() - 11], "        ERROR  (AS PERCENT)    =  0.00000E+00");
}

TEST(HeadReportText, RoundedHeadsTruncateAfterAddingOneHalf) {
  Rig r(3, 3);
  small_grid(r);
  r.m.N = 1;
  r.m.HK(1, 2) = -12.5;  // INT(-12.0) = -12
  r.m.HK(2, 2) = 12.5;   // INT(13.0) = 13
  r.m.HK(3, 2) = 10000;  // too wide for I4
  head_report(r.run);
  const Lines lines = r.report_lines();
  EXPECT_EQ(lines[16], "0 -12  13****");
}

// ---------------------------------------------------------------------------
// The solver's own lines.

// A 6 x 5 transient aquifer around one well.
void pumped(Rig& r) {
  r.uniform(0.01, 10);
  r.m.S = 1e-3;
  r.m.WELL(3, 3) = 0.01;
  r.finish_input(20);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(SolverText, StepLinesAndOneProgressLinePerIteration) {
  Rig r(6, 5);
  pumped(r);
  r.m.TOL = 1e-8;
  r.step(600);
  const Lines lines = r.report_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "   N =    1");
  ASSERT_EQ(lines[3].substr(0, 26), "   NUMBER OF ITERATIONS = ");
  const int iter = std::stoi(lines[3].substr(26));
  EXPECT_GT(iter, 2);
  // Each iteration erases row 10 from column 3 and shows the iterations done so far.
  const std::string console = r.out.str();
  const std::string esc = "\x1b";
  const std::string erase = esc + "[10;03H" + " " + esc + "[K\n" + esc + "[10;03H";
  EXPECT_EQ(count(console, erase), iter);
  for (int k = 0; k < iter; ++k) {
    std::string n = std::to_string(k);
    EXPECT_EQ(count(console, "             Iteration Number      ... " +
                                 rep(12 - static_cast<int>(n.size())) + n + "\n"),
              1)
        << k;
  }
  EXPECT_EQ(count(console, "Iteration Number"), iter);
}

TEST(SolverText, IterationLimitWritesTheMessageAndTheFinalHeadReport) {
  Rig r(6, 5);
  pumped(r);
  r.m.TOL = 0;
  r.m.ITMAX = 2;
  EXPECT_THROW(r.step(600), SolverStop);
  const Lines lines = r.report_lines();
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0     ***   EXECUTION TERMINATED -- MAX. NO. ITERATIONS EXCEEDED   ***");
  EXPECT_EQ(lines[1], rep(26) + "FINAL OUTPUT FOLLOWS:");
  EXPECT_EQ(lines[2], "1HEAD DISTRIBUTION - ROW");
  EXPECT_EQ(lines[3], " NUMBER OF TIME STEPS =     1");
  EXPECT_EQ(count(r.rep.str(), "1DRAWDOWN"), 1);
  EXPECT_EQ(count(r.rep.str(), "NUMBER OF ITERATIONS"), 0);
  // The head file received the final map: NY records of two lines each (6 values).
  EXPECT_EQ(count(r.heads.str(), "\r\n"), 10);
}

// ---------------------------------------------------------------------------
// Stability block.

TEST(StabilityText, CeldisLimitsUniformFlow) {
  // u = 2e-6 ft/s in x only; CELDIS 0.5 of 100 ft gives 2.5e7 s; TIM(N) =
  // 1.1e8 s needs INT(4.4) + 1 = 5 moves of 2.2e7 s. TMV = 1.1e8 * 1e5.
  Rig r(8, 6);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= 6; ++iy)
    for (int ix = 1; ix <= 8; ++ix) r.m.HK(ix, iy) = 100 - 0.5 * ix;
  r.m.N = 1;
  r.m.TIM[1] = 1.1e8;
  velocity_and_stability(r.run);
  expect_lines(
      r.report_lines(),
      {"1          STABILITY CRITERIA --- M.O.C.", "", "", "0     FLUID VELOCITIES",
       "  VMAX =  2.00E-06     VMAY =  1.00E-10", "  VMXBD=  2.00E-06     VMYBD=  1.00E-10",
       "0 TMV (MAX. INJ.) =  0.11000E+14", "  TIMV (CELDIS)   =  0.25000E+08",
       "0 TIMV =  2.50E+07     NTIMV =     4     NMOV =     5", "", "   TIM (N)  =  0.11000E+09",
       "   TIMEVELO =  0.22000E+08", "0          THE LIMITING STABILITY CRITERION IS CELDIS"});
}

TEST(StabilityText, InjectionLimitsRetardedTransportWithoutFlow) {
  // Flat heads, RF = 2, an injection well of 0.01 cfs at (4, 4) in the
  // subgrid (3,3)..(5,4): q = -1e-6 ft/s; t = 0.25 * 10 / 1e-6 = 2.5e6 s (the
  // retarded time 5e6 s is the larger). BETA = 10 but no flow: no dispersion.
  Rig r(9, 8);
  r.uniform(1e-3, 10);
  r.finish_input(50);
  set_subgrid(r.m, 3, 3, 5, 4);
  r.m.POROS = 0.25f;
  r.m.RF = 2;
  r.m.BETA = 10;
  r.m.NPNTD = 1;
  r.m.WELL(4, 4) = -0.01;
  r.m.N = 1;
  r.m.TIM[1] = 1.1e7;
  velocity_and_stability(r.run);
  const std::string fluid1 = "  VMAX =  1.00E-10     VMAY =  1.00E-10";
  const std::string fluid2 = "  VMXBD=  1.00E-10     VMYBD=  1.00E-10";
  const std::string warning = "0     *** WARNING ***  DECREASE CRITERIA IN E 230-260";
  Lines want = {"1          STABILITY CRITERIA --- M.O.C.",
                "",
                "",
                "0     FLUID VELOCITIES",
                fluid1,
                fluid2,
                "0     EFFECTIVE SOLUTE VELOCITIES",
                "  VMAX =  5.00E-11     VMAY =  5.00E-11",
                "  VMXBD=  5.00E-11     VMYBD=  5.00E-11",
                "0     EFFECTIVE OXYGEN VELOCITIES",
                fluid1,
                fluid2,
                warning,
                warning,
                "0 TMV (MAX. INJ.) =  0.25000E+07",
                "  TIMV (CELDIS)   =  0.50000E+12",
                "0 TIMV =  2.50E+06     NTIMV =     4     NMOV =     5",
                "",
                "   TIM (N)  =  0.11000E+08",
                "   TIMEVELO =  0.22000E+07",
                "   TIMEDISP =    NO LIMIT (NO DISPERSION IN SUBGRID)",
                "0 TIMV =  2.20E+06     NTIMD =     0     NMOV =     5",
                "0          THE LIMITING STABILITY CRITERION IS MAXIMUM INJECTION RATE",
                rep(16) + "MAX. INJECTION OCCURS AT CELL IX =   4  IY =   4",
                "1DISPERSION EQUATION COEFFICIENTS          =(D-IJ)*(B)/(GRID FACTOR)"};
  for (const char* name : {"XX", "YY", "XY", "YX"}) {
    want.push_back("0" + rep(35) + name + " COEFFICIENT");
    want.push_back("");
    // NMX = 3 values of 0 in 1PE11.2.
    for (int row = 0; row < 2; ++row)
      want.push_back(" " + rep(3) + "0.00E+00" + rep(3) + "0.00E+00" + rep(3) + "0.00E+00");
  }
  expect_lines(r.report_lines(), want);
}

TEST(StabilityText, StepShorterThanEveryLimitIsOneMove) {
  Rig r(8, 6);
  r.uniform(1e-3, 10);
  r.finish_input(50);
  r.m.N = 1;
  r.m.TIM[1] = 3600;
  velocity_and_stability(r.run);
  const Lines lines = r.report_lines();
  EXPECT_EQ(lines.back(),
            "0          *TIME INCREMENT FOR SOLUTE TRANSPORT EQUALS TIME STEP FOR FLOW*");
  EXPECT_EQ(lines[lines.size() - 2], "   TIMEVELO =   3600.0    ");
}

TEST(StabilityText, DispersionThatNeedsMoreMovesNamesBeta) {
  Rig r(8, 6);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= 6; ++iy)
    for (int ix = 1; ix <= 8; ++ix) r.m.HK(ix, iy) = 100 - 0.5 * ix;
  r.m.WELL(4, 3) = -0.01;  // the injection limit (2.5e6 s) would govern the velocities
  r.m.BETA = 1000;
  r.m.DLTRAT = 0.1f;
  r.m.N = 1;
  r.m.TIM[1] = 1.2e7;
  velocity_and_stability(r.run);
  const Lines lines = r.report_lines();
  // Without dispersion: INT(1.2e7 / 2.5e6) + 1 = 5 moves. TIMEDISP = 0.5 / 2.2e-7
  // = 2.2727e6 s asks INT(5.28) + 1 = 6 moves of 2e6 s.
  EXPECT_EQ(lines[lines.size() - 3], "   TIMEDISP =  0.22727E+07");
  EXPECT_EQ(lines[lines.size() - 2], "0 TIMV =  2.00E+06     NTIMD =     5     NMOV =     6");
  EXPECT_EQ(lines.back(), "0          THE LIMITING STABILITY CRITERION IS BETA");
}

// ---------------------------------------------------------------------------
// Velocity printout and punch file.

TEST(VelocityText, PrintoutAndPunchAtTheFirstStep) {
  Rig r(8, 6);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= 6; ++iy)
    for (int ix = 1; ix <= 8; ++ix) r.m.HK(ix, iy) = 100 - 0.5 * ix;
  r.m.N = 1;
  r.m.TIM[1] = 3600;
  r.m.NPNTVL = 1;
  r.m.NPNCHV = 1;
  velocity_and_stability(r.run);
  const Lines lines = r.report_lines();
  const std::string z = "   0.000E+00", half = "   1.000E-06", full = "   2.000E-06";
  ASSERT_GT(lines.size(), 30u);
  EXPECT_EQ(lines[0], "1X VELOCITIES");
  EXPECT_EQ(lines[1], rep(26) + "AT NODES");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], " " + z + z + z + z + z + z + z + z);
  EXPECT_EQ(lines[4], " " + z + half + full + full + full + full + half + z);
  EXPECT_EQ(lines[9], "0" + rep(25) + "ON BOUNDARIES");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[12], " " + z + full + full + full + full + full + z + z);
  EXPECT_EQ(lines[17], "1Y VELOCITIES");
  EXPECT_EQ(lines[34], "1          STABILITY CRITERIA --- M.O.C.");

  // Header: 2I4, 2F10.1, 2F10.7 with NX, NY, XDEL, YDEL, VMAX, VMAY; then per
  // row the VX and the VY values, 8F10.7, without carriage control.
  const std::string pz = " 0.0000000", ph = " 0.0000010", pf = " 0.0000020";
  Lines want = {"   8   6     100.0     100.0 0.0000020 0.0000000"};
  for (int iy = 1; iy <= 6; ++iy) {
    const bool inner = iy >= 2 && iy <= 5;
    want.push_back(inner ? pz + ph + pf + pf + pf + pf + ph + pz
                         : pz + pz + pz + pz + pz + pz + pz + pz);
    want.push_back(pz + pz + pz + pz + pz + pz + pz + pz);
  }
  expect_lines(testing::lines_of(r.punch.str()), want);

  // Not at a later step with option 1.
  Rig later(8, 6);
  later.uniform(1e-3, 10);
  later.finish_input(0);
  later.m.N = 2;
  later.m.TIM[2] = 3600;
  later.m.NPNTVL = 1;
  later.m.NPNCHV = 1;
  velocity_and_stability(later.run);
  EXPECT_EQ(later.punch.str(), "");
  EXPECT_EQ(later.report_lines()[0], "1          STABILITY CRITERIA --- M.O.C.");
}

}  // namespace
}  // namespace tmx::test
