// The Latin hypercube: one value in each of n equal-probability strata per
// column, the same members for the same seed, and quantiles checked against
// tabulated values of the normal distribution and closed forms.
#include "ensemble/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  for (double p : {1e-10, 0.01, 0.3, 0.7, 0.99, 1 - 1e-10})
    EXPECT_NEAR(normal_cdf(normal_quantile(p)), p, 1e-14 + p * 1e-12);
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
  // Six digits round the first range's values down past its lower bound
  // (to 1), and the second's upper half up past its upper bound (to 1).
  Distribution d = dist(Shape::uniform, 1.00000012345, 1.00000098765);
  d.column = "A";
  Distribution e = dist(Shape::uniform, 0.9999991, 0.9999999);
  e.column = "B";
  Distribution f = dist(Shape::normal, 0.9999995, 1e-7);
  f.column = "C";
  f.bounded = true;
  f.low = 0.9999991;
  f.high = 0.9999999;
  const Members m = latin_hypercube({d, e, f}, 50, 3);
  std::size_t at_high = 0;
  for (const MemberRow& r : m.rows) {
    for (std::size_t c = 0; c < 3; ++c) {
      const Distribution& x = c == 0 ? d : c == 1 ? e : f;
      const double lo = x.bounded ? x.low : x.a, hi = x.bounded ? x.high : x.b;
      const double v = std::strtod(r.values[c].c_str(), nullptr);
      EXPECT_GE(v, lo) << r.values[c];
      EXPECT_LE(v, hi) << r.values[c];
      at_high += v == hi;
    }
  }
  EXPECT_GT(at_high, 0u) << "no value was rounded up to the upper bound";
}

// One seed's whole draw, computed here from the generator's definition
// (splitmix64), the shuffle (Fisher-Yates from the last place, each place
// drawn without the remainder's bias) and the stratified uniforms
// (stratum + (53-bit draw + 1/2) / 2^53) / n, column by column, written with
// six significant digits. A different shuffle, pairing or offset within the
// stratum gives other members.
TEST(Sampling, OneSeedsDrawPinned) {
  uint64_t s = 20240601;
  const auto next = [&s]() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  const auto below = [&](uint64_t n) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;)
      if (const uint64_t v = next(); v < limit) return v % n;
  };
  const std::size_t n = 7;
  const double lo[] = {5, 0.1}, hi[] = {20, 0.4};
  std::vector<std::vector<std::string>> want(n, std::vector<std::string>(2));
  for (std::size_t c = 0; c < 2; ++c) {
    std::vector<std::size_t> st(n);
    for (std::size_t i = 0; i < n; ++i) st[i] = i;
    for (std::size_t i = n; i > 1; --i) std::swap(st[i - 1], st[below(i)]);
    for (std::size_t i = 0; i < n; ++i) {
      const double w = (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
      const double u = (static_cast<double>(st[i]) + w) / static_cast<double>(n);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.6g", lo[c] + u * (hi[c] - lo[c]));
      want[i][c] = buf;
    }
  }
  Distribution beta = dist(Shape::uniform, 5, 20), poros = dist(Shape::uniform, 0.1, 0.4);
  beta.column = "BETA";
  poros.column = "POROS";
  const Members m = latin_hypercube({beta, poros}, n, 20240601);
  ASSERT_EQ(m.rows.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(m.rows[i].values, want[i]) << "member " << i + 1;
}

}  // namespace
}  // namespace tmx::ensemble
