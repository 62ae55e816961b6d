// The REAL exponential and logarithm against correctly rounded values near
// halfway cases, where the single-precision library functions of common C
// libraries give the neighbour. The expected values were computed in decimal
// arithmetic of 60 digits and rounded once to REAL; each exact value lies
// within a thousandth of a unit in the last place of the midpoint between
// the two neighbours.
#include "model/real_math.hpp"

#include <gtest/gtest.h>

namespace tmx {
namespace {

struct Halfway {
  float x, want;
};

TEST(RealMath, ExpIsCorrectlyRoundedAtHalfwayCases) {
  const Halfway cases[] = {
      {-0x1.0e73fap-5f, 0x1.ef5f68p-1f},  // exp(-0.0330142863) = 0.967524767
      {-0x1.99996ap-4f, 0x1.cf46dep-1f},  // exp(-0.0999998227) = 0.904837549
      {-0x1.ffff96p+0f, 0x1.152b1cp-3f},  // exp(-1.99999368) = 0.135336131
  };
  for (const Halfway& c : cases) EXPECT_EQ(real_exp(c.x), c.want) << c.x;
}

TEST(RealMath, LogIsCorrectlyRoundedAtHalfwayCases) {
  const Halfway cases[] = {
      {0x1.06269ap-10f, -0x1.ba183ep+2f},  // ln(0.00100002589) = -6.90772963
      {0x1.800b92p+0f, 0x1.9f5118p-2f},    // ln(1.50017655) = 0.405582786
  };
  for (const Halfway& c : cases) EXPECT_EQ(real_log(c.x), c.want) << c.x;
}

}  // namespace
}  // namespace tmx
