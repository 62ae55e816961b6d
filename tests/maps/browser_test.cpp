// maps/index.html in a headless Chromium, opened from the file system: the
// page opens on the last map; its self-test steps the first slider back and
// reports the frame before and after, and the drawdown shown beside it. Skipped where no `chromium`
// is installed.
#include "headless_browser.hpp"
#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

class Browser : public RunFolder {};

TEST_F(Browser, SliderStepsTheShownMap) {
  const std::string chromium = chromium_on_path();
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not on PATH: index.html is not tried in a browser";
  HandRun run;
  run.write(dir_);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");

  const std::string cmd = dump_dom_command(chromium, dir_ / "profile", dir_ / "maps" / "index.html",
                                           "#selftest", "dom.html", "chromium.err");
  ASSERT_EQ(shell(cmd), 0) << read("chromium.err");

  const std::string dom = read("dom.html");
  const std::string mark = "<pre id=\"selftest\">";
  const std::size_t p = dom.find(mark);
  ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
  const std::string result = dom.substr(p + mark.size(), dom.find("</pre>", p) - p - mark.size());
  // Two mass-balance tables of a heading row and their 6 lines.
  EXPECT_EQ(
      result,
      "selftest series=head opened=6 before=head_006.svg loaded=1 after=head_005.svg loaded=1 "
      "beside=drawdown_005.svg label-changed=1 balance-rows=14 end");
}

// The consultant's page: site coordinates, limit lines, a log scale and
// observed data; the browser shows the observed-data table, the balance in
// named rows and the site note, every map loading as before.
TEST_F(Browser, PageWithSiteLimitsAndObservedData) {
  const std::string chromium = chromium_on_path();
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not on PATH: index.html is not tried in a browser";
  HandRun run;
  run.write(dir_);
  put("observed.csv", "well,time_days,kind,value\n1,2,head,93.3\n1,10.75,contaminant,40\n");
  ASSERT_EQ(shell(std::string("'") + TERRAMIX_MAPS_EXE +
                  "' --origin 500000,4100000 --rotation 30 --crs EPSG:32633 --levels "
                  "contaminant=14.5,16 --log-scale "
                  "--observed observed.csv asym.dat asym.rep > maps.out 2> maps.err"),
            0)
      << read("maps.err");
  const fs::path page = dir_ / "maps" / "index.html";
  ASSERT_EQ(shell(dump_dom_command(chromium, dir_ / "profile", page, "#selftest", "dom.html",
                                   "chromium.err")),
            0)
      << read("chromium.err");
  const std::string dom = read("dom.html");
  const std::string mark = "<pre id=\"selftest\">";
  const std::size_t p = dom.find(mark);
  ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
  EXPECT_EQ(
      dom.substr(p + mark.size(), dom.find("</pre>", p) - p - mark.size()),
      "selftest series=head opened=6 before=head_006.svg loaded=1 after=head_005.svg loaded=1 "
      "beside=drawdown_005.svg label-changed=1 observed-rows=2 balance-rows=14 site=1 end");
  // The contaminant maps carry the limit lines (the hand run's first map
  // runs from 13.875 in its first row to 16.75 in its last) and the log bar.
  const std::string svg = read("maps/contaminant_001.svg");
  EXPECT_NE(svg.find("data-limit=\"14.5\""), std::string::npos);
  EXPECT_NE(svg.find("data-limit=\"16\""), std::string::npos);
  EXPECT_NE(svg.find("data-scale=\"log\""), std::string::npos);
  EXPECT_NE(svg.find("id=\"north\""), std::string::npos);
  // A screenshot renders: the same command with a picture for the DOM.
  std::string shot = dump_dom_command(chromium, dir_ / "profile", page, "", "shot.out", "shot.err");
  shot.replace(shot.find("--dump-dom"), 10,
               "--window-size=1200,2400 --screenshot='" + (dir_ / "page.png").string() + "'");
  EXPECT_EQ(shell(shot), 0) << read("shot.err");
  EXPECT_GT(fs::file_size(dir_ / "page.png"), 10000u);
}

}  // namespace
}  // namespace tmx::test
