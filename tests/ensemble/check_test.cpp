// terramix-ensemble --check: every member's data set read as its run would
// read it, with the run's refusals and warnings; nothing is run or written.
#include "driver/check.hpp"

#include <sstream>

#include "ensemble/check.hpp"
#include "ensemble_rig.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble::test {
namespace {

class EnsembleCheck : public EnsembleRig {};

TEST_F(EnsembleCheck, EveryMemberIsReadAndNothingIsWritten) {
  plan();
  // Member 2's porosity is refused; member 3's steps of the first period
  // end before the period does.
  put("members.csv", "POROS,TINIT\n0.3,864000\n0,864000\n0.3,8640\n");
  std::ostringstream out, err;
  const int status = check_plan((dir_ / "plan.txt").string(), 0, member_check, out, err);
  EXPECT_EQ(status, EXIT_INPUT);
  const std::string p = (dir_ / "plan.txt").string();
  EXPECT_EQ(out.str(),
            "member_001/member.dat: 12 x 10 cells, 2 periods of 12 steps, 2 wells, 0 warnings\n"
            "member_003/member.dat: 12 x 10 cells, 2 periods of 12 steps, 2 wells, 1 warning\n" +
                p + ": 3 members, 1 refused, 1 warning\n");
  EXPECT_NE(err.str().find("terramix: member_002/member.dat:4: POROS in the parameter record: the "
                           "porosity must be positive\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("terramix: warning: member_003/member.dat:4: the parameter record: the "
                           "12 time steps of pumping period 1 cover "),
            std::string::npos)
      << err.str();
  EXPECT_FALSE(fs::exists(dir_ / "runs"));
}

}  // namespace
}  // namespace tmx::ensemble::test
