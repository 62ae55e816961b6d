// terramix-ensemble: many ordinary runs over varied inputs, on one machine or
// through a Slurm job array, with summaries over the members. Each member is
// the simulator's whole program, handed down from here.
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "driver/check.hpp"
#include "driver/driver.hpp"
#include "ensemble/check.hpp"
#include "ensemble/cli.hpp"
#include "model/errors.hpp"

namespace {

// --check [--sample N] PLAN: each member checked as terramix --check checks a
// data set.
int check_members(const std::vector<std::string>& args) {
  std::string plan;
  std::size_t sample = 0;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--check") continue;
    if (args[k] == "--sample" && k + 1 < args.size()) {
      const std::string& n = args[++k];
      const auto r = std::from_chars(n.data(), n.data() + n.size(), sample);
      if (r.ec != std::errc() || r.ptr != n.data() + n.size() || sample == 0) {
        std::cerr << "terramix-ensemble: --sample takes a whole number of 1 or more\n";
        return tmx::EXIT_INPUT;
      }
      continue;
    }
    plan = args[k];
  }
  if (plan.empty()) {
    std::cerr << "terramix-ensemble: --check: the plan to check is missing\n";
    return tmx::EXIT_INPUT;
  }
  return tmx::ensemble::check_plan(plan, sample, tmx::member_check, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--check") return check_members(args);
  std::error_code ec;
  // The scheduler's scripts call this very program again.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe = argv[0];
  return tmx::ensemble::run_ensemble(args, exe, tmx::run_program, std::cout, std::cerr,
                                     ::isatty(STDOUT_FILENO) != 0);
}
