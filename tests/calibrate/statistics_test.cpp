// The statistics of a fit against the textbook straight line: for
// y = a + b x by least squares, s^2 = Phi / (m - 2), se(b) = s / sqrt(Sxx),
// se(a) = s sqrt(1/m + xbar^2 / Sxx), corr(a, b) = -xbar / sqrt(mean of x^2),
// and the 95 % interval estimate +- t(0.975, m - 2) se with t = 3.18244630528
// for 3 degrees of freedom.
#include <gtest/gtest.h>

#include <cmath>

#include "calibrate/fit.hpp"

namespace tmx::calibrate {
namespace {

struct Line {
  Plan plan;
  maps::Observed obs;
  Fit f;
};

// Five points at x = 1..5 about the line 0.1 + 2 x; the statistics take the
// residuals only through Phi = 0.26.
Line straight_line(bool log_b) {
  Line l;
  l.plan.parameters = {{"A", 0.1, -10, 10, false, 1}, {"B", 2, 0.1, 10, log_b, 2}};
  const double x[] = {1, 2, 3, 4, 5};
  const double r[] = {0.2, -0.3, 0, 0.3, -0.2};
  for (int i = 0; i < 5; ++i) {
    maps::Observation o;
    o.line = i + 2;
    o.value = 0.1 + 2 * x[i] + r[i];
    l.obs.rows.push_back(o);
    l.f.sim.push_back(0.1 + 2 * x[i]);
    l.f.phi += r[i] * r[i];
    l.f.jacobian.push_back(1);                        // d sim / d a
    l.f.jacobian.push_back(log_b ? 2 * x[i] : x[i]);  // d sim / d b, or d sim / d ln b = b x
  }
  l.f.m = 5;
  l.f.n = 2;
  l.f.estimate = {0.1, 2};
  return l;
}

TEST(Statistics, StraightLineAsTheTextbookHasIt) {
  Line l = straight_line(false);
  statistics(l.plan, l.obs, l.f);
  const double phi = 0.04 + 0.09 + 0 + 0.09 + 0.04, s2 = phi / 3, sxx = 10, xbar = 3,
               t = 3.18244630528;
  EXPECT_NEAR(l.f.s2, s2, 1e-15);
  const double se_a = std::sqrt(s2 * (1.0 / 5 + xbar * xbar / sxx)), se_b = std::sqrt(s2 / sxx);
  EXPECT_NEAR(l.f.se[0], se_a, 1e-12);
  EXPECT_NEAR(l.f.se[1], se_b, 1e-12);
  EXPECT_NEAR(l.f.ci_low[0], 0.1 - t * se_a, 1e-9);
  EXPECT_NEAR(l.f.ci_high[1], 2 + t * se_b, 1e-9);
  EXPECT_NEAR(l.f.correlation[1], -xbar / std::sqrt(11.0), 1e-12);  // mean of x^2 = 55 / 5
  EXPECT_NEAR(l.f.correlation[0], 1, 1e-12);
  // CSS: sqrt(sum (J_ij p_j)^2 / m): a: sqrt(5 * 0.01 / 5) = 0.1; b: 2 sqrt(55 / 5).
  EXPECT_NEAR(l.f.css[0], 0.1, 1e-12);
  EXPECT_NEAR(l.f.css[1], 2 * std::sqrt(11.0), 1e-12);
  EXPECT_FALSE(l.f.unidentifiable[0]);  // 0.1 is 1.5 % of 6.6

  // Every weight 4: Phi and J'WJ both four times larger, the errors the same.
  Line w = straight_line(false);
  for (maps::Observation& o : w.obs.rows) o.weight = 4;
  w.f.phi *= 4;
  statistics(w.plan, w.obs, w.f);
  EXPECT_NEAR(w.f.se[0], se_a, 1e-12);
  EXPECT_NEAR(w.f.se[1], se_b, 1e-12);
  EXPECT_NEAR(w.f.css[1], 2 * 2 * std::sqrt(11.0), 1e-12);
}

TEST(Statistics, ALogParameterHasItsIntervalBackTransformed) {
  // The same line with b estimated as ln b: se(ln b) = se(b) / b, the
  // interval exp(ln 2 +- t se(ln b)), the standard error b se(ln b) = se(b).
  Line l = straight_line(true);
  statistics(l.plan, l.obs, l.f);
  const double s2 = 0.26 / 3, se_b = std::sqrt(s2 / 10), t = 3.18244630528;
  EXPECT_NEAR(l.f.se[1], se_b, 1e-12);
  EXPECT_NEAR(l.f.ci_low[1], 2 * std::exp(-t * se_b / 2), 1e-9);
  EXPECT_NEAR(l.f.ci_high[1], 2 * std::exp(t * se_b / 2), 1e-9);
  EXPECT_NEAR(l.f.css[1], 2 * std::sqrt(11.0), 1e-12);
}

TEST(Statistics, AParameterNoObservationSeesHasNoStandardError) {
  Line l = straight_line(false);
  l.plan.parameters.push_back({"C", 5, 1, 10, false, 3});
  l.f.n = 3;
  l.f.estimate.push_back(5);
  std::vector<double> j;
  for (int i = 0; i < 5; ++i)
    j.insert(j.end(), {l.f.jacobian[2 * i], l.f.jacobian[2 * i + 1], 0.0});
  l.f.jacobian = j;
  statistics(l.plan, l.obs, l.f);
  EXPECT_TRUE(l.f.unidentifiable[2]);
  EXPECT_EQ(l.f.css[2], 0);
  EXPECT_TRUE(std::isnan(l.f.se[2]));
  EXPECT_TRUE(std::isnan(l.f.correlation[2 * 3 + 0]));
  // The others keep their errors, now with m - n = 2 degrees of freedom.
  EXPECT_NEAR(l.f.se[1], std::sqrt(0.26 / 2 / 10), 1e-12);
}

}  // namespace
}  // namespace tmx::calibrate
