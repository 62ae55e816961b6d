#pragma once
// The simulation driver: the start of the run, the pumping-period and time-step
// loops with the run's clock, and the end of the run.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tmx {

class Run;
class Console;

// The procedures the loops call, in the order of a time step. A test can
// replace any of them to watch the clock; by default they are the program's own.
struct Procedures {
  std::function<void(Run&)> readin;        // first input (KPER = 0) and each later period's block
  std::function<void(Run&)> particles;     // both particle sets, once after the first input
  std::function<void(Run&)> solve_flow;    // heads of step N
  std::function<void(Run&)> head_report;   // heads, head file, drawdown, flow balance
  std::function<void(Run&)> velocity;      // velocities, TIMV and NMOV, dispersion coefficients
  std::function<void(Run&)> transport;     // the NMOV particle moves of the step
  std::function<void(Run&)> conc_report;   // contaminant concentration report
  std::function<void(Run&)> oxygen_report; // oxygen concentration report
  static Procedures standard();
};

// READIN for the first period, then the period and time-step loops up to the
// last period's reports.
void simulate(Run& run, const Procedures& p = Procedures::standard());

// Takes "--threads N" or "--threads=N" out of the arguments, wherever it
// stands, so the arguments left name the velocity punch file as before, and
// returns N; without it, TERRAMIX_THREADS may give the count; 0 when neither
// does (the run then chooses). A count that is not a whole number from 1 to
// 1024 throws InputError.
int take_thread_option(std::vector<std::string>& args);

// The whole program over a console: dialogue, files, simulation, final screen.
// Every failure is caught here: its message goes to the console and the report,
// every file is flushed, and the exit status is returned. Names typed at the
// console and the result files are taken relative to `folder` (empty: the
// current folder), so that several runs can share one process, each with at
// most `most_threads` threads (0: no ceiling below the cores it may use).
int run_program(Console& con, const std::vector<std::string>& args,
                const std::filesystem::path& folder = {}, int most_threads = 0);

}  // namespace tmx
