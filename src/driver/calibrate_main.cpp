// terramix-calibrate: parameters estimated from field observations, each
// model run the simulator's whole program, handed down from here. The command
// line follows the rules every program of the project follows; the
// calibration reads the options it is handed in their plain form.
#include <iostream>
#include <string>
#include <vector>

#include "calibrate/cli.hpp"
#include "driver/driver.hpp"
#include "driver/options.hpp"

namespace {
constexpr tmx::cli::Option OPTIONS[] = {{"--help", 'h'}, {"--version"}, {"--jobs", 'j', true}};
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tmx::cli::CommandLine cl;
  try {
    cl = tmx::cli::parse(args, OPTIONS);
    if (!cl.has("--help") && !cl.has("--version") && cl.operands.size() != 1)
      throw tmx::cli::UsageError(cl.operands.empty() ? "the plan is missing" : "one plan only");
  } catch (const tmx::RunError& e) {
    std::cerr << "terramix-calibrate: " << e.what() << "\n";
    return e.status;
  }
  std::vector<std::string> plain;
  if (cl.has("--help")) plain.push_back("--help");
  if (cl.has("--version")) plain.push_back("--version");
  if (const auto j = cl.value("--jobs")) plain.insert(plain.end(), {"-j", *j});
  // A plan whose name begins with '-' (given after "--") is handed on as the
  // same path under ./ so that it is not read as an option.
  for (const std::string& p : cl.operands) plain.push_back(p.rfind('-', 0) == 0 ? "./" + p : p);
  return tmx::calibrate::run_calibrate(plain, tmx::run_program, std::cout, std::cerr);
}
