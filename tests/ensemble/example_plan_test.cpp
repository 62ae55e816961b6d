// The bundled plan runs as README's ensemble section runs it: its members
// file, then a draw of its [sample] section into the same folder.
#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

TEST_F(EnsembleRig, TheBundledPlanRunsAsTheReadmeRunsIt) {
  for (const char* f : {"plume_ensemble.plan", "plume_members.csv", "plume_transient.dat"})
    fs::copy_file(fs::path(TERRAMIX_EXAMPLES) / f, dir_ / f);
  const std::string plan = (dir_ / "plume_ensemble.plan").string();
  ASSERT_EQ(run({plan}), 0) << err_.str();
  EXPECT_NE(out_.str().find("6 members, 6 complete, 0 failed"), std::string::npos) << out_.str();
  ASSERT_EQ(run({"--sample", "8", "--resume", plan}), 0) << err_.str();
  EXPECT_NE(out_.str().find("8 members, 8 complete, 0 failed"), std::string::npos) << out_.str();
  for (const char* f : {"index.html", "sensitivity.csv", "summary.csv", "maps/exceedance.csv.gz"})
    EXPECT_TRUE(fs::exists(dir_ / "plume_runs" / f)) << f;
}

}  // namespace
}  // namespace tmx::ensemble::test
