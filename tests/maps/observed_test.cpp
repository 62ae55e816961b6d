// Observations and their simulated equivalents on a hand-made run: a 4 by 3
// grid of 100 by 50 ft cells, a transport subgrid of columns 2-3 and rows
// 2-3, two maps of each series ten days apart. Every expected value is worked
// by hand in the comment beside it.
#include "maps/observed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/errors.hpp"

namespace tmx::maps {
namespace {

class Observations : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.file = "site.dat";
    ds.nx = 4;
    ds.ny = 3;
    ds.xdel = 100;
    ds.ydel = 50;
    ds.ix1 = 2, ds.ix2 = 3, ds.iy1 = 2, ds.iy2 = 3, ds.nmx = 2, ds.nmy = 2;
    ds.thck.resize(4, 3);
    for (int iy = 1; iy <= 3; ++iy)
      for (int ix = 1; ix <= 4; ++ix) ds.thck(ix, iy) = 10;
    ds.obs = {{4, 3, 0}, {2, 2, 0}};
    // Heads, row by row from the top; the second map is 3 v + 1.
    heads = grid_series(4, 3, {1, 2, 4, 8, 3, 5, 7, 11, 6, 9, 13, 20});
    conc = grid_series(2, 2, {1, 2, 3, 4});
    run.head = {&heads, {0, 10 * 86400.0}, false};
    run.drawdown = {&heads, {0, 10 * 86400.0}, false};
    run.contaminant = {&conc, {0, 10 * 86400.0}, true};
  }

  static Series grid_series(int cols, int rows, std::vector<double> first) {
    Series s;
    s.file = "MAPS";
    s.cols = cols;
    s.rows = rows;
    Block b0, b1;
    b0.v = first;
    for (double v : first) b1.v.push_back(3 * v + 1);
    s.blocks = {b0, b1};
    return s;
  }

  double one(const std::string& csv) {
    return simulated(parse_observed(csv, "obs.csv"), ds, run).at(0);
  }

  std::string refusal(const std::string& csv) {
    try {
      simulated(parse_observed(csv, "obs.csv"), ds, run);
    } catch (const InputError& e) {
      return e.what();
    }
    return "(accepted)";
  }

  Dataset ds;
  Series heads, conc;
  RunMaps run;
};

TEST_F(Observations, ReadsEitherFormWithItsWeights) {
  const Observed a = parse_observed(
      "\xEF\xBB\xBFwell,time_days,kind,value,weight\r\n"
      "1,0,head,99.5,4\r\n"
      "\r\n"
      " 2 , 12.5 , \"contaminant\" , 1e-3 ,\r\n",
      "obs.csv");
  ASSERT_EQ(a.rows.size(), 2u);
  EXPECT_TRUE(a.weighted);
  EXPECT_EQ(a.rows[0].line, 2);
  EXPECT_EQ(a.rows[0].well, 1);
  EXPECT_EQ(a.rows[0].kind, ObservedKind::head);
  EXPECT_EQ(a.rows[0].value, 99.5);
  EXPECT_EQ(a.rows[0].weight, 4);
  EXPECT_EQ(a.rows[1].line, 4);
  EXPECT_EQ(a.rows[1].days, 12.5);
  EXPECT_EQ(a.rows[1].kind, ObservedKind::contaminant);
  EXPECT_EQ(a.rows[1].value, 1e-3);
  EXPECT_EQ(a.rows[1].weight, 1);  // an empty weight is the default

  const Observed b =
      parse_observed("kind,value,y,x,time_days\noxygen,2,60,175,1\ndrawdown,-0.5,0,0,0\n", "p.csv");
  ASSERT_EQ(b.rows.size(), 2u);
  EXPECT_FALSE(b.weighted);
  EXPECT_EQ(b.rows[0].well, 0);
  EXPECT_EQ(b.rows[0].x, 175);
  EXPECT_EQ(b.rows[0].y, 60);
  EXPECT_EQ(b.rows[0].kind, ObservedKind::oxygen);
  EXPECT_EQ(b.rows[1].kind, ObservedKind::drawdown);
}

TEST(ObservedFile, RefusesWithFileLineAndColumn) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"",
       "obs.csv:1: the header: expected well,time_days,kind,value (or x,y in place of well), found "
       "an empty file"},
      {"well,time,kind,value\n",
       "obs.csv:1:6: the header: expected the columns well (or x and y), time_days, kind, "
       "value and an optional weight, found 'time'"},
      {"well,time_days,kind,value,well\n",
       "obs.csv:1:27: the header: the column 'well' is named twice"},
      {"well,x,y,time_days,kind,value\n",
       "obs.csv:1: the header: expected either a well column or x and y columns"},
      {"x,time_days,kind,value\n", "obs.csv:1: the header: an x column needs a y column"},
      {"time_days,kind,value\n",
       "obs.csv:1: the header: expected a well column, or x and y columns"},
      {"well,kind,value\n", "obs.csv:1: the header: expected a column time_days"},
      {"well,time_days,kind,value\n",
       "obs.csv:2: the observations: expected a row after the header, found none"},
      {"well,time_days,kind,value\n1,0,head\n",
       "obs.csv:2: the observation: expected 4 fields as in the header, found 3"},
      {"well,time_days,kind,value\n0,0,head,1\n",
       "obs.csv:2:1: well: expected an observation well's number (1, 2, ...), found '0'"},
      {"well,time_days,kind,value\n1.5,0,head,1\n",
       "obs.csv:2:1: well: expected an observation well's number"},
      {"well,time_days,kind,value\n\n1,-1,head,1\n",
       "obs.csv:3:3: time_days: expected a time of 0 days or more, found -1"},
      {"well,time_days,kind,value\n1,1,Head,1\n",
       "obs.csv:2:5: kind: expected head, drawdown, contaminant or oxygen, found 'Head'"},
      {"well,time_days,kind,value\n1,1,head,nan\n",
       "obs.csv:2:10: value: expected a number, found 'nan'"},
      {"well,time_days,kind,value\n1,1,head,\n",
       "obs.csv:2:10: value: expected a number, found ''"},
      {"x,y,time_days,kind,value\n1e999,0,1,head,1\n",
       "obs.csv:2:1: x: expected a distance in ft, found '1e999'"},
      {"well,time_days,kind,value,weight\n1,1,head,1,0\n",
       "obs.csv:2:12: weight: expected a weight above 0, found 0"},
      {"well,time_days,kind,value,weight\n1,1,head,1,-2\n",
       "obs.csv:2:12: weight: expected a weight above 0, found -2"},
  };
  for (const auto& c : cases) {
    std::string got = "(accepted)";
    try {
      parse_observed(c.text, "obs.csv");
    } catch (const InputError& e) {
      got = e.what();
    }
    EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << c.text;
  }
}

TEST_F(Observations, BilinearBetweenCentresLinearBetweenMaps) {
  // (175, 60) ft: 1.25 centres along x past column 2's, 0.7 of a row past row
  // 1's. Weights 0.225, 0.075, 0.525, 0.175 on cells (2,1)=2, (3,1)=4,
  // (2,2)=5, (3,2)=7: 0.45 + 0.3 + 2.625 + 1.225 = 4.6; the second map
  // 3 * 4.6 + 1 = 14.8; a quarter of the way there at 2.5 days: 7.15.
  EXPECT_NEAR(one("x,y,time_days,kind,value\n175,60,0,head,0\n"), 4.6, 1e-12);
  EXPECT_NEAR(one("x,y,time_days,kind,value\n175,60,10,head,0\n"), 14.8, 1e-12);
  EXPECT_NEAR(one("x,y,time_days,kind,value\n175,60,2.5,head,0\n"), 7.15, 1e-12);
  // Well 1 in cell (4,3): that cell's value, 20 then 61, halfway 40.5.
  EXPECT_EQ(one("well,time_days,kind,value\n1,5,head,0\n"), 40.5);
  // Between the grid's edge and the outermost centres the outer cell holds:
  // (10, 140) ft is in cell (1,3), beyond its centre both ways: 6.
  EXPECT_EQ(one("x,y,time_days,kind,value\n10,140,0,head,0\n"), 6);
  // On the grid's far corner: cell (4,3).
  EXPECT_EQ(one("x,y,time_days,kind,value\n400,150,0,drawdown,0\n"), 20);
}

TEST_F(Observations, InactiveCellsLeftOutAndTheRestScaled) {
  ds.thck(3, 1) = 0;
  // The weights of (175, 60) without cell (3,1)'s 0.075: (0.45 + 2.625 +
  // 1.225) / 0.925.
  EXPECT_NEAR(one("x,y,time_days,kind,value\n175,60,0,head,0\n"), 4.3 / 0.925, 1e-12);
  // A point on the inactive cell's own centre has nothing else to take.
  EXPECT_EQ(refusal("x,y,time_days,kind,value\n250,25,0,head,0\n"),
            "obs.csv:2: x, y: (250 ft, 25 ft) lies amid inactive cells, which have no head");
}

TEST_F(Observations, ConcentrationsOnTheSubgrid) {
  // (175, 110) ft: column 2 is the subgrid's first, row 2 its first: 1.25
  // and 1.7 in subgrid cells, the weights as above on 1, 2, 3, 4:
  // 0.225 + 0.15 + 1.575 + 0.7 = 2.65.
  EXPECT_NEAR(one("x,y,time_days,kind,value\n175,110,0,contaminant,0\n"), 2.65, 1e-12);
  // Well 2 in cell (2,2), the subgrid's (1,1): 1, then 4.
  EXPECT_EQ(one("well,time_days,kind,value\n2,10,contaminant,0\n"), 4);
}

TEST_F(Observations, RefusesWhatTheRunCannotSee) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"well,time_days,kind,value\n3,0,head,1\n",
       "obs.csv:2: well: the data set site.dat has 2 observation wells, not 3"},
      {"x,y,time_days,kind,value\n400.5,0,0,head,1\n",
       "obs.csv:2: x, y: (400.5 ft, 0 ft) lies outside the grid, 0 to 400 ft by 0 to 150 ft"},
      {"x,y,time_days,kind,value\n\n0,-1,0,head,1\n",
       "obs.csv:3: x, y: (0 ft, -1 ft) lies outside the grid, 0 to 400 ft by 0 to 150 ft"},
      {"well,time_days,kind,value\n1,0,contaminant,1\n",
       "obs.csv:2: well: well 1 lies outside the transport subgrid (columns 2 to 3, rows 2 to 3), "
       "which the "
       "contaminant maps cover"},
      {"well,time_days,kind,value\n2,10.000001,head,1\n",
       "obs.csv:2: time_days: 10.000001 days lies outside the reported head maps, 0 to 10 days"},
      {"well,time_days,kind,value\n2,1,head,1\n2,1,oxygen,1\n",
       "obs.csv:3: kind: the run has no oxygen maps"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST_F(Observations, TheFirstOfTwoMapsAtOneTimeGivesWayToTheSecond) {
  // A step's last intermediate map and its end share a time; the later one
  // is the run's state from then on.
  heads.blocks.push_back(heads.blocks[1]);
  for (double& v : heads.blocks[2].v) v += 100;
  run.head.t = {0, 10 * 86400.0, 10 * 86400.0};
  EXPECT_EQ(one("well,time_days,kind,value\n1,10,head,0\n"), 161);
  EXPECT_NEAR(one("well,time_days,kind,value\n1,5,head,0\n"), 40.5, 1e-12);
}

}  // namespace
}  // namespace tmx::maps
