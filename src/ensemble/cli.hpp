#pragma once
// terramix-ensemble: the command line over the plan, the runner, the summaries
// and the scheduler's scripts.
#include <ostream>
#include <string>
#include <vector>

#include "ensemble/runner.hpp"

namespace tmx::ensemble {

// Exit status: 0 every member complete, 1 a file error, 2 a bad plan, 5 the
// ensemble ran but some members failed (each is named, with its status and
// message, on the way and in summary.csv).
inline constexpr int EXIT_MEMBERS_FAILED = 5;

// `exe` is the program's own path, written into the scheduler's scripts;
// `program` runs each member.
int run_ensemble(const std::vector<std::string>& args, const std::string& exe,
                 const Program& program, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace tmx::ensemble
