// The chemical mass balance block: its lines from the accumulators, and the
// second percentage error when the net inflow equals the initial mass exactly.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/solute.hpp"
#include "transport/conc_report.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  while (b < s.size()) {
    const std::size_t e = s.find("\r\n", b);
    out.push_back(s.substr(b, e - b));
    b = e + 2;
  }
  return out;
}

struct BalanceRun {
  std::istringstream in;
  std::ostringstream out, rep;
  tmx::Console con{in, out};
  tmx::Run run{in, "t.dat", con};
  BalanceRun() { run.rep.attach(rep, "t.rep"); }
};

// 10 units entered across the boundaries and the initial mass was 10: the
// divisor CMINIT + CMSRB0 - CMNET of the second error is exactly 0. Nothing
// was stored (CMSTOR = 0), so RES = 10, E1 = 100 * 10 / 10 = 100, and the
// second comparison is printed with 0, as the first error is when nothing
// flowed in.
TEST(MassBalance, SecondErrorWithZeroDivisorPrintsZero) {
  BalanceRun b;
  tmx::Model& m = b.run.m;
  m.CMINIT = 10;
  m.CMBIN = 10;
  m.CMNET = 10;
  m.CMPRES = 10;
  m.CMDEG = 2;  // the latest pass degraded 2: the present mass prints 8
  tmx::Solute s = tmx::contaminant(m);
  tmx::mass_balance(b.run, s);
  const std::vector<std::string> expected = {
      " ",
      " CHEMICAL MASS BALANCE",
      " ",
      "        MASS IN BOUNDARIES     =  0.10000E+02",
      "        MASS OUT BOUNDARIES    =  0.00000E+00",
      "        MASS PUMPED IN         =  0.00000E+00",
      "        MASS PUMPED OUT        =  0.00000E+00",
      "        MASS LOST W. BIODEG.   =  0.20000E+01",
      "        MASS LOST BY RADIO. DCY=  0.00000E+00",
      "        MASS LOST BY ANAER. DCY=  0.00000E+00",
      "        MASS LOST BY REAER. DCY=  0.00000E+00",
      "        MASS ADSORBED ON SOLIDS=  0.00000E+00",
      "        INITIAL MASS ADSORBED  =  0.00000E+00",
      "        INFLOW MINUS OUTFLOW   =  0.10000E+02",
      "        INITIAL MASS DISSOLVED =  0.10000E+02",
      "        PRESENT MASS DISSOLVED =  0.80000E+01",
      "        CHANGE MASS DISSOLVED  =  0.00000E+00",
      "        CHANGE TOTL.MASS STORED=  0.00000E+00",
      "      COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION:",
      "        MASS BALANCE RESIDUAL  =  0.10000E+02",
      "        ERROR  (AS PERCENT)    =  0.10000E+03",
      "      COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED:",
      "        ERROR  (AS PERCENT)    =  0.00000E+00",
  };
  EXPECT_EQ(lines_of(b.rep.str()), expected);
  EXPECT_EQ(m.CMPRES, 8.0f);  // the stored value is reduced too
}

// Oxygen: 5 of an initial 20 left through a well (OMPOUT = 5, OMNET = -5) and
// the store lost 4 (OMSTOR = OMCHG = -4): RES = -5 - (-4) = -1; nothing came
// in, so E1 = 0 and E2 = -100 * (-1) / (20 - (-5)) = 4.
TEST(MassBalance, OxygenLinesAndSecondError) {
  BalanceRun b;
  tmx::Model& m = b.run.m;
  m.OMINIT = 20;
  m.OMPOUT = 5;
  m.OMNET = -5;
  m.OMPRES = 16;
  m.OMCHG = -4;
  m.OMSTOR = -4;
  tmx::Solute s = tmx::oxygen(m);
  tmx::mass_balance(b.run, s);
  const std::vector<std::string> expected = {
      " ",
      " CHEMICAL MASS BALANCE FOR OXYGEN",
      " ",
      "        MASS IN BOUDARIES      =  0.00000E+00",
      "        MASS OUT BOUNDARIES    =  0.00000E+00",
      "        MASS PUMPED IN         =  0.00000E+00",
      "        MASS PUMPED OUT        = -0.50000E+01",
      "        MASS LOST W. BIODEG.   =  0.00000E+00",
      "        INFLOW MINUS OUTFLOW   = -0.50000E+01",
      "        INITIAL MASS DISSOLVED =  0.20000E+02",
      "        PRESENT MASS DISSOLVED =  0.16000E+02",
      "        CHANGE MASS DISSOLVED  = -0.40000E+01",
      "        CHANGE TOTL.MASS STORED= -0.40000E+01",
      "      COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION FOR OXYGEN:",
      "        MASS BALANCE RESIDUAL  = -0.10000E+01",
      "        ERROR  (AS PERCENT)    =  0.00000E+00",
      "      COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED FOR OXYGEN:",
      "        ERROR  (AS PERCENT)    =  0.40000E+01",
  };
  EXPECT_EQ(lines_of(b.rep.str()), expected);
}

}  // namespace
