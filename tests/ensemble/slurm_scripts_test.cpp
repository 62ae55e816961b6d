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
  EXPECT_NE(out_.str().find("5 members in 3 array tasks; submit with: sh '"), std::string::npos)
      << out_.str();
  const std::string array = slurp(dir_ / "runs/slurm/members.sbatch");
  EXPECT_NE(array.find("#SBATCH --array=0-2\n"), std::string::npos) << array;
  EXPECT_NE(array.find("#SBATCH --cpus-per-task=3\n"), std::string::npos);
  EXPECT_NE(array.find("#SBATCH --partition=short\n#SBATCH --time=00:10:00\n"), std::string::npos);
  EXPECT_NE(
      array.find(
          "exec '/usr/bin/terramix-ensemble' --task \"$SLURM_ARRAY_TASK_ID\" --block 2 -j 3 '" +
          (dir_ / "plan.txt").string() + "'\n"),
      std::string::npos)
      << array;
  const std::string gather = slurp(dir_ / "runs/slurm/gather.sbatch");
  EXPECT_NE(gather.find("--gather '" + (dir_ / "plan.txt").string() + "'"), std::string::npos);
  const std::string submit = slurp(dir_ / "runs/slurm/submit.sh");
  EXPECT_NE(submit.find("sbatch --parsable --dependency=afterany:\"$members\" gather.sbatch"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "runs/member_001"));  // nothing runs until the scheduler starts it

  // The tasks find their members in the kept table, even after the plan's changed.
  put("members.csv", "BETA\n1\n");
  for (const char* t : {"2", "0", "1", "3"})
    ASSERT_EQ(run({"--task", t, "--block", "2", "PLAN"}), 0) << t;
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

// Task k runs members k * block + 1 to (k + 1) * block, no more: task 0 of
// blocks of 2 runs members 1 and 2 of five, task 2 member 5 alone.
TEST_F(EnsembleRig, ArrayTaskRunsExactlyItsBlock) {
  put("members.csv", "BETA\n10\n12\n8\n15\n20\n");
  plan();
  ASSERT_EQ(run({"--slurm", "--block", "2", "PLAN"}), 0) << err_.str();
  ASSERT_EQ(run({"--task", "0", "--block", "2", "PLAN"}), 0) << err_.str();
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(fs::exists(member(k, "member.rep")), k <= 2) << "member " << k;
  ASSERT_EQ(run({"--task", "2", "--block", "2", "PLAN"}), 0) << err_.str();
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(fs::exists(member(k, "member.rep")), k <= 2 || k == 5) << "member " << k;
}

// An output folder that holds nothing but one member's folder is an earlier
// ensemble all the same: it is not run over without --resume.
// A member folder holding a file of the user's is not the ensemble's to replace.
TEST_F(EnsembleRig, AMemberFolderAloneIsRefusedAndKept) {
  put("members.csv", "BETA\n10\n12\n");
  plan();
  fs::create_directories(dir_ / "runs" / "member_002");
  put("runs/member_002/notes.txt", "mine\n");
  EXPECT_EQ(run({"PLAN"}), 1) << out_.str();
  EXPECT_NE(err_.str().find("holds files the ensemble did not write (member_002)"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(slurp(dir_ / "runs/member_002/notes.txt"), "mine\n");
  EXPECT_FALSE(fs::exists(dir_ / "runs/member_001"));
  EXPECT_FALSE(fs::exists(dir_ / "runs/members.csv"));
}

}  // namespace
}  // namespace tmx::ensemble::test
