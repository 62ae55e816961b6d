// terramix-ensemble: many ordinary runs over varied inputs, on one machine or
// through a Slurm job array, with summaries over the members. Each member is
// the simulator's whole program, handed down from here. The command line
// follows the rules every program of the project follows; the ensemble reads
// the options it is handed in their plain form.
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "driver/check.hpp"
#include "driver/driver.hpp"
#include "driver/options.hpp"
#include "ensemble/check.hpp"
#include "ensemble/cli.hpp"
#include "model/errors.hpp"

namespace {

constexpr tmx::cli::Option OPTIONS[] = {
    {"--help", 'h'},       {"--version"},        {"--check"},         {"--jobs", 'j', true},
    {"--sample", 0, true}, {"--block", 0, true}, {"--task", 0, true}, {"--resume"},
    {"--slurm"},           {"--gather"},
};

// A plan whose name begins with '-' (given after "--") is handed on as the
// same path under ./ so that it is not read as an option.
std::string as_operand(const std::string& p) { return p.rfind('-', 0) == 0 ? "./" + p : p; }

// --check [--sample N] PLAN: each member checked as terramix --check checks a
// data set.
int check_members(const tmx::cli::CommandLine& cl) {
  std::size_t sample = 0;
  if (const auto n = cl.value("--sample")) {
    const auto r = std::from_chars(n->data(), n->data() + n->size(), sample);
    if (r.ec != std::errc() || r.ptr != n->data() + n->size() || sample == 0) {
      std::cerr << "terramix-ensemble: --sample takes a whole number of 1 or more\n";
      return tmx::EXIT_INPUT;
    }
  }
  if (cl.operands.empty()) {
    std::cerr << "terramix-ensemble: --check: the plan to check is missing\n";
    return tmx::EXIT_INPUT;
  }
  return tmx::ensemble::check_plan(as_operand(cl.operands[0]), sample, tmx::member_check, std::cout,
                                   std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tmx::cli::CommandLine cl;
  std::vector<std::string> plain;
  try {
    cl = tmx::cli::parse(args, OPTIONS);
    const bool asks = cl.has("--help") || cl.has("--version");
    if (!asks && cl.operands.size() > 1)
      throw tmx::cli::UsageError("one plan at a time, not '" + cl.operands[0] + "' and '" +
                                 cl.operands[1] + "'");
    if (cl.has("--help")) plain.push_back("--help");
    if (cl.has("--version")) plain.push_back("--version");
    if (!asks && cl.has("--check")) return check_members(cl);
    for (const char* name : {"--sample", "--block", "--task"})
      if (const auto v = cl.value(name)) plain.insert(plain.end(), {name, *v});
    if (const auto j = cl.value("--jobs")) plain.insert(plain.end(), {"-j", *j});
    for (const char* flag : {"--resume", "--slurm", "--gather"})
      if (cl.has(flag)) plain.push_back(flag);
  } catch (const tmx::RunError& e) {
    std::cerr << "terramix-ensemble: " << e.what() << "\n";
    return e.status;
  }
  for (const std::string& p : cl.operands) plain.push_back(as_operand(p));
  std::error_code ec;
  // The scheduler's scripts call this very program again.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe = argv[0];
  return tmx::ensemble::run_ensemble(plain, exe, tmx::run_program, std::cout, std::cerr,
                                     ::isatty(STDOUT_FILENO) != 0);
}
