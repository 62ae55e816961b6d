// The chemical mass balance block from accumulators set by hand, as a
// concentration update and a reaction pass would have left them: its lines,
// the two percentage errors, the second comparison and its divisor of 0.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/solute.hpp"
#include "report_lines.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"

namespace tmx {
namespace {

struct BalanceCase {
  const char* name;
  bool contaminant;
  std::function<void(Model&)> set;  // the accumulators of the solute
  // The printed values (E12.5) in the block's order: mass in and out across
  // the boundaries, pumped in and out, lost by biodegradation; for the
  // contaminant the three decays, the adsorbed and the initially adsorbed
  // mass; then inflow minus outflow, initial, present and changed dissolved
  // mass, change of mass stored, the residual and the first error; last the
  // second error, only where its comparison is printed.
  std::vector<std::string> values;
  float present;  // the stored present mass afterwards, less the latest pass
};

// The block's layouts with the values of a case.
std::vector<std::string> block(bool contaminant, const std::vector<std::string>& v) {
  std::vector<std::string> labels = {
      contaminant ? "MASS IN BOUNDARIES     = " : "MASS IN BOUDARIES      = ",
      "MASS OUT BOUNDARIES    = ", "MASS PUMPED IN         = ", "MASS PUMPED OUT        = ",
      "MASS LOST W. BIODEG.   = "};
  if (contaminant)
    for (const char* l :
         {"MASS LOST BY RADIO. DCY= ", "MASS LOST BY ANAER. DCY= ", "MASS LOST BY REAER. DCY= ",
          "MASS ADSORBED ON SOLIDS= ", "INITIAL MASS ADSORBED  = "})
      labels.push_back(l);
  for (const char* l :
       {"INFLOW MINUS OUTFLOW   = ", "INITIAL MASS DISSOLVED = ", "PRESENT MASS DISSOLVED = ",
        "CHANGE MASS DISSOLVED  = ", "CHANGE TOTL.MASS STORED= "})
    labels.push_back(l);
  const std::string of = contaminant ? ":" : " FOR OXYGEN:";
  std::vector<std::string> out = {
      " ", contaminant ? " CHEMICAL MASS BALANCE" : " CHEMICAL MASS BALANCE FOR OXYGEN", " "};
  std::size_t k = 0;
  for (const std::string& l : labels) out.push_back("        " + l + v.at(k++));
  out.push_back("      COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION" + of);
  out.push_back("        MASS BALANCE RESIDUAL  = " + v.at(k++));
  out.push_back("        ERROR  (AS PERCENT)    = " + v.at(k++));
  if (k < v.size()) {
    out.push_back("      COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED" + of);
    out.push_back("        ERROR  (AS PERCENT)    = " + v.at(k++));
  }
  EXPECT_EQ(k, v.size()) << "values left over";
  return out;
}

const std::string ZERO = " 0.00000E+00";

const BalanceCase CASES[] = {
    // 10 units entered across the boundaries and the initial mass was 10: the
    // divisor CMINIT + CMSRB0 - CMNET of the second error is exactly 0. Nothing
    // was stored (CMSTOR = 0), so RES = 10, E1 = 100 x 10 / 10 = 100, and the
    // second comparison is printed with 0, as the first error is when nothing
    // flowed in. The latest pass degraded 2: the present mass prints 8.
    {"ContaminantSecondErrorOverZeroPrintsZero",
     true,
     [](Model& m) {
       m.CMINIT = 10;
       m.CMBIN = 10;
       m.CMNET = 10;
       m.CMPRES = 10;
       m.CMDEG = 2;
     },
     {" 0.10000E+02", ZERO, ZERO, ZERO, " 0.20000E+01", ZERO, ZERO, ZERO, ZERO, ZERO,
      " 0.10000E+02", " 0.10000E+02", " 0.80000E+01", ZERO, ZERO, " 0.10000E+02", " 0.10000E+03",
      ZERO},
     8},
    // 10 injected (CMPIN = -10), the update found 11 dissolved, the latest pass
    // degraded 3, decay took 0.5; nothing at the start, so no second
    // comparison. RES = 10 - 11 - 0.5 = -1.5, TIN = 10, E1 = -15.
    {"ContaminantInjectedAndDecayedWithoutInitialMass",
     true,
     [](Model& m) {
       m.CMPIN = -10;
       m.CMNET = 10;
       m.CMPRES = 11;
       m.CMCHG = 11;
       m.CMSTOR = 11;
       m.CMDEG = 3;
       m.CMRAD = -0.5f;
     },
     {ZERO, ZERO, " 0.10000E+02", ZERO, " 0.30000E+01", "-0.50000E+00", ZERO, ZERO, ZERO, ZERO,
      " 0.10000E+02", ZERO, " 0.80000E+01", " 0.11000E+02", " 0.11000E+02", "-0.15000E+01",
      "-0.15000E+02"},
     8},
    // 5 of an initial 20 left through a well (OMPOUT = 5, OMNET = -5) and the
    // store lost 4 (OMSTOR = OMCHG = -4): RES = -5 - (-4) = -1; nothing came
    // in, so E1 = 0 and E2 = -100 x (-1) / (20 - (-5)) = 4.
    {"OxygenPumpedOutWithSecondError",
     false,
     [](Model& m) {
       m.OMINIT = 20;
       m.OMPOUT = 5;
       m.OMNET = -5;
       m.OMPRES = 16;
       m.OMCHG = -4;
       m.OMSTOR = -4;
     },
     {ZERO, ZERO, ZERO, "-0.50000E+01", ZERO, "-0.50000E+01", " 0.20000E+02", " 0.16000E+02",
      "-0.40000E+01", "-0.40000E+01", "-0.10000E+01", ZERO, " 0.40000E+01"},
     16},
    // 10 at the start, 10 in across the edges, 4 left: RES = 10 + 6 = 16,
    // E1 = 160; the second comparison is due (10 >= 10) but its divisor
    // 10 - 10 is 0, printed as an error of 0.
    {"OxygenSecondComparisonDueOverZero",
     false,
     [](Model& m) {
       m.OMINIT = 10;
       m.OMBIN = 10;
       m.OMNET = 10;
       m.OMPRES = 4;
       m.OMCHG = -6;
       m.OMSTOR = -6;
     },
     {" 0.10000E+02", ZERO, ZERO, ZERO, ZERO, " 0.10000E+02", " 0.10000E+02", " 0.40000E+01",
      "-0.60000E+01", "-0.60000E+01", " 0.16000E+02", " 0.16000E+03", ZERO},
     4},
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

class MassBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(MassBalance, BlockFromHandSetAccumulators) {
  const BalanceCase& c = GetParam();
  std::istringstream in;
  std::ostringstream out, rep;
  Console con{in, out};
  tmx::Run run{in, "t.dat", con};
  run.rep.attach(rep, "t.rep");
  c.set(run.m);
  Solute s = c.contaminant ? contaminant(run.m) : oxygen(run.m);
  mass_balance(run, s);
  EXPECT_EQ(testing::crlf_lines(rep.str(), "report"), block(c.contaminant, c.values));
  EXPECT_EQ(s.MPRES, c.present) << "the stored present mass loses the latest pass";
}

INSTANTIATE_TEST_SUITE_P(Cases, MassBalance, ::testing::ValuesIn(CASES),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tmx
