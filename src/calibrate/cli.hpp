#pragma once
// terramix-calibrate: the command line over the plan, the fit and its outputs.
#include <ostream>
#include <string>
#include <vector>

#include "ensemble/runner.hpp"

namespace tmx::calibrate {

// Exit status: 0 converged, 1 a file error, 2 a bad plan or observations
// (nothing is written), 5 stopped at the iteration limit or without
// converging.
inline constexpr int EXIT_NOT_CONVERGED = 5;

int run_calibrate(const std::vector<std::string>& args, const ensemble::Program& program,
                  std::ostream& out, std::ostream& err);

}  // namespace tmx::calibrate
