/*
 * Measures how strongly each input moves each output by correlating ranks instead of values, so a
 * steady but curved relation counts in full. sensitivity collects the usable pairs for one input
 * and one output, rank_correlation ranks both sides through ranks and correlates them, and
 * sensitivity_csv prints the resulting table.
 */
#include "ensemble/sensitivity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "ensemble/members.hpp"

namespace tmx::ensemble {

std::vector<double> ranks(const std::vector<double>& v) {
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  // The values must hold no NaN, which has no place in this order; sensitivity drops such pairs
  // beforehand.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    // Positions i to j hold equal values and share one rank: for 5, 2, 5 the 2 gets rank 1 and
    // both fives (1 + 2) / 2 + 1 = 2.5.
    const double mean = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
    for (std::size_t k = i; k <= j; ++k) r[order[k]] = mean;
    i = j + 1;
  }
  return r;
}

double rank_correlation(const std::vector<double>& x, const std::vector<double>& y) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = x.size();
  if (n < 3 || y.size() != n) return NaN;
  const std::vector<double> rx = ranks(x), ry = ranks(y);
  const double mean = (static_cast<double>(n) + 1) / 2;  // of the ranks 1..n, ties or not
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = rx[i] - mean, dy = ry[i] - mean;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // A constant side has all its ranks tied at the mean, so its sum of squares is 0 and the
  // quotient would be undefined.
  if (!(sxx > 0) || !(syy > 0)) return NaN;
  return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

Sensitivity sensitivity(const std::vector<std::string>& inputs,
                        const std::vector<std::vector<double>>& x,
                        const std::vector<std::string>& outputs,
                        const std::vector<std::vector<double>>& y) {
  Sensitivity s;
  s.inputs = inputs;
  s.outputs = outputs;
  s.rho.assign(inputs.size(), std::vector<double>(outputs.size()));
  s.n.assign(inputs.size(), std::vector<std::size_t>(outputs.size()));
  std::vector<double> a, b;
  for (std::size_t k = 0; k < inputs.size(); ++k)
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      a.clear();
      b.clear();
      // A pair counts only when both values are finite, so the number of members can differ from
      // one cell of the table to the next.
      for (std::size_t m = 0; m < x[k].size() && m < y[j].size(); ++m)
        if (std::isfinite(x[k][m]) && std::isfinite(y[j][m])) {
          a.push_back(x[k][m]);
          b.push_back(y[j][m]);
        }
      s.rho[k][j] = rank_correlation(a, b);
      s.n[k][j] = a.size();
    }
  return s;
}

std::string sensitivity_csv(const Sensitivity& s) {
  std::string o = "input,summary,rank_correlation,members\n";
  for (std::size_t k = 0; k < s.inputs.size(); ++k)
    for (std::size_t j = 0; j < s.outputs.size(); ++j) {
      char buf[32] = "";
      // Adding 0.0 turns a negative zero into a plain one; an undefined correlation leaves the
      // field empty.
      if (std::isfinite(s.rho[k][j])) std::snprintf(buf, sizeof buf, "%.4f", s.rho[k][j] + 0.0);
      o += csv_field(s.inputs[k]) + "," + csv_field(s.outputs[j]) + "," + buf + "," +
           std::to_string(s.n[k][j]) + "\n";
    }
  return o;
}

}  // namespace tmx::ensemble
