// Limit lines and colour scales of the concentration and drawdown maps: a
// line at 1 mg/l passes between each pair of neighbouring cells whose values
// bracket 1, where the value between their centres is 1, and nowhere else; a
// log scale puts a decade of values at each step of the bar; the drawdown's
// diverging scale puts 0 at its near-white middle.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "maps/draw.hpp"
#include "maps/maps_rig.hpp"
#include "maps/pictures.hpp"

namespace tmx::test {
namespace {

// The asymmetric 7 by 5 grid, its subgrid (3,2)..(6,4) made all active.
maps::Dataset subgrid_dataset() {
  maps::Dataset ds =
      maps::read_dataset((fs::path(TERRAMIX_TEST_DATA) / "maps" / "asym.dat").string());
  ds.thck(5, 2) = 1;
  return ds;
}

std::vector<std::pair<double, double>> path_points(const std::string& d) {
  std::vector<std::pair<double, double>> out;
  std::size_t p = 0;
  while ((p = d.find_first_of("ML", p)) != std::string::npos) {
    char* end = nullptr;
    const double x = std::strtod(d.c_str() + p + 1, &end);
    const double y = std::strtod(end, &end);
    out.push_back({x, y});
    p = static_cast<std::size_t>(end - d.c_str());
  }
  return out;
}

// A concentration map of the subgrid's values v on a bar from lo to hi.
maps::MapPicture subgrid_picture(const maps::Dataset& ds, const std::vector<double>& v, double lo,
                                 double hi) {
  maps::MapPicture p;
  p.ds = &ds;
  p.subgrid = true;
  p.v = &v;
  p.lo = lo;
  p.hi = hi;
  p.quantity = "Contaminant";
  p.unit = "mg/l";
  p.when = "test";
  return p;
}

TEST(LimitLines, PassBetweenEveryPairThatBracketsTheLimitAndNowhereElse) {
  const maps::Dataset ds = subgrid_dataset();
  // Subgrid values (4 by 3, row by row), none exactly 1.
  const std::vector<double> v = {0.2, 0.8, 5.0, 1.6,  //
                                 0.5, 1.3, 2.0, 0.9,  //
                                 1.1, 0.7, 3.0, 0.4};
  maps::MapPicture p = subgrid_picture(ds, v, 0.2, 5);
  p.limits = {1};
  const Xml x = parse_xml(maps::map_svg(p));
  ASSERT_EQ(x.error, "");
  std::string d;
  for (const XmlElement* e : x.all("path"))
    if (e->attr.count("data-limit") && e->attr.at("data-limit") == "1") d += e->attr.at("d");
  ASSERT_FALSE(d.empty());

  // A point of the line lies on the line joining two neighbouring centres: in
  // the picture's cell units the centre of subgrid cell (i, j) is at
  // (i + 1.5, j + 0.5), the subgrid starting at column 3, row 2.
  const auto at = [&](int i, int j) { return v[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; };
  std::set<std::string> crossed;
  for (const auto& [px, py] : path_points(d)) {
    const double i = px - 1.5, j = py - 0.5;  // subgrid column and row of the point
    const bool on_row = std::fabs(j - std::round(j)) < 0.006,
               on_col = std::fabs(i - std::round(i)) < 0.006;
    ASSERT_TRUE(on_row != on_col) << "point " << px << "," << py
                                  << " is not between two neighbouring centres";
    const int i0 = on_row ? static_cast<int>(std::floor(i)) : static_cast<int>(std::round(i));
    const int j0 = on_row ? static_cast<int>(std::round(j)) : static_cast<int>(std::floor(j));
    const int i1 = on_row ? i0 + 1 : i0, j1 = on_row ? j0 : j0 + 1;
    ASSERT_TRUE(i0 >= 1 && i1 <= 4 && j0 >= 1 && j1 <= 3) << px << "," << py;
    const double a = at(i0, j0), b = at(i1, j1);
    ASSERT_TRUE((a - 1) * (b - 1) < 0) << "the line passes between " << a << " and " << b;
    // Where the value between the two centres, linear along their line, is 1.
    const double t = (1 - a) / (b - a);
    EXPECT_NEAR(on_row ? i - i0 : j - j0, t, 0.006) << a << " to " << b;
    crossed.insert(std::to_string(i0) + "," + std::to_string(j0) + "-" + std::to_string(i1) + "," +
                   std::to_string(j1));
  }
  std::set<std::string> bracketing;
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 4; ++i) {
      if (i < 4 && (at(i, j) - 1) * (at(i + 1, j) - 1) < 0)
        bracketing.insert(std::to_string(i) + "," + std::to_string(j) + "-" +
                          std::to_string(i + 1) + "," + std::to_string(j));
      if (j < 3 && (at(i, j) - 1) * (at(i, j + 1) - 1) < 0)
        bracketing.insert(std::to_string(i) + "," + std::to_string(j) + "-" + std::to_string(i) +
                          "," + std::to_string(j + 1));
    }
  EXPECT_EQ(crossed, bracketing);
  EXPECT_EQ(bracketing.size(), 10u);  // counted by hand from the table above

  // Labelled, and the legend names the limit.
  bool label = false, legend = false;
  for (const XmlElement* t : x.all("text")) {
    label = label || t->text == "1";
    legend = legend || t->text == "limit lines at 1 mg/l";
  }
  EXPECT_TRUE(label);
  EXPECT_TRUE(legend);
}

// The cell image's colour of subgrid cell (i, j).
std::string colour_of(const Xml& x, int ix, int iy) {
  const XmlElement* g = x.by_id("cells");
  const std::string& href = g->attr.at("xlink:href");
  const Image im =
      decode_png(base64_decode(href.substr(std::string("data:image/png;base64,").size())));
  return im.error.empty() ? im.at(ix - 1, iy - 1) : im.error;
}

TEST(ColourScales, LogPutsADecadeAtEachStepAndDivergingPutsZeroInTheMiddle) {
  const maps::Dataset ds = subgrid_dataset();
  // A plume of 100 mg/l with a fringe down to 0.01: four decades.
  const std::vector<double> v = {100,  10,    1,   0.1,  //
                                 0.01, 0.001, 0,   100,  //
                                 100,  100,   100, 100};
  maps::MapPicture p = subgrid_picture(ds, v, 0, 100);
  p.floor = 0.01;
  p.scale = maps::Scale::LOG;
  const Xml x = parse_xml(maps::map_svg(p));
  ASSERT_EQ(x.error, "");
  // Column k of the first row sits k - 1 decades below the top: a quarter of the bar each.
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(colour_of(x, 3 + (k % 4), 2 + k / 4), maps::hex(maps::palette(1 - k / 4.0)))
        << "decade " << k;
  // Below the floor, and 0, take the floor's colour.
  EXPECT_EQ(colour_of(x, 4, 3), maps::hex(maps::palette(0)));
  EXPECT_EQ(colour_of(x, 5, 3), maps::hex(maps::palette(0)));
  // On a linear bar the fringe would be one colour: 1, 0.1 and 0.01 are not here.
  EXPECT_NE(colour_of(x, 5, 2), colour_of(x, 6, 2));

  // A drawdown of -2 to 4 ft: 0 near-white at the middle, -4 (not reached)
  // and 4 at the ends, mounding blue, drawdown red.
  const std::vector<double> dd(35, 0.0);
  std::vector<double> w = dd;
  w[static_cast<std::size_t>(1 * 7 + 2)] = 4;   // (3,2)
  w[static_cast<std::size_t>(1 * 7 + 3)] = -2;  // (4,2)
  maps::MapPicture q;
  q.ds = &ds;
  q.v = &w;
  q.lo = -2;
  q.hi = 4;
  q.scale = maps::Scale::DIVERGING;
  q.quantity = "Drawdown";
  q.unit = "ft";
  const Xml y = parse_xml(maps::map_svg(q));
  ASSERT_EQ(y.error, "");
  EXPECT_EQ(colour_of(y, 2, 2), maps::hex(maps::diverging(0.5)));
  EXPECT_GT(std::strtol(colour_of(y, 2, 2).c_str() + 1, nullptr, 16), 0xf0f0f0);
  EXPECT_EQ(colour_of(y, 3, 2), maps::hex(maps::diverging(1)));
  EXPECT_EQ(colour_of(y, 4, 2), maps::hex(maps::diverging(0.25)));
  bool ends = false;
  for (const XmlElement* t : y.all("text"))
    ends = ends || (t->text == "-4" && t->attr.count("class") && t->attr.at("class") == "end");
  EXPECT_TRUE(ends);
}

}  // namespace
}  // namespace tmx::test

namespace tmx::test {
namespace {

// A point of a polygon's "points" attribute list, averaged: its centre.
std::pair<double, double> centre_of(const std::string& points) {
  double x = 0, y = 0, n = 0;
  std::istringstream in(points);
  for (std::string xy; in >> xy;) {
    const std::size_t c = xy.find(',');
    x += std::stod(xy.substr(0, c));
    y += std::stod(xy.substr(c + 1));
    n += 1;
  }
  return {x / n, y / n};
}

// Wells are labelled with their number and rate, and no contour or limit
// label lands on a well or its label, even where the only line circles the
// supply well at (6,3) (subgrid cell (4,2)).
TEST(WellLabels, NumberAndRateAndNeverUnderAContourLabel) {
  const maps::Dataset ds = subgrid_dataset();
  std::vector<double> v(12, 5.0);
  v[1 * 4 + 3] = 0.9;
  maps::MapPicture p = subgrid_picture(ds, v, 0.9, 5);
  p.limits = {1, 2, 3, 4};
  const Xml x = parse_xml(maps::map_svg(p));
  ASSERT_EQ(x.error, "");
  const XmlElement* wells = x.by_id("wells");
  ASSERT_NE(wells, nullptr);
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> keep_clear;
  for (const XmlElement* g : x.children(wells, "polygon")) {
    const auto [cx, cy] = centre_of(g->attr.at("points"));
    keep_clear.push_back({cx - 6, cy - 6, cx + 6, cy + 6});
  }
  std::vector<std::string> well_texts;
  for (const XmlElement* t : x.children(wells, "text")) {
    well_texts.push_back(t->text);
    const double tx = std::stod(t->attr.at("x")), ty = std::stod(t->attr.at("y"));
    keep_clear.push_back({tx, ty - 10, tx + 5.5 * static_cast<double>(t->text.size()), ty + 2});
  }
  // The supply well of period 1 pumps 0.0005 ft3/s, the injection well puts in 0.0002.
  EXPECT_NE(std::find(well_texts.begin(), well_texts.end(), "P1 0.0005 ft\u00b3/s"),
            well_texts.end());
  EXPECT_NE(std::find(well_texts.begin(), well_texts.end(), "P2 -0.0002 ft\u00b3/s"),
            well_texts.end());
  const XmlElement* labels = x.by_id("contour-labels");
  ASSERT_NE(labels, nullptr);
  const auto texts = x.children(labels, "text");
  EXPECT_FALSE(texts.empty());
  for (const XmlElement* t : texts) {
    const double cx = std::stod(t->attr.at("x")), cy = std::stod(t->attr.at("y")) - 4;
    const double half = 3 * static_cast<double>(t->text.size());
    for (const Box& b : keep_clear)
      EXPECT_FALSE(cx + half > b.x0 && cx - half < b.x1 && cy + 5 > b.y0 && cy - 5 < b.y1)
          << "label " << t->text << " at " << cx << "," << cy << " over a well";
  }
}

}  // namespace
}  // namespace tmx::test
