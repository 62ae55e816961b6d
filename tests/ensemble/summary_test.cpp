// Summaries against the members' own files, read here by hand: the final
// contaminant map of each member from its HDRIFT.TMX, the mass balance from its
// report; percentiles over three members computed by hand.
#include "ensemble/summary.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string x;
  while (std::getline(ss, x, sep)) f.push_back(x);
  if (!line.empty() && line.back() == sep) f.push_back("");
  return f;
}

// The last block of a contaminant map file: the file header is six integers,
// each block three integers and NMX x NMY values, REAL values at 32 bits.
std::vector<double> final_map(const std::string& text, std::size_t cells) {
  std::vector<double> all;
  std::stringstream ss(text);
  std::string t;
  while (ss >> t) all.push_back(std::strtof(t.c_str(), nullptr));
  EXPECT_EQ((all.size() - 6) % (3 + cells), 0u);
  return std::vector<double>(all.end() - static_cast<std::ptrdiff_t>(cells), all.end());
}

// (row, column) -> value of a map table: time_s,time_days,row, then a column
// per grid column named by its number.
std::map<std::pair<int, int>, double> map_csv(const std::string& text, std::string& header) {
  std::map<std::pair<int, int>, double> m;
  std::stringstream ss(text);
  std::string line;
  std::getline(ss, line);
  header = line;
  const auto cols = split(line, ',');
  while (std::getline(ss, line)) {
    const auto f = split(line, ',');
    EXPECT_EQ(f.size(), cols.size()) << line;
    for (std::size_t k = 3; k < f.size() && k < cols.size(); ++k)
      m[{std::stoi(f[2]), std::stoi(cols[k])}] = std::stod(f[k]);
  }
  return m;
}

// The value printed after the label, in the last contaminant balance of a report.
double last_printed(const std::string& rep, const std::string& label) {
  const auto bal = rep.rfind("CHEMICAL MASS BALANCE\r\n");
  const auto p = rep.find(label, bal);
  EXPECT_NE(p, std::string::npos) << label;
  return std::stod(rep.substr(rep.find('=', p) + 1, 14));
}

TEST(Percentile, LinearBetweenOrderStatistics) {
  EXPECT_DOUBLE_EQ(percentile({1, 2, 4}, 50), 2);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 4}, 10), 1.2);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 4}, 90), 3.6);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 4}, 0), 1);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 4}, 100), 4);
  EXPECT_DOUBLE_EQ(percentile({7}, 90), 7);
  EXPECT_DOUBLE_EQ(percentile({0, 10, 20, 30, 40}, 90), 36);
}

TEST_F(EnsembleRig, ProbabilityAndPercentileMapsOverThreeMembersByHand) {
  put("members.csv", "\"CSRC(1)*\",BETA\n0.5,10\n2,15\n1,25\n");
  plan("", "2.0");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::size_t nmx = 10, nmy = 8, cells = nmx * nmy;  // the subgrid (2,2)-(11,9)
  std::vector<std::vector<double>> f;
  for (int k = 1; k <= 3; ++k) f.push_back(final_map(slurp(member(k, "HDRIFT.TMX")), cells));

  std::string header;
  const auto table = [&](const char* key) {
    return map_csv(gunzip(slurp(dir_ / "runs/maps" / (std::string(key) + ".csv.gz"))), header);
  };
  const auto share = table("exceedance");
  EXPECT_EQ(header, "time_s,time_days,row,2,3,4,5,6,7,8,9,10,11");
  const auto p10 = table("contaminant_p10");
  const auto p50 = table("contaminant_p50");
  const auto p90 = table("contaminant_p90");
  // The final map's time: the end of the second half-year period.
  EXPECT_EQ(gunzip(slurp(dir_ / "runs/maps/exceedance.csv.gz")).substr(header.size() + 1, 9), "31557600,");
  ASSERT_EQ(p50.size(), cells);
  int varied = 0, split_cells = 0;
  for (std::size_t iy = 1; iy <= nmy; ++iy)
    for (std::size_t ix = 1; ix <= nmx; ++ix) {
      const std::size_t c = (iy - 1) * nmx + ix - 1;
      double x[3] = {f[0][c], f[1][c], f[2][c]};
      std::sort(x, x + 3);
      // Primary rows and columns: the subgrid starts at (2,2).
      const std::pair<int, int> at{static_cast<int>(iy) + 1, static_cast<int>(ix) + 1};
      const double above = (f[0][c] > 2.0) + (f[1][c] > 2.0) + (f[2][c] > 2.0);
      EXPECT_DOUBLE_EQ(share.at(at), above / 3) << iy << "," << ix;
      EXPECT_DOUBLE_EQ(p50.at(at), x[1]);
      EXPECT_NEAR(p10.at(at), x[0] + 0.2 * (x[1] - x[0]), 1e-12 * (1 + x[1]));
      EXPECT_NEAR(p90.at(at), x[1] + 0.8 * (x[2] - x[1]), 1e-12 * (1 + x[2]));
      varied += x[0] != x[2];
      split_cells += above == 1 || above == 2;
    }
  EXPECT_GT(varied, 5);  // the members differ where the plume is
  EXPECT_GT(split_cells, 0);

  // The summary's rows: the printed masses, and the plume area counted here.
  const auto lines = split(slurp(dir_ / "runs/summary.csv"), '\n');
  const auto head = split(lines[0], ',');
  ASSERT_GE(lines.size(), 4u);
  const auto col = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  };
  EXPECT_EQ(lines[0].substr(0, 36), "member,CSRC(1)*,BETA,status,message,");
  for (int k = 1; k <= 3; ++k) {
    const auto row = split(lines[static_cast<std::size_t>(k)], ',');
    ASSERT_EQ(row.size(), head.size()) << lines[static_cast<std::size_t>(k)];
    const std::string rep = slurp(member(k, "member.rep"));
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_dissolved")]), last_printed(rep, "PRESENT MASS DISSOLVED"));
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_degraded")]), last_printed(rep, "MASS LOST W. BIODEG."));
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_pumped_out")]), last_printed(rep, "MASS PUMPED OUT"));
    const auto n = std::count_if(f[static_cast<std::size_t>(k - 1)].begin(), f[static_cast<std::size_t>(k - 1)].end(),
                                 [](double v) { return v > 2.0; });
    EXPECT_DOUBLE_EQ(std::stod(row[col("area_above_sq_ft")]), static_cast<double>(n) * 200 * 200);
  }
}

}  // namespace
}  // namespace tmx::ensemble::test
