// maps/index.html in a headless Chromium, opened from the file system: the
// page opens on the last map; its self-test steps the first slider back and
// reports the frame before and after, and the drawdown shown beside it. Skipped where no `chromium` is installed.
#include "headless_browser.hpp"
#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

class Browser : public RunFolder {};

TEST_F(Browser, SliderStepsTheShownMap) {
  const std::string chromium = chromium_on_path();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not on PATH: index.html is not tried in a browser";
  HandRun run;
  run.write(dir_);
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");

  const std::string cmd = dump_dom_command(chromium, dir_ / "profile", dir_ / "maps" / "index.html", "#selftest",
                                           "dom.html", "chromium.err");
  ASSERT_EQ(shell(cmd), 0) << read("chromium.err");

  const std::string dom = read("dom.html");
  const std::string mark = "<pre id=\"selftest\">";
  const std::size_t p = dom.find(mark);
  ASSERT_NE(p, std::string::npos) << dom.substr(0, 2000);
  const std::string result = dom.substr(p + mark.size(), dom.find("</pre>", p) - p - mark.size());
  EXPECT_EQ(result,
            "selftest series=head opened=6 before=head_006.svg loaded=1 after=head_005.svg loaded=1 "
            "beside=drawdown_005.svg label-changed=1 end");
}

}  // namespace
}  // namespace tmx::test
