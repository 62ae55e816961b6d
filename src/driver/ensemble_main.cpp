// terramix-ensemble: many ordinary runs over varied inputs, on one machine or
// through a Slurm job array, with summaries over the members. Each member is
// the simulator's whole program, handed down from here.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/check.hpp"
#include "driver/driver.hpp"
#include "ensemble/cli.hpp"
#include "ensemble/ensemble.hpp"
#include "model/errors.hpp"

namespace {

// terramix-ensemble --check [--sample N] PLAN: every member's data set is
// made and read as the member's run would read it; nothing is run or written.
// One summary line a member on `out`, their warnings and errors on `err`.
int check_plan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string plan_file;
  std::size_t sample = 0;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--check") continue;
    if (args[k] == "--sample" && k + 1 < args.size()) {
      sample = std::stoul(args[++k]);
      continue;
    }
    plan_file = args[k];
  }
  if (plan_file.empty()) {
    err << "terramix-ensemble: --check: the plan to check is missing\n";
    return tmx::EXIT_INPUT;
  }
  try {
    using namespace tmx::ensemble;
    const Ensemble e = prepare(read_plan(plan_file), sample ? Source::draw : Source::plan, sample);
    int refused = 0, warnings = 0;
    for (std::size_t i = 0; i < e.names.size(); ++i) {
      std::istringstream text(e.text(i));
      const std::string name = e.names[i] + "/" + MEMBER_DATASET;
      const tmx::CheckResult c = tmx::check_text(text, name, err);
      warnings += c.warnings;
      if (c.status != tmx::EXIT_COMPLETE)
        ++refused;
      else
        out << tmx::check_summary(name, c) << '\n';
    }
    out << plan_file << ": " << e.names.size() << " members, " << refused << " refused, "
        << warnings << " warning" << (warnings == 1 ? "" : "s") << '\n';
    return refused == 0 ? tmx::EXIT_COMPLETE : tmx::EXIT_INPUT;
  } catch (const tmx::RunError& x) {
    err << "terramix-ensemble: " << x.what() << '\n';
    return x.status;
  } catch (const std::exception& x) {
    err << "terramix-ensemble: " << x.what() << '\n';
    return tmx::EXIT_FILE;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--check") return check_plan(args, std::cout, std::cerr);
  std::error_code ec;
  // The scheduler's scripts call this very program again.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe = argv[0];
  return tmx::ensemble::run_ensemble(args, exe, tmx::run_program, std::cout, std::cerr,
                                    ::isatty(STDOUT_FILENO) != 0);
}
