// terramix-maps DATASET REPORT: pictures, a browsing page and exports of a
// finished run, written to maps/ in the run's folder.
#include <iostream>
#include <string>
#include <vector>

#include "maps/maps.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tmx::maps::run_maps(args, std::cout, std::cerr);
}
