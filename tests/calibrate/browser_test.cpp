// index.html of the bundled example's calibration in a headless Chromium,
// opened from the file system with nothing fetched: its self-test counts the
// pictures laid out with a size and the rows of its tables. Skipped where no
// `chromium` is installed.
#include "calibrate/calibrate_rig.hpp"
#include "headless_browser.hpp"

namespace tmx::calibrate::test {
namespace {

class Browser : public CalibrateRig {};

TEST_F(Browser, ThePageShowsItsPicturesAndTables) {
  const std::string chromium = tmx::test::chromium_on_path();
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not on PATH: index.html is not tried in a browser";
  const fs::path ex = fs::path(TERRAMIX_EXAMPLES) / "calibration";
  for (const char* f : {"lagoon.dat", "lagoon.plan", "observed.csv"})
    fs::copy_file(ex / f, dir_ / f);
  ASSERT_EQ(calibrate({(dir_ / "lagoon.plan").string(), "-j", "2"}), 0) << err_.str() << out_.str();
  const fs::path page = dir_ / "lagoon_calibration" / "index.html";
  ASSERT_TRUE(fs::is_regular_file(page));
  // Self-contained: no address outside the page itself.
  const std::string html = slurp(page);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);

  const std::string cmd = tmx::test::dump_dom_command(chromium, dir_ / "profile", page, "#selftest",
                                                      dir_ / "dom.html", dir_ / "chromium.err");
  const int rc = std::system(cmd.c_str());
  ASSERT_EQ(rc, 0) << read("chromium.err");
  const std::string dom = read("dom.html");
  const std::string mark = "<pre id=\"selftest\">";
  const std::size_t p = dom.find(mark);
  ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
  const std::string result = dom.substr(p + mark.size(), dom.find("</pre>", p) - p - mark.size());
  const std::size_t rows = table(dir_ / "lagoon_calibration" / "iterations.csv").size();
  EXPECT_EQ(result, "selftest pictures=3 drawn=3 parameters=2 residuals=29 iterations=" +
                        std::to_string(rows) + " unidentifiable=none end");
}

}  // namespace
}  // namespace tmx::calibrate::test
