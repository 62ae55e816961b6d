// terramix-maps draws an ensemble's summaries from the exports of its gather step.
#include "ensemble/ensemble_maps.hpp"
#include "ensemble_rig.hpp"
#include "maps/draw.hpp"

namespace tmx::ensemble::test {
namespace {

// The ensemble run must come first: its gather step leaves the exports under runs/maps that the
// drawing call reads, and the SVG files land beside them.
TEST_F(EnsembleRig, MapsToolDrawsTheProbabilityMapAndTheBands) {
  put("members.csv", "\"CSRC(1)*\"\n0.5\n1\n2\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  std::ostringstream out, err;
  const std::string base = (dir_ / "base.dat").string(), runs = (dir_ / "runs").string();
  ASSERT_EQ(maps::run_ensemble_maps({base, runs}, out, err), 0) << err.str();
  // The title's 1 mg/l is the threshold of 1.0 that plan() writes by default, so changing that
  // default breaks this match.
  const std::string share = slurp(dir_ / "runs/maps/exceedance.svg");
  EXPECT_NE(share.find("Members above 1 mg/l (share)"), std::string::npos);
  EXPECT_NE(slurp(dir_ / "runs/maps/contaminant_p50.svg").find("median of the members (P50)"),
            std::string::npos);
  for (const char* b : {"band_01.svg", "band_02.svg"}) {
    const std::string svg = slurp(dir_ / "runs/maps" / b);
    EXPECT_NE(svg.find("P10"), std::string::npos) << b;
    EXPECT_NE(svg.find("P90"), std::string::npos) << b;
  }
  EXPECT_NE(slurp(dir_ / "runs/maps/band_01.svg").find("column 6, row 5"), std::string::npos);

  put("runs/maps/exceedance.csv.gz",
      maps::gzip("time_s,time_days,row,2,3,4,5,6,7,8,9,10,11\n1,1,2,x,,,,,,,,,\n"));
  EXPECT_EQ(maps::run_ensemble_maps({base, runs}, out, err), 2);
  EXPECT_NE(err.str().find("exceedance.csv.gz:2: column 2: expected a number, found 'x'"),
            std::string::npos)
      << err.str();
  // Only the status is checked from here on, as err still holds the previous message.
  put("runs/maps/exceedance.csv.gz", "not gzip");
  EXPECT_EQ(maps::run_ensemble_maps({base, runs}, out, err), 2);
  EXPECT_EQ(maps::run_ensemble_maps({base}, out, err), 2);
}

}  // namespace
}  // namespace tmx::ensemble::test
