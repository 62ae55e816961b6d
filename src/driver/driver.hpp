#pragma once
// The simulation driver: the start of the run, the pumping-period and time-step
// loops with the run's clock, and the end of the run.
#include <string>
#include <vector>

namespace tmx {

class Run;
class Console;

// The period and time-step loops, from the first input to the last report.
void simulate(Run& run);

// The whole program over a console: dialogue, files, simulation, final screen.
// Returns the exit status; every failure is caught and reported here.
int run_program(Console& con, const std::vector<std::string>& args);

}  // namespace tmx
