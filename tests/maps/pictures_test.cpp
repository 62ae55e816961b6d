// The pictures: every SVG is well-formed XML; a cell's colour follows its
// value on the series' colour bar; head contours lie where the values put
// them; wells follow their period; hydrographs carry each sample once.
#include <algorithm>

#include "maps/draw.hpp"
#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

// The colour of cell (ix, iy) in a map: its pixel in the embedded image of
// the cells, one pixel a cell over the whole grid.
std::string fill_at(const Xml& x, int ix, int iy) {
  const XmlElement* g = x.by_id("cells");
  if (!g) return "no cell image";
  const std::string& href = g->attr.at("xlink:href");
  const std::string head = "data:image/png;base64,";
  if (href.rfind(head, 0) != 0) return "not an embedded PNG";
  const Image im = decode_png(base64_decode(href.substr(head.size())));
  if (!im.error.empty()) return im.error;
  if (im.w != std::stoi(g->attr.at("data-cols")) || im.h != std::stoi(g->attr.at("data-rows")))
    return "image of " + std::to_string(im.w) + " by " + std::to_string(im.h) + " pixels";
  return im.at(ix - 1, iy - 1);
}

std::string bar_stop(const Xml& x, const std::string& offset) {
  const XmlElement* g = x.by_id("bar");
  if (!g) return "no colour bar";
  for (const XmlElement* s : x.children(g, "stop"))
    if (s->attr.at("offset") == offset) return s->attr.at("stop-color");
  return "no stop " + offset;
}

double luminance(const std::string& hex) {
  const long v = std::strtol(hex.c_str() + 1, nullptr, 16);
  return 0.2126 * static_cast<double>((v >> 16) & 255) +
         0.7152 * static_cast<double>((v >> 8) & 255) + 0.0722 * static_cast<double>(v & 255);
}

class Pictures : public RunFolder {
 protected:
  void SetUp() override {
    RunFolder::SetUp();
    run_.write(dir_);
    ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");
  }
  Xml svg(const std::string& name) const {
    Xml x = parse_xml(read("maps/" + name));
    EXPECT_EQ(x.error, "") << name;
    return x;
  }
  HandRun run_;
};

TEST_F(Pictures, EverySvgAndVtkFileIsWellFormedXml) {
  int svg = 0, vti = 0, pvd = 0, tif = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "maps")) {
    const std::string ext = e.path().extension().string();
    if (ext == ".tif") ++tif;
    if (ext == ".vti") {
      ++vti;
      EXPECT_EQ(read_vti(slurp(e.path())).error, "") << e.path().filename();
    } else if (ext == ".svg" || ext == ".pvd") {
      ++(ext == ".svg" ? svg : pvd);
      EXPECT_EQ(parse_xml(slurp(e.path())).error, "") << e.path().filename();
    }
  }
  // 6 head and 6 drawdown maps, 4 contaminant and 4 oxygen maps, 2
  // hydrographs; an image and a raster for each map, a collection a series.
  EXPECT_EQ(svg, 6 + 6 + 4 + 4 + 2);
  EXPECT_EQ(vti, 6 + 6 + 4 + 4);
  EXPECT_EQ(tif, 6 + 6 + 4 + 4);
  EXPECT_EQ(pvd, 4);
  // The checker itself refuses what a browser would.
  for (const char* bad :
       {"<svg><g></svg>", "<svg a=1/>", "<svg>&nbsp;</svg>", "<a/><b/>", "<svg a=\"<\"/>"})
    EXPECT_NE(parse_xml(bad).error, "") << bad;
}

TEST_F(Pictures, CellColourFollowsItsValueOnTheSeriesBar) {
  // The series' lowest value is map 1's cell (3, 2), its highest map 4's cell (6, 4).
  const Xml first = svg("contaminant_001.svg"), last = svg("contaminant_004.svg");
  const XmlElement* bar = first.by_id("bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->attr.at("y1"), "1");  // offset 0 at the bottom of the bar
  EXPECT_EQ(bar->attr.at("y2"), "0");
  EXPECT_EQ(fill_at(first, 3, 2), bar_stop(first, "0.0"));
  EXPECT_EQ(fill_at(last, 6, 4), bar_stop(last, "1.0"));
  // Inactive cells are grey, both on the ring and inside the subgrid; a cell
  // outside the subgrid shows the white ground.
  const std::string grey = fill_at(last, 1, 1);
  EXPECT_EQ(fill_at(last, 5, 2), grey);
  EXPECT_EQ(fill_at(last, 2, 3), "#ffffff");
  EXPECT_NE(grey, "#ffffff");

  // Brighter is higher: viridis rises in lightness from bottom to top. Over
  // every active cell of one map, a higher value never has a darker colour
  // (one unit of slack for the rounding of the colour table).
  const Xml mid = svg("contaminant_003.svg");
  std::vector<std::pair<float, double>> cells;
  for (int iys = 1; iys <= HandRun::NMY; ++iys)
    for (int ixs = 1; ixs <= HandRun::NMX; ++ixs) {
      const int ix = ixs + HandRun::IX1 - 1, iy = iys + HandRun::IY1 - 1;
      if (ix == 5 && iy == 2) continue;
      cells.push_back({HandRun::conc(3, ixs, iys), luminance(fill_at(mid, ix, iy))});
    }
  std::sort(cells.begin(), cells.end());
  for (std::size_t k = 1; k < cells.size(); ++k)
    EXPECT_GE(cells[k].second, cells[k - 1].second - 1.0) << cells[k].first;
  EXPECT_GT(cells.back().second, cells.front().second + 10);
}

TEST_F(Pictures, HeadContoursLieWhereTheHeadsPutThem) {
  // Heads 90 + IX + 0.1 IY + 0.01 b rise to the right; map 1 spans 92.21 to
  // 96.41 ft over its active cells, so levels come every 0.5 ft. The 94 ft
  // line crosses row IY where IX = 4 - 0.1 IY - 0.01.
  const Xml x = svg("head_001.svg");
  const XmlElement* c = x.by_id("contours");
  ASSERT_NE(c, nullptr);
  std::vector<std::string> levels;
  const XmlElement* l94 = nullptr;
  for (const XmlElement* p : x.children(c, "path")) {
    levels.push_back(p->attr.at("data-level"));
    if (p->attr.at("data-level") == "94.0") l94 = p;
  }
  EXPECT_EQ(levels, (std::vector<std::string>{"92.5", "93.0", "93.5", "94.0", "94.5", "95.0",
                                              "95.5", "96.0"}));
  ASSERT_NE(l94, nullptr);
  std::string d = l94->attr.at("d");
  std::replace(d.begin(), d.end(), 'M', ' ');
  std::replace(d.begin(), d.end(), 'L', ' ');
  const std::vector<std::string> w = words(d);
  // One straight line from row 2 to row 4 (the rows of active cells): its
  // two pieces join, and their common point is thinned away.
  ASSERT_EQ(w.size(), 4u) << l94->attr.at("d");
  EXPECT_NEAR(std::stod(w[1]) + 0.5, 2, 1e-9);
  EXPECT_NEAR(std::stod(w[3]) + 0.5, 4, 1e-9);
  for (std::size_t k = 0; k < w.size(); k += 2) {
    const double ix = std::stod(w[k]) + 0.5, iy = std::stod(w[k + 1]) + 0.5;  // cell centres
    EXPECT_NEAR(ix, 4 - 0.1 * iy - 0.01, 1e-3) << w[k] << " " << w[k + 1];
  }
  // Every level has its label.
  int labels = 0;
  for (const XmlElement* t : x.all("text"))
    if (std::find(levels.begin(), levels.end(), t->text) != levels.end()) ++labels;
  EXPECT_EQ(labels, static_cast<int>(levels.size()));

  // The drawdown since the start: the data set's initial heads are 100 ft,
  // so map 6 shows 100 - (96.06 + IX + 0.1 IY - 90) = 3.94 - IX - 0.1 IY + 6,
  // 3.54 to 7.74 ft over the active cells, with its own levels; the 5 ft line
  // crosses row IY at IX = 4.94 - 0.1 IY.
  const Xml dd = svg("drawdown_006.svg");
  const XmlElement* dc = dd.by_id("contours");
  ASSERT_NE(dc, nullptr);
  std::vector<std::string> dlevels;
  const XmlElement* d5 = nullptr;
  for (const XmlElement* p : dd.children(dc, "path")) {
    dlevels.push_back(p->attr.at("data-level"));
    if (p->attr.at("data-level") == "5.0") d5 = p;
  }
  EXPECT_EQ(dlevels,
            (std::vector<std::string>{"4.0", "4.5", "5.0", "5.5", "6.0", "6.5", "7.0", "7.5"}));
  ASSERT_NE(d5, nullptr);
  std::string dd5 = d5->attr.at("d");
  std::replace(dd5.begin(), dd5.end(), 'M', ' ');
  std::replace(dd5.begin(), dd5.end(), 'L', ' ');
  const std::vector<std::string> p5 = words(dd5);
  ASSERT_GE(p5.size(), 4u);
  for (std::size_t k = 0; k < p5.size(); k += 2)
    EXPECT_NEAR(std::stod(p5[k]) + 0.5, 4.94 - 0.1 * (std::stod(p5[k + 1]) + 0.5), 1e-3)
        << p5[k] << " " << p5[k + 1];
}

TEST_F(Pictures, TitleNamesRunSoluteAndTimeAndWellsFollowTheirPeriod) {
  struct Case {
    std::string file, title;
    int triangles;  // pumping and injection wells in force
  };
  const Case cases[] = {
      {"head_001.svg", "Head (ft), period 1, step 1, 1 day (0.0027379 years)", 2},
      {"head_004.svg", "Head (ft), period 2, step 1, 8 days (0.021903 years)", 3},
      {"drawdown_004.svg", "Drawdown (ft), period 2, step 1, 8 days (0.021903 years)", 3},
      {"contaminant_001.svg", "Contaminant (mg/l), period 1, step 0, 0 days (0 years)", 2},
      {"oxygen_003.svg", "Oxygen (mg/l), period 2, step 1, move 2, 7.5 days (0.020534 years)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Xml x = svg(c.file);
    const auto texts = x.all("text");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, run_.title);
    EXPECT_EQ(texts[1]->text, c.title);
    const XmlElement* wells = x.by_id("wells");
    ASSERT_NE(wells, nullptr);
    EXPECT_EQ(static_cast<int>(x.children(wells, "polygon").size()),
              c.triangles + 2);  // + 2 observation wells
  }
}

TEST_F(Pictures, HydrographsAndWellCsvCarryEverySampleOnce) {
  // Two tables per solute, each with the starting row and three slots: seven
  // samples a well, at the schedule's times. Well 2's head of period 2, step 2
  // printed as asterisks.
  std::string head;
  const auto rows = csv_rows(read("maps/wells.csv"), &head);
  // The columns of before, then the head file's head where it holds a map at
  // the sample's time, and the well's centre (here the grid's own frame: y up
  // from its lower edge, 250 ft below row 1's top).
  EXPECT_EQ(
      head,
      "time_s,time_days,well,row,column,head_ft,contaminant_mg_l,oxygen_mg_l,head_file_ft,x,y");
  std::vector<std::vector<std::string>> w1, w2;
  for (const auto& r : rows) (r[2] == "1" ? w1 : w2).push_back(r);
  ASSERT_EQ(w1.size(), 7u);
  ASSERT_EQ(w2.size(), 7u);
  EXPECT_EQ(w1[0],
            (std::vector<std::string>{"0", "0", "1", "2", "3", "100", "0", "2", "", "250", "175"}));
  // Period 1, step 2: 3 days; head 100 - 0.5 - 0.4, contaminant 2, oxygen 2 -
  // 0.2; head map 2 holds 90 + 3 + 0.2 + 0.02 at column 3, row 2.
  EXPECT_EQ(w1[2], (std::vector<std::string>{"259200", "3", "1", "2", "3", "99.1", "2", "1.8",
                                             "93.22", "250", "175"}));
  EXPECT_EQ(w1[5][0], "864000");  // period 2, step 2: day 10
  EXPECT_EQ(w1[5][5], "98.1");    // 100 - 0.5 - 0.4 - 1
  EXPECT_EQ(w2[5][5], "");        // the asterisks
  EXPECT_EQ(w2[1][3] + "," + w2[1][4], "3,2");
  // Time, then well: the key of every line, in order.
  for (std::size_t k = 1; k < rows.size(); ++k)
    EXPECT_LT(std::make_pair(std::stod(rows[k - 1][0]), rows[k - 1][2]),
              std::make_pair(std::stod(rows[k][0]), rows[k][2]));

  const Xml x = svg("well_02.svg");
  std::map<std::string, std::size_t> points;
  for (const XmlElement* p : x.all("path"))
    if (p->attr.count("data-name")) {
      const std::string& d = p->attr.at("d");
      points[p->attr.at("data-name")] = static_cast<std::size_t>(
          std::count(d.begin(), d.end(), 'M') + std::count(d.begin(), d.end(), 'L'));
    }
  EXPECT_EQ(points["head"], 7u);  // the sample the table printed as asterisks has the head file's
  EXPECT_EQ(points["contaminant"], 7u);
  EXPECT_EQ(points["oxygen"], 7u);
  // Period 2 starts after the first period's 7 days: a dashed line on both panels.
  int starts = 0;
  for (const XmlElement* l : x.all("line"))
    starts += l->attr.count("class") && l->attr.at("class") == "period-start";
  EXPECT_EQ(starts, 2);
  bool period2 = false;
  for (const XmlElement* t : x.all("text")) period2 = period2 || t->text == "period 2";
  EXPECT_TRUE(period2);
  bool outside = false;
  for (const XmlElement* t : x.all("text"))
    outside = outside || t->text.find("outside the transport subgrid") != std::string::npos;
  EXPECT_TRUE(outside);
}

TEST_F(Pictures, PageShowsTheFinalMassBalanceAndEveryPicture) {
  const std::string html = read("maps/index.html");
  // The last balances (the third map after the initial one) as printed.
  // Both solutes under one name, as printed, and in kg: 4.5 (mg/l) ft3 is
  // 4.5 * 28.316846592 mg.
  const std::string in_row =
      "<td>Mass in through the boundaries</td><td class=\"v\">0.45000E+01</td>"
      "<td class=\"v\">0.00012743</td><td><code>mass_in_boundaries</code></td>";
  const std::size_t first = html.find(in_row);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(html.find(in_row, first + 1), std::string::npos);
  EXPECT_EQ(html.find("BOUDARIES"),
            std::string::npos);  // the report's spelling stays in the report
  EXPECT_EQ(html.find("0.30000E+01"), std::string::npos);  // the earlier balance is not shown
  // The two errors told apart by what they divide by.
  EXPECT_NE(html.find("<td>Residual as a percentage of the inflow (boundaries and "
                      "injection)</td><td class=\"v\">0.25000E+01 %"),
            std::string::npos);
  EXPECT_NE(html.find("<td>Residual as a percentage of the initial mass stored less the net "
                      "inflow, sign reversed</td>"
                      "<td class=\"v\">-0.12500E+01 %"),
            std::string::npos);

  // The table keeps its columns, item now the clean key, then unit and kg.
  std::string head;
  const auto rows = csv_rows(read("maps/mass_balance.csv"), &head);
  EXPECT_EQ(head, "time_s,time_days,solute,item,value,unit,value_kg");
  std::map<std::string, std::vector<std::string>> by;
  for (const auto& r : rows) by[r[2] + " " + r[3]] = r;
  for (const char* solute : {"contaminant", "oxygen"}) {
    const auto& r = by[std::string(solute) + " mass_in_boundaries"];
    ASSERT_EQ(r.size(), 7u) << solute;
    EXPECT_EQ(r[4], "0.45000E+01");
    EXPECT_EQ(r[5], "(mg/l)\u00b7ft\u00b3");
    EXPECT_NEAR(std::stod(r[6]), 4.5 * 28.316846592e-6, 1e-15);
    EXPECT_EQ(by[std::string(solute) + " error_percent_of_inflow"][4], "0.25000E+01");
    EXPECT_EQ(by[std::string(solute) + " error_percent_of_inflow"][5], "%");
    EXPECT_EQ(by[std::string(solute) + " error_percent_of_inflow"][6], "");
    EXPECT_EQ(by[std::string(solute) + " error_percent_of_initial_mass"][4], "-0.12500E+01");
    EXPECT_EQ(by[std::string(solute) + " present_mass_dissolved"][4], "0.12600E+03");
  }
  EXPECT_EQ(read("maps/mass_balance.csv").find("BOU"), std::string::npos);
  for (const char* ref : {"\"head_006.svg\"", "\"drawdown_001.svg\"", "\"contaminant_004.svg\"",
                          "\"oxygen_001.svg\"", "well_02.svg", "head.csv.gz", "wells.csv"})
    EXPECT_NE(html.find(ref), std::string::npos) << ref;
  // The page opens each series on its last map, the drawdown beside the heads.
  EXPECT_NE(html.find("<img id=\"img-0\" src=\"head_006.svg\""), std::string::npos);
  EXPECT_NE(html.find("<img id=\"beside-0\" src=\"drawdown_006.svg\""), std::string::npos);
  EXPECT_NE(html.find("max=\"5\" step=\"1\" value=\"5\""), std::string::npos);
  // Nothing from elsewhere: no remote address, no script file.
  EXPECT_EQ(html.find("http"), std::string::npos);
  EXPECT_EQ(html.find("<script src"), std::string::npos);
}

// A run title is any bytes of the data set; the pictures stay valid XML.
TEST(XmlText, EscapesMarkupAndRepairsWhatIsNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"A&B <C>", "A&amp;B &lt;C&gt;"},
      {"\"'", "&quot;&#39;"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
      {"caf\xe9 ", "caf? "},           // a Latin-1 byte does not
      {"\xe2\x82", "??"},              // a cut sequence
      {"a\x01"
       "b\tc",
       "a b\tc"},  // control characters other than tab
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(maps::xml_escape(in), out) << in;
}

// Marching squares against hand-drawn cases.
TEST(Contour, PlaneSaddleAndInactiveCorner) {
  using maps::Segment;
  const auto seg = [](double a, double b, double c, double d) { return Segment{a, b, c, d}; };
  const auto same = [](const std::vector<Segment>& got, const std::vector<Segment>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t k = 0; k < got.size(); ++k)
      if (std::fabs(got[k].x0 - want[k].x0) + std::fabs(got[k].y0 - want[k].y0) +
              std::fabs(got[k].x1 - want[k].x1) + std::fabs(got[k].y1 - want[k].y1) >
          1e-12)
        return false;
    return true;
  };
  // v = IX over 3 columns by 2 rows: level 1.25 crosses a quarter of the way
  // from column 1 to 2, top to bottom.
  const std::vector<char> all(6, 1);
  EXPECT_TRUE(same(maps::contour({1, 2, 3, 1, 2, 3}, all, 3, 2, 1.25), {seg(1.25, 1, 1.25, 2)}));
  // A saddle of 1 0 / 0 1 (rows top to bottom): the mean 0.5 is on the high
  // side for level 0.5, so the high corners connect and the lines cut off the
  // low corners (2,1) and (1,2); for level 0.6 the mean is low and the lines
  // cut off the high corners instead.
  const std::vector<char> four(4, 1);
  EXPECT_TRUE(same(maps::contour({1, 0, 0, 1}, four, 2, 2, 0.5),
                   {seg(1.5, 1, 2, 1.5), seg(1.5, 2, 1, 1.5)}));
  EXPECT_TRUE(same(maps::contour({1, 0, 0, 1}, four, 2, 2, 0.6),
                   {seg(1, 1.4, 1.4, 1), seg(2, 1.6, 1.6, 2)}));
  // A square with an inactive corner draws nothing.
  EXPECT_TRUE(maps::contour({1, 2, 3, 1, 2, 3}, {1, 1, 1, 1, 0, 1}, 3, 2, 1.5).empty());
}

}  // namespace
}  // namespace tmx::test

namespace tmx::test {
namespace {

// The marks and the legend on the simulator's own runs of a bundled example
// and of the transient example as first bundled (kept in tests/data/readin).
// In the fuel spill the columns of code 1 and 2 (leakance 0.1 1/s against
// links of T / XDEL^2 = 0.02 / 2500 = 8E-6 1/s a side) hold their heads, and
// the spill (code 3, 80 mg/l in its recharge) is the source; in the transient
// plume the leaky source nodes (1E-7 1/s against 4 x 1.25E-6 1/s) are leaky
// nodes and sources both.
struct MarkCase {
  const char* name;
  const char* dir;
  const char* example;
  const char* map;
  std::vector<std::string> legend;  // in order
  int fixed, leaky, sources;
  std::vector<std::pair<int, int>> source_cells;  // (column, row), a few of them
  std::string title_end;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

const MarkCase MARK_CASES[] = {
    {"FuelSpill",
     TERRAMIX_EXAMPLES,
     "fuel_spill",
     "contaminant_006.svg",
     {"pumping well", "injection well", "observation well", "contaminant source", "fixed-head cell",
      "inactive cell"},
     2 * 13,
     0,
     9,
     {{3, 7}, {5, 9}, {4, 8}},
     "(5 years)"},
    {"TransientPlume",
     TERRAMIX_TEST_DATA "/readin",
     "plume_transient",
     "head_006.svg",
     {"pumping well", "injection well", "observation well", "contaminant source", "leaky node",
      "inactive cell", "contour every 0.5 ft", "transport subgrid"},
     0,
     2,
     2,
     {{3, 5}, {3, 6}},
     "(1 year)"},
};

class Marks : public RunFolder, public ::testing::WithParamInterface<MarkCase> {};

// The number of marks in the first path of the group `id`, counting `per` of
// `c` per mark.
int marks_in(const Xml& x, const std::string& id, char c, int per) {
  const XmlElement* g = x.by_id(id);
  if (!g) return 0;
  const std::string& d = x.children(g, "path").at(0)->attr.at("d");
  return static_cast<int>(std::count(d.begin(), d.end(), c)) / per;
}

TEST_P(Marks, EachKindHasItsSymbolAndTheLegendListsOnlyWhatIsShown) {
  const MarkCase& c = GetParam();
  const std::string ex = c.example;
  ASSERT_EQ(simulate(fs::path(c.dir) / (ex + ".dat"), ex + ".rep"), 0) << read("console.txt");
  ASSERT_EQ(maps(ex + ".dat", ex + ".rep"), 0) << read("maps.err");
  const Xml x = parse_xml(read("maps/" + std::string(c.map)));
  ASSERT_EQ(x.error, "");
  EXPECT_EQ(marks_in(x, "fixed-head", 'z', 1), c.fixed);
  EXPECT_EQ(marks_in(x, "leaky", 'a', 2), c.leaky);
  EXPECT_EQ(marks_in(x, "sources", 'M', 2), c.sources);
  // A source's cross is centred on its cell.
  const std::string d = c.sources ? x.children(x.by_id("sources"), "path").at(0)->attr.at("d") : "";
  const XmlElement* img = x.by_id("cells");
  ASSERT_NE(img, nullptr);
  const double x0 = std::stod(img->attr.at("x")), y0 = std::stod(img->attr.at("y"));
  const double cw = std::stod(img->attr.at("width")) / std::stoi(img->attr.at("data-cols"));
  const double ch = std::stod(img->attr.at("height")) / std::stoi(img->attr.at("data-rows"));
  std::vector<std::pair<int, int>> found;
  std::string dd = d;
  for (char& k : dd)
    if (k == 'M' || k == 'l') k = ' ';
  const std::vector<std::string> w = words(dd);
  for (std::size_t k = 0; k + 3 < w.size(); k += 8) {
    // The first stroke runs from the upper left corner down by as much as across.
    const double cx = std::stod(w[k]) + std::stod(w[k + 2]) / 2,
                 cy = std::stod(w[k + 1]) + std::stod(w[k + 3]) / 2;
    found.push_back({static_cast<int>(std::lround((cx - x0) / cw + 0.5)),
                     static_cast<int>(std::lround((cy - y0) / ch + 0.5))});
  }
  for (const auto& cell : c.source_cells)
    EXPECT_NE(std::find(found.begin(), found.end(), cell), found.end())
        << cell.first << "," << cell.second;

  std::vector<std::string> legend;
  for (const XmlElement* t : x.children(x.by_id("legend"), "text")) legend.push_back(t->text);
  EXPECT_EQ(legend, c.legend);
  const std::string title = x.all("text").at(1)->text;
  EXPECT_EQ(title.substr(title.size() - c.title_end.size()), c.title_end) << title;
  // A steady run has one head map: "the map", not "all 1 maps".
  const std::string html = read("maps/index.html");
  EXPECT_EQ(html.find("all 1 maps"), std::string::npos);
  if (ex == "fuel_spill") {
    EXPECT_NE(html.find("Colour scale of the map: "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, Marks, ::testing::ValuesIn(MARK_CASES),
                         [](const ::testing::TestParamInfo<MarkCase>& i) {
                           return std::string(i.param.name);
                         });

// Both ends of the colour bar carry the series' lowest and highest values:
// the hand run's contaminant spans 13.875 (map 1, cell (3,2): 111 / 8) to
// 54.25 (map 4, cell (6,4): 434 / 8).
TEST_F(Pictures, ColourBarEndsNameTheSeriesRange) {
  for (const char* file : {"contaminant_001.svg", "contaminant_004.svg"}) {
    const Xml x = svg(file);
    std::vector<std::string> ends;
    for (const XmlElement* t : x.children(x.by_id("colourbar"), "text"))
      if (t->attr.count("class") && t->attr.at("class") == "end") ends.push_back(t->text);
    EXPECT_EQ(ends, (std::vector<std::string>{"13.88", "54.25"})) << file;
  }
  EXPECT_NE(read("maps/index.html").find("Colour scale shared by all 4 maps: 13.875 to 54.25 mg/l"),
            std::string::npos);
}

}  // namespace
}  // namespace tmx::test

namespace tmx::test {
namespace {

// Round tick steps over a range; a flat map whose values differ only by
// rounding (a steady head of 100 ft read back as 99.999999999999915 and
// 100.00000000000004) gets one tick, not 10^16 of them.
TEST(Ticks, RoundStepsAndFlatRanges) {
  struct Case {
    double lo, hi;
    int target;
    double step;
    std::size_t count;
  };
  const Case cases[] = {
      {0, 10, 10, 1, 11},
      {0.3, 2.9, 5, 0.5, 5},
      {99.999999999999915, 100.00000000000004, 10, 1, 1},
      {5, 5, 10, 1, 1},
      // Near the largest double hi + eps rounds to infinity: one tick, no endless count.
      {100, 1.7976931348623157e308, 10, 1, 1},
      {-1.7976931348623157e308, 1.7976931348623157e308, 6, 1, 1},
  };
  for (const Case& c : cases) {
    double step = 0;
    const std::vector<double> t = maps::nice_ticks(c.lo, c.hi, c.target, step);
    EXPECT_DOUBLE_EQ(step, c.step) << c.lo << " to " << c.hi;
    EXPECT_EQ(t.size(), c.count) << c.lo << " to " << c.hi;
  }
}

}  // namespace
}  // namespace tmx::test
