// The reading sequence: the caller's additions run where the simulator's
// report puts them, after the aquifer and before the concentrations, and a
// later period's hook sees that period's block in force.
#include "flow/read_sequence.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx {
namespace {

TEST(ReadSequence, HooksRunBetweenTheStagesOfTheirPeriods) {
  const std::string path = std::string(TERRAMIX_EXAMPLES) + "/plume_transient.dat";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  Model m;
  FreeFormatReader reader(in, path);
  OutFile discard;
  const input::Reader r{m, reader, discard, discard};

  int calls = 0;
  read_first_period(r, [&] {
    ++calls;
    // The aquifer is read and its links built; the initial oxygen of 2 mg/l
    // is not read yet.
    EXPECT_GT(m.TMRX(5, 5, 1), 0.0);
    EXPECT_DOUBLE_EQ(m.H0(5, 5), 100.0);
    EXPECT_EQ(m.CONCO(4, 4), 0.0f);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.CONCO(4, 4), 2.0f);

  // Period 2 doubles the supply well at (10,6).
  EXPECT_DOUBLE_EQ(m.WELL(10, 6), 0.1);
  std::vector<int32_t> periods;
  read_later_periods(r, [&] {
    periods.push_back(m.KPER);
    EXPECT_DOUBLE_EQ(m.WELL(10, 6), 0.2);
  });
  EXPECT_EQ(periods, std::vector<int32_t>{2});
}

}  // namespace
}  // namespace tmx
