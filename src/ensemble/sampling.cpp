/*
 * Draws the members table from a seed. latin_hypercube seeds one generator, shuffles the strata
 * column by column, picks a point in each stratum as a probability, turns it into a value with
 * quantile and prints it with within_bounds. For normal shapes quantile first asks cut_to_bounds
 * which part of the probability range the bounds leave. drawable sends the ends of a distribution
 * through the same steps to tell whether its draws would be usable. The generator is local to a
 * call, so the members depend on the seed and on the order of the calls to it: reordering the
 * loops changes the members of a seed.
 */
#include "ensemble/sampling.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace tmx::ensemble {

namespace {

// splitmix64: a small generator with a fixed output for a fixed seed.
class Generator {
 public:
  explicit Generator(uint64_t seed) : s_(seed) {}
  // The sum and the products wrap modulo 2^64, as unsigned arithmetic defines it, so the sequence
  // does not depend on the machine.
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1): never 0, never 1.
  double open01() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
  // Uniform in 0..n-1, without the bias of a plain remainder.
  uint64_t below(uint64_t n) {
    // The largest multiple of n that fits. Values from there up are redrawn, since they would
    // favour the small remainders: for n = 10 the limit ends in 610 and the six values up to 2^64
    // - 1, ending in 615, are refused. n must not be 0.
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % n;
    for (;;) {
      const uint64_t v = next();
      if (v < limit) return v % n;
    }
  }

 private:
  uint64_t s_;
};

std::string six(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Six significant digits, kept within the distribution's bounds, which
// rounding could otherwise pass when the bounds have more digits.
std::string within_bounds(const Distribution& d, double v) {
  // A uniform or log-uniform range is its own pair of bounds, a and b; the other shapes have
  // bounds just when `bounded` is set.
  const bool has = d.shape == Shape::uniform || d.shape == Shape::loguniform || d.bounded;
  const double lo = d.shape == Shape::uniform || d.shape == Shape::loguniform ? d.a : d.low;
  const double hi = d.shape == Shape::uniform || d.shape == Shape::loguniform ? d.b : d.high;
  std::string t = six(v);
  if (!has) return t;
  // The printed text is compared, not v: with a lower bound of 1.2345612 a draw just above it
  // prints as 1.23456, below the bound, so the bound itself is written with 17 digits, enough to
  // read back the same double.
  const double r = std::strtod(t.c_str(), nullptr);
  char buf[40];
  if (r < lo) std::snprintf(buf, sizeof buf, "%.17g", lo), t = buf;
  if (r > hi) std::snprintf(buf, sizeof buf, "%.17g", hi), t = buf;
  return t;
}

// A bounded normal or log-normal draw is drawn from the distribution cut to
// its bounds: the probabilities of the bounds.
void cut_to_bounds(const Distribution& d, double& p0, double& p1) {
  p0 = 0;
  p1 = 1;
  if (!d.bounded) return;
  const bool log = d.shape == Shape::lognormal;
  const auto z = [&](double x) {
    // A log-normal bound at or below 0 has no logarithm; minus infinity gives it the probability
    // 0, so such a lower bound cuts nothing off.
    if (log) return x <= 0 ? -std::numeric_limits<double>::infinity() : (std::log(x) - d.a) / d.b;
    return (x - d.a) / d.b;
  };
  p0 = normal_cdf(z(d.low));
  p1 = normal_cdf(z(d.high));
}

}  // namespace

// erfc keeps the digits of small probabilities far below the mean, where 1 + erf would cancel them
// away.
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Acklam's rational approximation, then one Halley step on the exact
// distribution function: good to the last few bits of a double.
double normal_quantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  const double lo = 0.02425, hi = 1 - lo;
  double x;
  // The tails use a fit in sqrt(-2 log p); the upper tail is the lower one mirrored, with 1 - p
  // for p and the sign turned.
  if (p < lo) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p <= hi) {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  } else {
    const double q = std::sqrt(-2 * std::log(1 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  // e is the error left in probability and u that error divided by the density at x, which is a
  // Newton step; the divisor below adds the second-order term.
  const double e = normal_cdf(x) - p;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

double quantile(const Distribution& d, double u) {
  switch (d.shape) {
    case Shape::uniform:
      return d.a + u * (d.b - d.a);
    case Shape::loguniform:
      return std::exp(std::log(d.a) + u * (std::log(d.b) - std::log(d.a)));
    case Shape::normal:
    case Shape::lognormal: {
      const bool log = d.shape == Shape::lognormal;
      double p0 = 0, p1 = 1;
      cut_to_bounds(d, p0, p1);
      double p = p0 + u * (p1 - p0);
      // p reaches 0 or 1 at the ends that drawable asks for, and the tail fit would take the
      // logarithm of 0 there. The smallest normal double and the largest double below 1 stand in.
      if (!(p > 0)) p = std::numeric_limits<double>::min();
      if (!(p < 1)) p = 1 - std::numeric_limits<double>::epsilon() / 2;
      const double x = d.a + d.b * normal_quantile(p);
      double v = log ? std::exp(x) : x;
      // Rounding on the way through the probabilities can land just outside the bounds.
      if (d.bounded) v = std::fmin(std::fmax(v, d.low), d.high);
      return v;
    }
  }
  return 0;
}

std::string drawable(const Distribution& d) {
  for (double u : {0.0, 0.5, 1.0})
    if (!std::isfinite(quantile(d, u)))
      return "its draws would not all be finite numbers (they reach beyond 1.8E308); narrow the "
             "distribution";
  if (d.bounded) {
    double p0 = 0, p1 = 1;
    cut_to_bounds(d, p0, p1);
    // Below this share the bounds lie so far out that the probabilities of
    // the draws between them no longer differ in a double.
    if (!(p1 - p0 >= 1e-10)) {
      char share[32];
      std::snprintf(share, sizeof share, "%.3g", p1 - p0);
      return std::string("the bounds leave no room: they hold a share of ") + share +
             " of the distribution, so every draw would be the same; move them toward the mean or "
             "widen the "
             "distribution";
    }
  }
  // Both ends are compared as text, as a draw is written: bounds of 1.0000001 and 1.0000002 would
  // still differ, because each end that rounds below its bound is written in full.
  const std::string lo = within_bounds(d, quantile(d, 0)), hi = within_bounds(d, quantile(d, 1));
  if (lo == hi)
    return "every draw would be written " + lo +
           ": the range is narrower than the six significant digits of a draw";
  return "";
}

Members latin_hypercube(const std::vector<Distribution>& dists, std::size_t n, uint64_t seed) {
  Generator g(seed);
  Members m;
  m.file = "(the draw)";
  for (const Distribution& d : dists) m.columns.push_back(d.column);
  m.rows.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    m.rows[i].line = static_cast<int>(i) + 2;
    m.rows[i].values.resize(dists.size());
  }
  for (std::size_t c = 0; c < dists.size(); ++c) {
    std::vector<std::size_t> stratum(n);
    for (std::size_t i = 0; i < n; ++i) stratum[i] = i;
    // Each column gets a shuffle of its own, which pairs the strata at random across columns.
    for (std::size_t i = n; i > 1; --i)
      std::swap(stratum[i - 1], stratum[g.below(i)]);  // Fisher-Yates
    for (std::size_t i = 0; i < n; ++i) {
      // Stratum 2 of n = 4 with a random part of 0.5 gives u = 0.625, inside its quarter from 0.5
      // to 0.75.
      const double u = (static_cast<double>(stratum[i]) + g.open01()) / static_cast<double>(n);
      m.rows[i].values[c] = within_bounds(dists[c], quantile(dists[c], u));
    }
  }
  return m;
}

}  // namespace tmx::ensemble
