// The Latin hypercube: one value in each of n equal-probability strata per
// column, the same members for the same seed, and quantiles checked against
// tabulated values of the normal distribution and closed forms.
#include "ensemble/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tmx::ensemble {
namespace {

Distribution dist(Shape s, double a, double b) {
  Distribution d;
  d.shape = s;
  d.a = a;
  d.b = b;
  return d;
}

TEST(Sampling, NormalQuantilesMatchTheTables) {
  // Abramowitz and Stegun, table 26.1 and 26.5.
  EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-13);
  EXPECT_NEAR(normal_quantile(0.5), 0.0, 1e-15);
  EXPECT_NEAR(normal_quantile(0.001), -3.090232306167814, 1e-12);
  EXPECT_NEAR(normal_quantile(0.9), 1.281551565544601, 1e-13);
  EXPECT_NEAR(normal_cdf(1.0), 0.841344746068543, 1e-14);
  for (double p : {1e-10, 0.01, 0.3, 0.7, 0.99, 1 - 1e-10}) EXPECT_NEAR(normal_cdf(normal_quantile(p)), p, 1e-14 + p * 1e-12);
}

TEST(Sampling, QuantilesOfEachShape) {
  EXPECT_DOUBLE_EQ(quantile(dist(Shape::uniform, 5, 20), 0.2), 8);
  EXPECT_NEAR(quantile(dist(Shape::loguniform, 1e2, 1e6), 0.5), 1e4, 1e-8);
  EXPECT_NEAR(quantile(dist(Shape::normal, 10, 2), 0.975), 10 + 2 * 1.959963984540054, 1e-12);
  EXPECT_NEAR(quantile(dist(Shape::lognormal, std::log(50.0), 0.4), 0.5), 50, 1e-10);
  // Cut to [9, 11]: the median stays, the ends are the bounds' quantiles.
  Distribution d = dist(Shape::normal, 10, 2);
  d.bounded = true;
  d.low = 9;
  d.high = 11;
  EXPECT_NEAR(quantile(d, 0.5), 10, 1e-12);
  EXPECT_NEAR(quantile(d, 1e-12), 9, 1e-9);
  EXPECT_NEAR(quantile(d, 1 - 1e-12), 11, 1e-9);
  // Cut to [10, inf-like]: the lower half is gone, so u = 0.5 is the 75th percentile.
  d.low = 10;
  d.high = 1e300;
  EXPECT_NEAR(quantile(d, 0.5), 10 + 2 * 0.674489750196082, 1e-12);
}

TEST(Sampling, EveryStratumOnceAndTheSameDrawForTheSameSeed) {
  std::vector<Distribution> ds = {dist(Shape::uniform, 0, 1), dist(Shape::loguniform, 1, 1e4),
                                  dist(Shape::normal, 0, 1)};
  ds[0].column = "A";
  ds[1].column = "B";
  ds[2].column = "C";
  const std::size_t n = 40;
  const Members m = latin_hypercube(ds, n, 12345);
  ASSERT_EQ(m.rows.size(), n);
  EXPECT_EQ(m.columns, (std::vector<std::string>{"A", "B", "C"}));
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<int> seen(n, 0);
    for (const MemberRow& r : m.rows) {
      const double v = std::strtod(r.values[c].c_str(), nullptr);
      // The stratum from the value's probability under its own distribution.
      const double u = c == 0 ? v : c == 1 ? std::log(v) / std::log(1e4) : normal_cdf(v);
      const auto k = static_cast<std::size_t>(std::floor(u * static_cast<double>(n)));
      ASSERT_LT(k, n) << r.values[c];
      ++seen[k];
    }
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(seen[k], 1) << "column " << c << " stratum " << k;
  }
  const Members again = latin_hypercube(ds, n, 12345);
  const Members other = latin_hypercube(ds, n, 12346);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(again.rows[i].values, m.rows[i].values);
  std::size_t same = 0;
  for (std::size_t i = 0; i < n; ++i) same += other.rows[i].values == m.rows[i].values;
  EXPECT_LT(same, n);
  // The columns are paired at random, not in stratum order.
  EXPECT_NE(m.rows[0].values[0].substr(0, 3), "0.0");
}

TEST(Sampling, ValuesStayWithinBoundsWithMoreDigitsThanTheyAreWrittenWith) {
  Distribution d = dist(Shape::uniform, 1.00000012345, 1.00000098765);
  d.column = "A";
  const Members m = latin_hypercube({d}, 50, 3);
  for (const MemberRow& r : m.rows) {
    const double v = std::strtod(r.values[0].c_str(), nullptr);
    EXPECT_GE(v, d.a);
    EXPECT_LE(v, d.b);
  }
}

}  // namespace
}  // namespace tmx::ensemble
