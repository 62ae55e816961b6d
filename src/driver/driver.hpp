#pragma once
// The simulation driver: the start of the run, the pumping-period and time-step
// loops with the run's clock, and the end of the run.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tmx {

class Run;
class Console;

// The procedures the loops call, in the order of a time step. A test can
// replace any of them to watch the clock; by default they are the program's own.
struct Procedures {
  std::function<void(Run&)> readin;         // first input (KPER = 0) and each later period's block
  std::function<void(Run&)> particles;      // both particle sets, once after the first input
  std::function<void(Run&)> solve_flow;     // heads of step N
  std::function<void(Run&)> head_report;    // heads, head file, drawdown, flow balance
  std::function<void(Run&)> velocity;       // velocities, TIMV and NMOV, dispersion coefficients
  std::function<void(Run&)> transport;      // the NMOV particle moves of the step
  std::function<void(Run&)> conc_report;    // contaminant concentration report
  std::function<void(Run&)> oxygen_report;  // oxygen concentration report
  static Procedures standard();
};

// READIN for the first period, then the period and time-step loops up to the
// last period's reports.
void simulate(Run& run, const Procedures& p = Procedures::standard());

// What the simulator's command line asks for.
struct Request {
  bool help = false, version = false;
  int threads = 0;                 // 0: the run chooses
  std::vector<std::string> punch;  // the velocity punch file's name, when given
  // The run without dialogue: both names given, or neither.
  std::optional<std::string> input, report;
  bool overwrite = false;            // an existing report may be replaced
  bool quiet = false;                // no progress lines
  std::optional<std::string> check;  // --check: the data set to read and check, nothing run
};

// The command line read by the rules of driver/options.hpp; cli::UsageError
// (status 2) for one that breaks them, InputError for a bad thread count.
Request read_command_line(const std::vector<std::string>& args);

// The thread count: the value of --threads when given, else TERRAMIX_THREADS;
// 0 when neither gives one (the run then chooses). A count that is not a whole
// number from 1 to 1024 throws InputError.
int thread_count(const std::optional<std::string>& option);

// The whole program over a console: dialogue (or the names the command line
// gives), files, simulation, final screen.
// Every failure is caught here: its message goes to the console and the report,
// every file is flushed, and the exit status is returned. Names typed at the
// console and the result files are taken relative to `folder` (empty: the
// current folder), so that several runs can share one process, each with at
// most `most_threads` threads (0: no ceiling below the cores it may use).
int run_program(Console& con, const std::vector<std::string>& args,
                const std::filesystem::path& folder = {}, int most_threads = 0);

}  // namespace tmx
