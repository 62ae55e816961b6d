// The job array's scripts, and its tasks and gather step run here one after
// the other as the scheduler would: the same member folders and summary as
// one machine. (tests/ensemble/slurm_test.sh runs them through a real Slurm.)
#include "ensemble/slurm.hpp"

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

TEST(ShellQuote, QuotesEveryCharacter) {
  EXPECT_EQ(shell_quote("a b"), "'a b'");
  EXPECT_EQ(shell_quote("it's $(x)"), "'it'\\''s $(x)'");
}

TEST_F(EnsembleRig, JobArrayTasksAndGatherGiveTheOneMachineSummary) {
  put("members.csv", "BETA,\"WELL(10,6)*\"\n10,1\n12,0.8\n8,1.2\n15,1\n20,0.5\n");
  plan("[slurm]\noption = --partition=short\noption = --time=00:10:00\n");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  fs::rename(dir_ / "runs", dir_ / "local");

  ASSERT_EQ(run({"--slurm", "--block", "2", "-j", "3", "PLAN"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("5 members in 3 array tasks; submit with: sh '"), std::string::npos) << out_.str();
  const std::string array = slurp(dir_ / "runs/slurm/members.sbatch");
  EXPECT_NE(array.find("#SBATCH --array=0-2\n"), std::string::npos) << array;
  EXPECT_NE(array.find("#SBATCH --cpus-per-task=3\n"), std::string::npos);
  EXPECT_NE(array.find("#SBATCH --partition=short\n#SBATCH --time=00:10:00\n"), std::string::npos);
  EXPECT_NE(array.find("exec '/usr/bin/terramix-ensemble' --task \"$SLURM_ARRAY_TASK_ID\" --block 2 -j 3 '" +
                       (dir_ / "plan.txt").string() + "'\n"),
            std::string::npos)
      << array;
  const std::string gather = slurp(dir_ / "runs/slurm/gather.sbatch");
  EXPECT_NE(gather.find("--gather '" + (dir_ / "plan.txt").string() + "'"), std::string::npos);
  const std::string submit = slurp(dir_ / "runs/slurm/submit.sh");
  EXPECT_NE(submit.find("sbatch --parsable --dependency=afterany:\"$members\" gather.sbatch"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "runs/member_001"));  // nothing runs until the scheduler starts it

  // The tasks find their members in the kept table, even after the plan's changed.
  put("members.csv", "BETA\n1\n");
  for (const char* t : {"2", "0", "1", "3"}) ASSERT_EQ(run({"--task", t, "--block", "2", "PLAN"}), 0) << t;
  EXPECT_TRUE(fs::exists(dir_ / "runs/member_005/member.rep"));
  ASSERT_EQ(run({"--gather", "PLAN"}), 0) << err_.str();
  EXPECT_EQ(slurp(dir_ / "runs/summary.csv"), slurp(dir_ / "local/summary.csv"));
  for (const char* f : {"exceedance.csv.gz", "contaminant_p50.vti", "wells_band.csv"})
    EXPECT_EQ(slurp(dir_ / "runs/maps" / f), slurp(dir_ / "local/maps" / f)) << f;
  for (int k = 1; k <= 5; ++k)
    for (const char* f : {"member.dat", "member.rep", "HDRIFT.TMX", "member.status"}) {
      const fs::path rel = member(k, f).lexically_relative(dir_ / "runs");
      EXPECT_EQ(slurp(dir_ / "runs" / rel), slurp(dir_ / "local" / rel)) << rel;
    }
}

}  // namespace
}  // namespace tmx::ensemble::test
