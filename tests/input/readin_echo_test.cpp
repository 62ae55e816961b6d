// The echo of two data sets, compared line by line with text derived by hand
// from the report layouts (tests/data/readin/*.expected): the first period's
// echo up to the initial head report, and each later period's block. One is a
// bundled example, the other the transient example as first bundled, kept
// beside its expected echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "readin_dataset.hpp"

namespace tmx {
namespace {

using testing::Harness;

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.is_open()) << path;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> expected_lines(const std::string& name) {
  return testing::lines_of(slurp(std::string(TERRAMIX_TEST_DATA) + "/readin/" + name));
}

void compare(const std::vector<std::string>& got, const std::vector<std::string>& want,
             const std::string& what) {
  const std::size_t n = std::min(got.size(), want.size());
  int shown = 0;
  for (std::size_t i = 0; i < n && shown < 5; ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << what << " line " << i + 1 << "\n  got:  [" << got[i] << "]\n  want: ["
                    << want[i] << "]";
      ++shown;
    }
  EXPECT_EQ(got.size(), want.size()) << what;
}

struct Example {
  std::string dir;  // examples/ or tests/data/readin/
  std::string file;
  int periods;         // NPMP
  std::string header;  // the first record of the contaminant map file
};

class ReadinEcho : public ::testing::TestWithParam<Example> {};

TEST_P(ReadinEcho, MatchesTheLayoutsLineByLine) {
  const Example& ex = GetParam();
  const std::string stem = ex.file.substr(0, ex.file.find('.'));
  const std::string text = slurp(ex.dir + "/" + ex.file);
  Harness h(text, ex.file);
  h.readin();

  std::vector<std::string> lines = h.report_lines();
  std::size_t end = 0;
  while (end < lines.size() && lines[end] != "1HEAD DISTRIBUTION - ROW") ++end;
  ASSERT_LT(end, lines.size()) << "no initial head report";
  lines.resize(end);
  compare(lines, expected_lines(stem + ".expected"), ex.file);
  EXPECT_EQ(h.hdrift(), ex.header + "\r\n");

  for (int k = 2; k <= ex.periods; ++k) {
    h.clear_report();
    h.readin(k);
    compare(h.report_lines(), expected_lines(stem + ".period" + std::to_string(k) + ".expected"),
            ex.file + " period " + std::to_string(k));
  }
  // Every record of the file has been read, and nothing beyond.
  const auto newlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(h.run.in.line(), newlines);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ReadinEcho,
    ::testing::Values(
        Example{std::string(TERRAMIX_TEST_DATA) + "/readin", "plume_transient.dat", 2,
                "          12           2         -12          10           5           0"},
        Example{TERRAMIX_EXAMPLES, "steady_decay.dat", 2,
                "          10           2          12          10           1           0"}),
    [](const ::testing::TestParamInfo<Example>& p) {
      return p.param.file.substr(0, p.param.file.find('.'));
    });

// The first transient example's model state after its two periods.
TEST(ReadinEcho, TransientExampleState) {
  Harness h(slurp(std::string(TERRAMIX_TEST_DATA) + "/readin/plume_transient.dat"),
            "plume_transient.dat");
  h.readin();
  const Model& m = h.run.m;
  EXPECT_TRUE(m.OXYGEN);
  EXPECT_EQ(m.CSRC(3 - 1, 5 - 1), 50.0f);  // leaky source node (3,5)
  EXPECT_EQ(m.OSRC(4 - 1, 4 - 1), 8.0f);   // oxygen injection well (4,4)
  EXPECT_EQ(m.RECH(9, 2), static_cast<double>(-1.0E-8f));
  EXPECT_EQ(m.RECH(7, 2), 0.0);
  EXPECT_EQ(m.CONCO(1, 1), 2.0f);
  EXPECT_EQ(m.NZCRIT, 2);
  h.readin(2);
  EXPECT_EQ(m.WELL(10, 6), 0.2);
  EXPECT_EQ(m.WELL(4, 4), -0.02);
  EXPECT_EQ(m.NTIM, 12);
}

}  // namespace
}  // namespace tmx
