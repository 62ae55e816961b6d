// terramix-calibrate: parameters estimated from field observations, each
// model run the simulator's whole program, handed down from here.
#include <iostream>
#include <string>
#include <vector>

#include "calibrate/cli.hpp"
#include "driver/driver.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tmx::calibrate::run_calibrate(args, tmx::run_program, std::cout, std::cerr);
}
