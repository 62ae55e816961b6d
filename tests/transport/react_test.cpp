// The oxygen-limited reaction: each rule of the 3-to-1 degradation by hand,
// the thickness that weights a subgrid cell, and accumulators that hold the
// latest pass only.
#include <gtest/gtest.h>

#include <string>

#include "transport_rig.hpp"

namespace tmx::test {
namespace {

// One active cell (2,2) of a 3 by 3 grid: 100 ft cells, 10 ft thick,
// porosity 0.25, so W = POROS AREA = 2500 and W b = 25000. Every value below
// is a small integer times 25000 (or its half), exact in single precision.
constexpr float WB = 25000;

struct ReactCase {
  const char* name;
  float c, o;        // contaminant and oxygen before the pass
  float c1, o1;      // after
  float cdeg, odeg;  // masses booked, in units of W b
};

const ReactCase REACTIONS[] = {
    // T = 6 <= 9: all contaminant degraded, 6 of the oxygen used.
    {"EnoughOxygen", 2, 9, 0, 3, 2, 6},
    // T = 6 > 3: R = 1 degraded by the 3 of oxygen.
    {"OxygenLimits", 2, 3, 1, 0, 1, 3},
    // T = 6 = 6 takes the first rule.
    {"ExactlyEnough", 2, 6, 0, 0, 2, 6},
    {"NoContaminant", 0, 5, 0, 5, 0, 0},
    {"NoOxygen", 4, 0, 4, 0, 0, 0},
    // T = -3 <= 2: the first rule returns 3 of oxygen and books negative masses.
    {"NegativeContaminant", -1, 2, 0, 5, -1, -3},
};

class React : public ::testing::TestWithParam<ReactCase> {};

TEST_P(React, RulesOfOneCell) {
  const ReactCase& rc = GetParam();
  TransportRig r(3, 3);
  Model& m = r.m;
  m.CONC(2, 2) = rc.c;
  m.CONCO(2, 2) = rc.o;
  // An inactive subgrid cell follows the same rules but, with b = 0, books nothing.
  m.CONC(1, 2) = 2;
  m.CONCO(1, 2) = 9;
  REACT(r.run);
  EXPECT_EQ(m.CONC(2, 2), rc.c1);
  EXPECT_EQ(m.CONCO(2, 2), rc.o1);
  EXPECT_EQ(m.CMDEG, rc.cdeg * WB);
  EXPECT_EQ(m.OMDEG, rc.odeg * WB);
  EXPECT_EQ(m.CONC(1, 2), 0.0f);
  EXPECT_EQ(m.CONCO(1, 2), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, React, ::testing::ValuesIn(REACTIONS),
                         [](const auto& test) { return std::string(test.param.name); });

// Subgrid (3,2)-(5,4): subgrid cell (1,1) is weighted with THCK(3,2) = 7,
// not with a neighbour's thickness.
TEST(ReactPass, SubgridCellWeightedByItsPrimaryNode) {
  TransportRig r(7, 6);
  Model& m = r.m;
  r.subgrid(3, 2, 5, 4);
  m.THCK(3, 2) = 7;
  m.THCK(4, 2) = 11;
  m.THCK(3, 3) = 13;
  m.THCK(2, 2) = 17;
  m.CONC(1, 1) = 2;
  m.CONCO(1, 1) = 9;
  REACT(r.run);
  EXPECT_EQ(m.CMDEG, 2 * 2500 * 7.0f);
  EXPECT_EQ(m.OMDEG, 6 * 2500 * 7.0f);
  EXPECT_EQ(m.CONCO(1, 1), 3.0f);
}

// Two cells, three passes: the masses are those of each pass alone.
TEST(ReactPass, AccumulatorsHoldTheLatestPass) {
  TransportRig r(4, 3);  // cells (2,2) and (3,2)
  Model& m = r.m;
  m.CMDEG = 123;
  m.OMDEG = 456;
  m.CONC(2, 2) = 2;
  m.CONCO(2, 2) = 9;
  m.CONC(3, 2) = 2;
  m.CONCO(3, 2) = 3;
  REACT(r.run);  // (2,2) degrades 2 with 6; (3,2) degrades 1 with 3
  EXPECT_EQ(m.CMDEG, 3 * WB);
  EXPECT_EQ(m.OMDEG, 9 * WB);
  REACT(r.run);  // (2,2) has no contaminant left, (3,2) no oxygen
  EXPECT_EQ(m.CMDEG, 0.0f);
  EXPECT_EQ(m.OMDEG, 0.0f);
  m.CONCO(3, 2) = 1.5f;
  REACT(r.run);  // R = 0.5
  EXPECT_EQ(m.CMDEG, 0.5f * WB);
  EXPECT_EQ(m.OMDEG, 1.5f * WB);
  EXPECT_EQ(m.CONC(3, 2), 0.5f);
  EXPECT_EQ(m.CONCO(2, 2), 3.0f);
}

}  // namespace
}  // namespace tmx::test
