#pragma once
// The gather step: summary.csv with one row per member, and the per-cell
// probability and percentile maps of the final contaminant concentration.
// Everything is read from the members' folders (their data sets, reports and
// result files), so the summary is the same whichever machine ran them.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "ensemble/ensemble.hpp"

namespace tmx::ensemble {

// Percentile p (0..100) of sorted values: linear between the order
// statistics, the k-th of n standing at (k - 1) / (n - 1).
double percentile(const std::vector<double>& sorted, double p);

struct Gathered {
  std::size_t complete = 0, failed = 0;
};

// Writes summary.csv and, when the plan asks for them and a member is
// complete, maps/ in the output folder. The members' files are read by
// `jobs` threads; the result does not depend on their number.
Gathered gather(const Ensemble& e, unsigned jobs = 1);

}  // namespace tmx::ensemble
