// An ensemble confined to one processor (as `taskset -c 0` or a Slurm task
// of one CPU would confine it) writes the same bytes as on every core.
#include <sched.h>

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

TEST_F(EnsembleRig, AConfinedEnsembleWritesTheSameBytes) {
  put("members.csv", "BETA,CELDIS\n10,0.5\n20,0.4\n5,0.3\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  fs::rename(dir_ / "runs", dir_ / "free");

  cpu_set_t was, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &was)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int status = run({"-j", "2", "PLAN"});
  sched_setaffinity(0, sizeof was, &was);
  ASSERT_EQ(status, 0) << err_.str();

  EXPECT_EQ(slurp(dir_ / "runs/summary.csv"), slurp(dir_ / "free/summary.csv"));
  for (int k = 1; k <= 3; ++k)
    for (const char* f :
         {"member.dat", "member.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "member.status"}) {
      const fs::path rel = member(k, f).lexically_relative(dir_ / "runs");
      EXPECT_EQ(slurp(dir_ / "runs" / rel), slurp(dir_ / "free" / rel)) << rel;
    }
}

}  // namespace
}  // namespace tmx::ensemble::test
