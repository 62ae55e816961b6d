#pragma once
// Which varied value drives which result: Spearman's rank correlation of
// each column of the members table with each value of the summary, over the
// members that have both.
#include <cstddef>
#include <string>
#include <vector>

namespace tmx::ensemble {

// Ranks 1..n of the values, ties sharing the mean of their ranks.
std::vector<double> ranks(const std::vector<double>& v);

// The rank correlation of x and y (equal lengths): Pearson's correlation of
// their ranks. NaN with fewer than three pairs or where either is constant.
double rank_correlation(const std::vector<double>& x, const std::vector<double>& y);

struct Sensitivity {
  std::vector<std::string> inputs, outputs;  // the varied columns, the summary's values
  std::vector<std::vector<double>> rho;      // [input][output]; NaN where undefined
  std::vector<std::vector<std::size_t>> n;   // members counted
};

// `x[k][m]`: input k of member m; `y[j][m]`: output j; NaN where a member has
// none (a failed member, a peak never reached).
Sensitivity sensitivity(const std::vector<std::string>& inputs,
                        const std::vector<std::vector<double>>& x,
                        const std::vector<std::string>& outputs,
                        const std::vector<std::vector<double>>& y);

// input,summary,rank_correlation,members; the correlation to four decimals.
std::string sensitivity_csv(const Sensitivity& s);

}  // namespace tmx::ensemble
