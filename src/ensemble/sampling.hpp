#pragma once
// Latin hypercube draws. The generator and every transformation are written
// out here (not left to the standard library's distributions, whose results
// differ between library versions), so a seed gives the same members on
// every machine.
#include <cstdint>
#include <vector>

#include "ensemble/members.hpp"
#include "ensemble/plan.hpp"

namespace tmx::ensemble {

// Standard normal distribution function and its inverse.
double normal_cdf(double x);
double normal_quantile(double p);  // 0 < p < 1

// The value of the distribution at the probability u (0 < u < 1), within its bounds.
double quantile(const Distribution& d, double u);

// Empty when every draw of the distribution is a finite number written with
// its six digits and its bounds leave room for draws that differ; else why not.
std::string drawable(const Distribution& d);

// n members: each column's range is cut into n strata of equal probability,
// every stratum is used once per column, the strata are paired at random
// across columns and each value is drawn at random within its stratum.
// Values are written with six significant digits.
Members latin_hypercube(const std::vector<Distribution>& dists, std::size_t n, uint64_t seed);

}  // namespace tmx::ensemble
