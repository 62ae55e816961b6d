// The report scan on small hand-written reports: which head headers carry a
// head-file map, fields printed as asterisks, and where a mass balance ends.
#include "maps/maps_rig.hpp"
#include "maps/run_files.hpp"

namespace tmx::test {
namespace {

class Scan : public RunFolder {
 protected:
  maps::ReportScan scan(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    put("r.rep", t);
    return maps::scan_report((dir_ / "r.rep").string());
  }
};

std::vector<std::string> head_header(int n, const char* t) {
  return {"1HEAD DISTRIBUTION - ROW",
          " NUMBER OF TIME STEPS = " + std::to_string(n),
          std::string("        TIME(SECONDS) = ") + t,
          "        TIME(DAYS)    =  0.10000E+01",
          "        TIME(YEARS)   =  0.27379E-02",
          " "};
}

TEST_F(Scan, OneHeadMapPerReportAfterStepZero) {
  // The initial report prints its header once and writes no map; a later
  // report prints it twice, the map going out after the second. Two reports
  // at the same step (a later period) stay two maps.
  std::vector<std::string> r;
  for (const auto& h :
       {head_header(0, "0.0"), head_header(5, "0.11394E+07"), head_header(5, "0.11394E+07"),
        head_header(5, "0.20000E+07"), head_header(5, "0.20000E+07")})
    r.insert(r.end(), h.begin(), h.end());
  const maps::ReportScan s = scan(r);
  ASSERT_EQ(s.heads.size(), 2u);
  EXPECT_EQ(s.heads[0].line, 13);  // the second header of the first report
  EXPECT_EQ(s.heads[0].t, 1139400.0);
  EXPECT_EQ(s.heads[1].t, 2000000.0);
  EXPECT_EQ(s.heads[1].years, 0.0027379);
}

TEST_F(Scan, AsterisksAreNoValueAndAWellBeyondColumn99IsKnownByItsNumber) {
  const maps::ReportScan s = scan({
      "0     TIME VERSUS HEAD AND CONCENTRATION AT SELECTED OBSERVATION POINTS",
      "0                    OBS.WELL NO.    X    Y                 N      HEAD (FT)    CONC.(MG/L) "
      "   TIME (YEARS)",
      "",
      "                          1         **   42",
      "",
      std::string(59, ' ') + " 0      100.0            0.0          0.000",
      std::string(59, ' ') + " 1    *******            2.5          0.125",
      "0  NP       =         1234          IMOV     =    7",
  });
  ASSERT_EQ(s.tables.size(), 1u);
  ASSERT_EQ(s.tables[0].wells.size(), 1u);
  const maps::ObsWell& w = s.tables[0].wells[0];
  EXPECT_EQ(w.ix, 0);
  EXPECT_EQ(w.iy, 42);
  ASSERT_EQ(w.rows.size(), 2u);  // the move line after the table is not a sample
  EXPECT_TRUE(std::isnan(w.rows[1].head));
  EXPECT_EQ(w.rows[1].conc, 2.5);
  EXPECT_EQ(w.rows[1].years, 0.125);
}

TEST_F(Scan, MassBalanceEndsAfterItsLastComparison) {
  const maps::ReportScan s = scan({
      " CHEMICAL MASS BALANCE",
      " ",
      "        MASS IN BOUNDARIES     =  0.15000E+01",
      " ",
      "      COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION:",
      "        MASS BALANCE RESIDUAL  =  0.12500E+00",
      "        ERROR  (AS PERCENT)    =  0.25000E+01",
      "0  NP       =         1234          IMOV     =    7",
      " CHEMICAL MASS BALANCE FOR OXYGEN",
      "        MASS IN BOUDARIES      =  0.20000E+01",
      "        ERROR  (AS PERCENT)    =  0.00000E+00",
      " ",
      "      COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED FOR OXYGEN:",
      "        ERROR  (AS PERCENT)    = -0.12500E+01",
      "   TIM(N)   =  86400.        TIMV     =  43200.",
  });
  ASSERT_EQ(s.conc_balance.items.size(), 3u);
  EXPECT_EQ(s.conc_balance.items[2].label, "ERROR  (AS PERCENT)");
  EXPECT_EQ(s.conc_balance.items[2].value, "0.25000E+01");
  ASSERT_EQ(s.oxy_balance.items.size(), 3u);
  EXPECT_EQ(s.oxy_balance.items[0].label, "MASS IN BOUDARIES");
  EXPECT_EQ(s.oxy_balance.items[2].value, "-0.12500E+01");
}

}  // namespace
}  // namespace tmx::test
