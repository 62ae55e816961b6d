// Site coordinates and observed data through terramix-maps on the hand-built
// run of the asymmetric grid (7 by 5 cells of 100 by 50 ft; head map b holds
// 90 + IX + 0.1 IY + 0.01 b at days 1, 3, 7, 8, 10 and 14; contaminant map b
// (days 0, 7, 7.5, 14) holds (100 b + 10 IYS + IXS) / 8, oxygen
// (40 - 10 b - 2 IYS - IXS) / 4).
#include <cmath>

#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

class SiteAndObserved : public RunFolder {
 protected:
  void SetUp() override {
    RunFolder::SetUp();
    run_.write(dir_);
  }
  int maps_with(const std::string& options) const {
    return shell("timeout 120 '" + std::string(TERRAMIX_MAPS_EXE) + "' " + options +
                 " asym.dat asym.rep > maps.out 2> maps.err");
  }
  std::map<std::string, std::vector<std::string>> residuals() const {
    std::string head;
    std::map<std::string, std::vector<std::string>> by_line;
    for (const auto& r : csv_rows(read("maps/residuals.csv"), &head)) by_line[r[0]] = r;
    EXPECT_EQ(head, "line,well,x,y,time_s,time_days,kind,observed,simulated,residual,weight");
    return by_line;
  }
  HandRun run_;
};

TEST_F(SiteAndObserved, WellObservationsTakeTheMapsAtFullPrecisionLinearInTime) {
  put("observed.csv",
      "well,time_days,kind,value,weight\n"
      "1,2,head,93.3,2\n"            // between head maps 1 (93.21) and 2 (93.22): 93.215
      "1,7,drawdown,6.5,1\n"         // the water table 100 less map 3's 93.23: 6.77
      "1,0,oxygen,7,0.5\n"           // the initial oxygen map at subgrid (1,1): 27 / 4
      "1,10.75,contaminant,40,\n");  // half way from day 7.5 (311 / 8) to 14 (411 / 8): 45.125
  ASSERT_EQ(maps_with("--observed observed.csv"), 0) << read("maps.err");
  auto r = residuals();
  ASSERT_EQ(r.size(), 4u);
  const auto near = [](const std::string& text, double want) {
    return std::fabs(std::stod(text) - want) < 1e-9;
  };
  EXPECT_TRUE(near(r["2"][8], 93.215)) << r["2"][8];
  EXPECT_TRUE(near(r["2"][9], 93.3 - 93.215)) << r["2"][9];
  EXPECT_EQ(r["2"][4], "172800");
  EXPECT_EQ(r["2"][10], "2");
  EXPECT_TRUE(near(r["3"][8], 6.77)) << r["3"][8];
  EXPECT_TRUE(near(r["4"][8], 6.75)) << r["4"][8];
  EXPECT_TRUE(near(r["5"][8], 45.125)) << r["5"][8];
  EXPECT_EQ(r["5"][10], "1");  // an empty weight is 1
  // Well 1's centre in the grid's own frame (y up from the lower edge).
  EXPECT_EQ(r["2"][2] + "," + r["2"][3], "250,175");

  // On the hydrograph of well 1 and in the page's table.
  const Xml x = parse_xml(read("maps/well_01.svg"));
  ASSERT_EQ(x.error, "");
  int marks = 0;
  for (const XmlElement* e : x.all("rect"))
    marks += e->attr.count("class") && e->attr.at("class") == "observed";
  EXPECT_EQ(marks, 3);  // the drawdown is in the table only
  const std::string html = read("maps/index.html");
  EXPECT_NE(html.find("<table id=\"observed\">"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"v\">93.215 ft</td>"), std::string::npos);
}

TEST_F(SiteAndObserved, PointsInSiteCoordinatesAndEveryExportInThem) {
  // Origin 1000, 2000 ft, not turned: the point 250 ft along the columns and
  // 100 ft down the rows, between the centres of (3,2) and (3,3), is 1250, 1900.
  put("asym.site", "# the site of the asymmetric grid\norigin = 1000, 2000\nrotation = 0\n");
  put("points.csv", "x,y,time_days,kind,value\n1250,1900,7,contaminant,30\n");
  ASSERT_EQ(maps_with("--observed points.csv"), 0) << read("maps.err");
  auto r = residuals();
  // Contaminant map 2 (b = 2) at subgrid (1,1) and (1,2): 211 / 8 and 221 / 8, half each.
  EXPECT_DOUBLE_EQ(std::stod(r["2"][8]), 27);
  EXPECT_EQ(r["2"][2] + "," + r["2"][3], "1250,1900");

  // The exports carry the site: cells.csv, wells.csv, the VTK origin.
  std::string head;
  const auto cells = csv_rows(read("maps/cells.csv"), &head);
  EXPECT_EQ(head, "row,column,x,y,active");
  ASSERT_EQ(cells.size(), 35u);
  EXPECT_EQ(cells[0], (std::vector<std::string>{"1", "1", "1050", "1975", "0"}));
  EXPECT_EQ(cells[8], (std::vector<std::string>{"2", "2", "1150", "1925", "1"}));
  const auto wells = csv_rows(read("maps/wells.csv"), &head);
  EXPECT_EQ(wells[0][9] + "," + wells[0][10], "1250,1925");
  EXPECT_NE(read("maps/head_001.vti").find("Origin=\"1000 1750 0\" Spacing=\"100 50 1\">"),
            std::string::npos);
  EXPECT_NE(read("maps/contaminant_001.vti").find("Origin=\"1200 1800 0\""), std::string::npos);
  EXPECT_NE(read("maps/index.html").find("the outer corner of cell (1,1) at 1000, 2000"),
            std::string::npos);

  // The command line wins over the file: turned 90 degrees the columns point
  // north and the rows east; the images take a Direction, and the maps' north
  // arrow turns a quarter clockwise, to point along the columns.
  ASSERT_EQ(maps_with("--rotation 90"), 0) << read("maps.err");
  const std::string vti = read("maps/head_001.vti");
  // The lower-left corner (row 5's outer edge): 250 ft east of the origin.
  EXPECT_NE(vti.find("Origin=\"1250 2000 0\""), std::string::npos) << vti.substr(0, 400);
  EXPECT_NE(vti.find("Direction=\""), std::string::npos);
  const Xml m = parse_xml(read("maps/head_001.svg"));
  ASSERT_EQ(m.error, "");
  ASSERT_NE(m.by_id("north"), nullptr);
  EXPECT_NE(m.by_id("north")->attr.at("transform").find("rotate(90.000)"), std::string::npos);
}

TEST_F(SiteAndObserved, RefusedWithFileAndLine) {
  struct Case {
    const char* site;  // the site file, empty for none
    const char* options;
    const char* observed;  // observed.csv, empty for none
    std::string message;
  };
  const Case cases[] = {
      {"origin = 1000, 2000\nrotation = a lot\n", "", "",
       "asym.site:2: rotation: expected degrees from -360 to 360, found 'a lot'"},
      {"origin = 1000\n", "", "",
       "asym.site:1: origin: expected X,Y: two numbers with a comma between them"},
      {"height = 3\n", "", "", "asym.site:1: the site file: unknown key 'height'"},
      {"", "--crs EPSG:4326", "", "option --crs: crs: EPSG:4326 is not a projected system"},
      {"", "--crs 32633", "", "option --crs: crs: expected EPSG:NNNN, found '32633'"},
      {"", "--levels contaminant=1,x", "", "arguments: --levels contaminant=1,x: expected numbers"},
      {"", "--colour", "", "terramix-maps: unknown option '--colour'; see --help"},
      // A point outside the grid, a time after the last map.
      {"", "--observed observed.csv", "x,y,time_days,kind,value\n-10,100,3,head,1\n",
       "observed.csv:2"},
      {"", "--observed observed.csv", "well,time_days,kind,value\n1,3,head,93\n1,20,head,93\n",
       "observed.csv:3"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "asym.site");
    if (*c.site) put("asym.site", c.site);
    if (*c.observed) put("observed.csv", c.observed);
    fs::remove_all(dir_ / "maps");
    EXPECT_EQ(maps_with(c.options), 2) << c.message;
    EXPECT_NE(read("maps.err").find(c.message), std::string::npos) << read("maps.err");
    EXPECT_FALSE(fs::exists(dir_ / "maps")) << c.message;
  }
}

}  // namespace
}  // namespace tmx::test

namespace tmx::test {
namespace {

// The hydrographs' heads come from the head file wherever it holds a map at
// the sample's time: each rounds to the table's 0.1 ft.
TEST_F(RunFolder, HeadFileHeadsAtTheSampleTimesRoundToTheTables) {
  const fs::path example = fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat";
  ASSERT_EQ(simulate(example, "plume.rep"), 0) << read("console.txt");
  ASSERT_EQ(maps("plume_transient.dat", "plume.rep"), 0) << read("maps.err");
  std::string head;
  int full = 0;
  for (const auto& r : csv_rows(read("maps/wells.csv"), &head)) {
    ASSERT_EQ(r.size(), 11u);
    if (r[8].empty()) continue;
    ++full;
    EXPECT_LE(std::fabs(std::stod(r[5]) - std::stod(r[8])), 0.05 + 1e-9)
        << r[0] << " well " << r[2];
    EXPECT_NE(r[8], r[5]);  // more digits than the table's
  }
  EXPECT_EQ(full, 8);  // the 4 head maps at each of the 2 wells
}

}  // namespace
}  // namespace tmx::test
