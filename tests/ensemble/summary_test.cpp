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
  EXPECT_EQ(gunzip(slurp(dir_ / "runs/maps/exceedance.csv.gz")).substr(header.size() + 1, 9),
            "31557600,");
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
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_dissolved")]),
                     last_printed(rep, "PRESENT MASS DISSOLVED"));
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_degraded")]),
                     last_printed(rep, "MASS LOST W. BIODEG."));
    EXPECT_DOUBLE_EQ(std::stod(row[col("mass_pumped_out")]), last_printed(rep, "MASS PUMPED OUT"));
    const auto n =
        std::count_if(f[static_cast<std::size_t>(k - 1)].begin(),
                      f[static_cast<std::size_t>(k - 1)].end(), [](double v) { return v > 2.0; });
    EXPECT_DOUBLE_EQ(std::stod(row[col("area_above_sq_ft")]), static_cast<double>(n) * 200 * 200);
  }
}

// The contaminant observation tables of a report, read by hand: for each
// well, its (years, concentration) rows in report order.
std::vector<std::vector<std::pair<double, double>>> obs_rows(const std::string& rep,
                                                             std::size_t wells) {
  std::vector<std::vector<std::pair<double, double>>> w(wells);
  std::stringstream ss(rep);
  bool contaminant = false;
  std::size_t well = 0;
  bool want_number = false;
  for (std::string line; std::getline(ss, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("TIME VERSUS HEAD AND CONCENTRATION AT") != std::string::npos) contaminant = true;
    if (line.find("TIME VERSUS HEAD AND CONCENTRATION(O2) AT") != std::string::npos)
      contaminant = false;
    if (line.find("OBS.WELL NO.") != std::string::npos) {
      want_number = true;
      continue;
    }
    std::stringstream f(line);
    std::vector<double> v;
    for (double x; f >> x;) v.push_back(x);
    if (want_number && v.size() == 3) {
      well = static_cast<std::size_t>(v[0]);
      want_number = false;
    } else if (contaminant && !want_number && v.size() == 4 && well >= 1 && well <= wells) {
      w[well - 1].push_back({v[3], v[2]});
    }
  }
  return w;
}

// The value after the label in the report's last contaminant balance (k = 0)
// or its last oxygen balance (k = 1), the n-th such line of the block; "" where
// the block has no such line.
std::string printed_in_balance(const std::string& rep, bool oxygen, const std::string& label,
                               int n) {
  const std::size_t at = oxygen ? rep.rfind(" CHEMICAL MASS BALANCE FOR OXYGEN\r\n")
                                : rep.rfind(" CHEMICAL MASS BALANCE\r\n");
  const std::size_t end = rep.find("\r\n1", at);
  std::size_t p = at;
  for (int k = 0; k <= n; ++k) {
    p = rep.find(label, p + 1);
    if (p == std::string::npos || p > end) return "";
  }
  std::stringstream f(rep.substr(rep.find('=', p) + 1, 14));
  std::string v;
  f >> v;
  return v;
}

// Four members differing in their time steps (TIMX), of 300 by 200 ft cells,
// the fourth refused at input (TIMX 0), observation wells moved into the
// plume at (3,5) and (4,5), and a threshold exactly at one cell's final
// value. By hand from the members' files: the exceedance share over the
// three complete members, strictly above the threshold; the plume area in
// 300 x 200 ft cells; the balances' errors with the second contaminant error
// empty as in the report; each well's peak and the first time it is reached;
// the band at the first member's sample times, the others interpolated.
TEST_F(EnsembleRig, SummaryOfMembersWithDifferentStepsAndOneFailedByHand) {
  put("base.dat", base_with("6 5\n9 6\n", "3 5\n4 5\n"));
  put("members.csv", "TIMX,XDEL\n1.5,300\n2,300\n1.7,300\n0,300\n");
  const std::size_t nmx = 10, nmy = 8, cells = nmx * nmy;
  // A first ensemble gives a cell value for the threshold to sit on.
  plan("", "1.0");
  ASSERT_EQ(run({"PLAN"}), 5) << err_.str();
  const std::vector<double> first = final_map(slurp(member(1, "HDRIFT.TMX")), cells);
  double at = 0;
  for (const double v : first)
    if (v > 1 && v < 40) at = v;
  ASSERT_GT(at, 0);
  char thr[40];
  std::snprintf(thr, sizeof thr, "%.17g", at);
  fs::remove_all(dir_ / "runs");
  plan("", thr);
  ASSERT_EQ(run({"PLAN"}), 5) << err_.str();

  std::vector<std::vector<double>> f;
  for (int k = 1; k <= 3; ++k) f.push_back(final_map(slurp(member(k, "HDRIFT.TMX")), cells));
  std::string header;
  const auto share = map_csv(gunzip(slurp(dir_ / "runs/maps/exceedance.csv.gz")), header);
  int on_threshold = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    const std::pair<int, int> cell{static_cast<int>(c / nmx) + 2, static_cast<int>(c % nmx) + 2};
    double above = 0;
    for (int k = 0; k < 3; ++k) {
      above += f[static_cast<std::size_t>(k)][c] > at;
      on_threshold += f[static_cast<std::size_t>(k)][c] == at;
    }
    EXPECT_DOUBLE_EQ(share.at(cell), above / 3) << cell.first << "," << cell.second;
  }
  EXPECT_GT(on_threshold, 0);
  EXPECT_NE(slurp(dir_ / "runs/maps/ensemble.csv").find("\nmembers,3\n"), std::string::npos);

  const auto lines = split(slurp(dir_ / "runs/summary.csv"), '\n');
  ASSERT_GE(lines.size(), 5u);
  const auto head = split(lines[0], ',');
  const auto col = [&](const std::string& name) {
    const auto i = std::find(head.begin(), head.end(), name);
    EXPECT_NE(i, head.end()) << name;
    return static_cast<std::size_t>(i - head.begin());
  };
  std::vector<std::vector<std::vector<std::pair<double, double>>>> samples;
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("member " + std::to_string(k));
    const auto row = split(lines[static_cast<std::size_t>(k)], ',');
    ASSERT_EQ(row.size(), head.size());
    if (k == 4) {
      EXPECT_EQ(row[col("status")], "2");
      for (const char* c : {"mass_dissolved", "error_pct", "obs1_peak_years", "area_above_sq_ft"})
        EXPECT_EQ(row[col(c)], "") << c;
      continue;
    }
    EXPECT_EQ(row[col("status")], "0");
    const std::string rep = slurp(member(k, "member.rep"));
    const auto n =
        std::count_if(f[static_cast<std::size_t>(k - 1)].begin(),
                      f[static_cast<std::size_t>(k - 1)].end(), [&](double v) { return v > at; });
    EXPECT_DOUBLE_EQ(std::stod(row[col("area_above_sq_ft")]), static_cast<double>(n) * 300 * 200);
    const std::string e1 = printed_in_balance(rep, false, "ERROR  (AS PERCENT)", 0);
    ASSERT_NE(e1, "");
    EXPECT_DOUBLE_EQ(std::stod(row[col("error_pct")]), std::stod(e1));
    EXPECT_EQ(printed_in_balance(rep, false, "ERROR  (AS PERCENT)", 1), "");
    EXPECT_EQ(row[col("error2_pct")], "");
    for (int e = 0; e < 2; ++e) {
      const std::string o = printed_in_balance(rep, true, "ERROR  (AS PERCENT)", e);
      ASSERT_NE(o, "");
      EXPECT_DOUBLE_EQ(std::stod(row[col(e == 0 ? "oxygen_error_pct" : "oxygen_error2_pct")]),
                       std::stod(o));
    }
    // Each time once, the first row of it; then the peak and when it is first reached.
    auto wells = obs_rows(rep, 2);
    for (std::size_t w = 0; w < 2; ++w) {
      auto& s = wells[w];
      std::stable_sort(s.begin(), s.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      s.erase(std::unique(s.begin(), s.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              s.end());
      ASSERT_GT(s.size(), 5u);
      double peak = -1, when = -1;
      for (const auto& [years, conc] : s)
        if (conc > peak) peak = conc, when = years;
      const std::string obs = "obs" + std::to_string(w + 1);
      EXPECT_DOUBLE_EQ(std::stod(row[col(obs + "_peak_mg_l")]), peak);
      EXPECT_DOUBLE_EQ(std::stod(row[col(obs + "_peak_years")]), when);
    }
    samples.push_back(wells);
  }
  // A peak that repeats is dated by its first row: the source cell holds its
  // printed peak over several rows in at least one member.
  int repeated = 0;
  for (const auto& m : samples)
    for (const auto& s : m) {
      double peak = -1;
      for (const auto& x : s) peak = std::max(peak, x.second);
      repeated +=
          std::count_if(s.begin(), s.end(), [&](const auto& x) { return x.second == peak; }) > 1;
    }
  EXPECT_GT(repeated, 0);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_NE(samples[0][0], samples[1][0]) << "the members' sample times differ";

  const auto band = split(slurp(dir_ / "runs/maps/wells_band.csv"), '\n');
  ASSERT_FALSE(band.empty());
  EXPECT_EQ(band[0], "well,column,row,time_years,p10_mg_l,p50_mg_l,p90_mg_l");
  std::size_t line = 1;
  const auto at_time = [](const std::vector<std::pair<double, double>>& s, double t) {
    if (t <= s.front().first) return s.front().second;
    if (t >= s.back().first) return s.back().second;
    std::size_t i = 1;
    while (s[i].first < t) ++i;
    if (s[i].first == t) return s[i].second;
    return s[i - 1].second +
           (s[i].second - s[i - 1].second) * ((t - s[i - 1].first) / (s[i].first - s[i - 1].first));
  };
  int spread = 0;
  for (std::size_t w = 0; w < 2; ++w)
    for (const auto& [t, c0] : samples[0][w]) {
      ASSERT_LT(line, band.size());
      const auto b = split(band[line++], ',');
      ASSERT_EQ(b.size(), 7u);
      EXPECT_EQ(b[0], std::to_string(w + 1));
      EXPECT_EQ(b[1] + "," + b[2], w == 0 ? "3,5" : "4,5");
      EXPECT_DOUBLE_EQ(std::stod(b[3]), t);
      double x[3] = {c0, at_time(samples[1][w], t), at_time(samples[2][w], t)};
      std::sort(x, x + 3);
      EXPECT_NEAR(std::stod(b[4]), x[0] + 0.2 * (x[1] - x[0]), 1e-12 * (1 + x[1]))
          << band[line - 1];
      EXPECT_DOUBLE_EQ(std::stod(b[5]), x[1]) << band[line - 1];
      EXPECT_NEAR(std::stod(b[6]), x[1] + 0.8 * (x[2] - x[1]), 1e-12 * (1 + x[2]))
          << band[line - 1];
      spread += x[0] != x[2];
    }
  EXPECT_EQ(line, band.size() - (band.back().empty() ? 1 : 0));
  EXPECT_GT(spread, 3);
}

// "maps = no": the summary only, no maps folder.
TEST_F(EnsembleRig, MapsNoWritesNoMaps) {
  put("members.csv", "BETA\n10\n15\n");
  plan("maps = no\n");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "runs/summary.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "runs/maps"));
  EXPECT_FALSE(fs::exists(dir_ / "runs/maps.tmp"));
}

}  // namespace
}  // namespace tmx::ensemble::test
