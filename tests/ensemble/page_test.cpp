// The ensemble explains itself: rank correlations checked by hand,
// sensitivity.csv and index.html over a small ensemble, and the page opened
// in a headless Chromium (skipped where none is installed).
#include <cmath>

#include "ensemble/sensitivity.hpp"
#include "ensemble_rig.hpp"
#include "headless_browser.hpp"

namespace tmx::ensemble::test {
namespace {

TEST(RankCorrelation, ByHand) {
  EXPECT_EQ(ranks({30, 10, 20, 20, 5}), (std::vector<double>{5, 2, 3.5, 3.5, 1}));
  // x ranks 1..5, y ranks 1, 2, 3.5, 5, 3.5: sum of dx dy 8, of dx^2 10, of dy^2 9.5.
  EXPECT_NEAR(rank_correlation({1, 2, 3, 4, 5}, {5, 6, 7, 8, 7}), 8 / std::sqrt(95.0), 1e-15);
  // Only the order counts: any rising function gives +1, any falling one -1.
  EXPECT_DOUBLE_EQ(rank_correlation({0.1, 0.5, 0.2, 0.9},
                                    {std::exp(0.1), std::exp(0.5), std::exp(0.2), std::exp(0.9)}),
                   1);
  EXPECT_DOUBLE_EQ(rank_correlation({1, 2, 3, 4}, {1e9, 1e3, 10, -5}), -1);
  // Undefined: a constant, or too few members to rank.
  EXPECT_TRUE(std::isnan(rank_correlation({1, 2, 3}, {4, 4, 4})));
  EXPECT_TRUE(std::isnan(rank_correlation({1, 2}, {3, 4})));
  // Members without a value (NaN) are left out of the pair they lack.
  const double NaN = std::nan("");
  const Sensitivity s = sensitivity({"A"}, {{1, 2, 3, 4, NaN}}, {"y"}, {{2, NaN, 6, 8, 10}});
  EXPECT_DOUBLE_EQ(s.rho[0][0], 1);
  EXPECT_EQ(s.n[0][0], 3u);
  EXPECT_EQ(sensitivity_csv(s), "input,summary,rank_correlation,members\nA,y,1.0000,3\n");
}

// Four members: the source concentration factor rises while BETA does not
// follow it; the mass left dissolved grows with the source.
class PageRig : public EnsembleRig {
 protected:
  void SetUp() override {
    EnsembleRig::SetUp();
    put("members.csv", "\"CSRC(1)*\",BETA\n0.5,30\n1,10\n2,40\n4,20\n");
    plan();
    ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  }
};

TEST_F(PageRig, SensitivityAndPageOfASmallEnsemble) {
  const std::string sens = slurp(dir_ / "runs/sensitivity.csv");
  EXPECT_EQ(sens.rfind("input,summary,rank_correlation,members\n", 0), 0u);
  EXPECT_NE(sens.find("\nCSRC(1)*,mass_dissolved,1.0000,4\n"), std::string::npos) << sens;
  // BETA's ranks 3, 1, 4, 2 against the mass's 1..4: the products of the
  // deviations from 2.5 are -0.75, 0.75, 0.75, -0.75, which cancel.
  EXPECT_NE(sens.find("\nBETA,mass_dissolved,0.0000,4\n"), std::string::npos) << sens;

  const std::string page = slurp(dir_ / "runs/index.html");
  EXPECT_NE(page.find("<span id=\"members\">4</span> members"), std::string::npos);
  EXPECT_NE(page.find("4 complete, 0 failed"), std::string::npos);
  EXPECT_NE(page.find("final map, 365.2 days; 4 members"), std::string::npos);
  for (const char* level : {"0.1", "0.5", "0.9"})
    EXPECT_NE(page.find("data-level=\"" + std::string(level) + "\""), std::string::npos) << level;
  EXPECT_NE(page.find("contours at 0.1, 0.5 and 0.9 share"), std::string::npos);
  EXPECT_NE(page.find("data-input=\"CSRC(1)*\" data-rho=\"+1.00\""), std::string::npos);
  EXPECT_EQ(page.find("http"),
            page.find("http://www.w3.org"));        // nothing fetched: only SVG namespaces
  EXPECT_EQ(page.find("<img"), std::string::npos);  // every picture is in the page
}

// A failed member is counted on the page and marked in its table; the
// summary leaves a peak that a member never reaches empty.
TEST_F(EnsembleRig, FailedMembersAndPeaksNeverReached) {
  put("members.csv", "BETA\n10\n-5\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 5) << err_.str();
  const std::string page = slurp(dir_ / "runs/index.html");
  EXPECT_NE(page.find("1 complete, 1 failed"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"failed\"><td class=\"t\">member_002</td>"), std::string::npos);
  std::istringstream rows(slurp(dir_ / "runs/summary.csv"));
  std::string head, first;
  std::getline(rows, head);
  std::getline(rows, first);
  // Neither well of the transient example sees the plume within its year at BETA 10.
  EXPECT_NE(
      head.find(",obs1_peak_mg_l,obs1_peak_years,obs2_peak_mg_l,obs2_peak_years,area_above_sq_ft"),
      std::string::npos);
  EXPECT_NE(first.find(",,,,,"), std::string::npos) << first;
  EXPECT_EQ(first.find(",0,0,0,0,"), std::string::npos) << first;
}

TEST_F(PageRig, ThePageInAHeadlessBrowser) {
  const std::string chromium = tmx::test::chromium_on_path();
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not on PATH: index.html is not tried in a browser";
  const std::string cmd =
      tmx::test::dump_dom_command(chromium, dir_ / "profile", dir_ / "runs" / "index.html",
                                  "#selftest", dir_ / "dom.html", dir_ / "chromium.err");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir_ / "chromium.err");
  const std::string dom = slurp(dir_ / "dom.html");
  const std::string mark = "<pre id=\"selftest\">";
  const std::size_t p = dom.find(mark);
  ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
  const std::string result = dom.substr(p + mark.size(), dom.find("</pre>", p) - p - mark.size());
  EXPECT_EQ(result.substr(0, result.find(" tornado=")),
            "selftest members=4 map-drawn=1 contours=0.1/0.5/0.9 bands=2/2");
  EXPECT_NE(result.find(" rows=4 end"), std::string::npos) << result;
  EXPECT_NE(result.find(" tornado="), std::string::npos) << result;
}

}  // namespace
}  // namespace tmx::ensemble::test
