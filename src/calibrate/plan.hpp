#pragma once
// A calibration plan, in the ensemble plan's style:
//
//   dataset  = site.dat
//   observed = observed.csv
//   output   = site_calibration
//
//   [parameters]              # start, lower, upper, optional "log"
//   TMRX*    = 1.0 0.2 5 log
//   CSRC(1)  = 40 1 200
//
//   [solver]                  # optional
//   max_iterations = 30
//
// Every problem is an input error naming the file, the line and the item;
// nothing is run or written before the whole plan reads.
#include <filesystem>
#include <string>
#include <vector>

namespace tmx::calibrate {

struct Parameter {
  std::string name;  // a column the ensemble accepts, as the plan writes it
  double start = 0, lower = 0, upper = 0;
  bool log = false;  // estimated as ln of the value
  int line = 0;
};

struct Solver {
  int max_iterations = 30;
  // Stop when an accepted step changes the objective by less than this share
  // of it, or every parameter by less than this share of its value.
  double objective_tolerance = 1e-4;
  double parameter_tolerance = 1e-3;
  // Finite-difference increment: of ln p for a log parameter, a share of |p|
  // (of the bounds' span where p = 0) for the others. The particle moves
  // make concentrations change in small steps with the velocities; an
  // increment of 1 % looks past them.
  double derivative_step = 1e-2;
};

struct Plan {
  std::filesystem::path file;
  std::filesystem::path dataset, observed, output;  // relative to the plan's folder
  std::vector<Parameter> parameters;
  Solver solver;
};

Plan read_plan(const std::filesystem::path& file);

}  // namespace tmx::calibrate
