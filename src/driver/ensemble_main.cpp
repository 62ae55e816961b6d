// terramix-ensemble: many ordinary runs over varied inputs, on one machine or
// through a Slurm job array, with summaries over the members. Each member is
// the simulator's whole program, handed down from here.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "ensemble/cli.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code ec;
  // The scheduler's scripts call this very program again.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe = argv[0];
  return tmx::ensemble::run_ensemble(args, exe, tmx::run_program, std::cout, std::cerr,
                                    ::isatty(STDOUT_FILENO) != 0);
}
