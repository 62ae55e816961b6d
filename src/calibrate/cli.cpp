// The plan, the data set and the observations are read and checked, and the
// start values are run in a scratch folder and compared with every
// observation, before the output folder is made: a bad plan or observations
// file writes nothing.
#include "calibrate/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "calibrate/fit.hpp"
#include "calibrate/outputs.hpp"
#include "calibrate/plan.hpp"
#include "ensemble/overrides.hpp"
#include "model/errors.hpp"

namespace tmx::calibrate {

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "Usage: terramix-calibrate [-j N] PLAN\n"
    "       terramix-calibrate --help | --version\n"
    "\n"
    "Estimates the plan's parameters from its observations by weighted least squares\n"
    "(Levenberg-Marquardt within the bounds), running the model as ensemble members,\n"
    "and writes parameters.csv, the other tables, the pictures and index.html into\n"
    "the plan's output folder, with the final run in its final/ folder.\n"
    "  -j, --jobs N   runs at a time (default: one per core)\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             ends the options: a plan whose name begins with '-' is given\n"
    "                 after it\n"
    "Exit status: 0 converged, 1 file error, 2 bad plan or observations (the message\n"
    "names the file, line and item; nothing is written), 5 stopped at the iteration\n"
    "limit or without converging.\n";

// Each parameter names a column the ensemble accepts; its refusal is given
// at the plan's line.
std::vector<ensemble::Column> columns_of(const Plan& plan, const ensemble::Base& base) {
  std::vector<ensemble::Column> out;
  const std::string file = plan.file.string();
  for (const Parameter& p : plan.parameters) {
    // Each name is resolved alone, so the callback can ignore its index and give this parameter's
    // own line as the place of a refusal; at(0) takes the one column that comes back.
    out.push_back(ensemble::resolve(base, {p.name}, [&](std::size_t) {
                    return ensemble::ColumnPlace{file, p.line, p.name + " in [parameters]"};
                  }).at(0));
    for (std::size_t k = 0; k + 1 < out.size(); ++k)
      for (std::size_t s : out.back().sites)
        if (std::find(out[k].sites.begin(), out[k].sites.end(), s) != out[k].sites.end())
          throw_input_error(file, p.line, 0, p.name + " in [parameters]",
                            "changes the same value as " + plan.parameters[k].name + " (line " +
                                std::to_string(plan.parameters[k].line) + ")");
  }
  return out;
}

// An earlier calibration is not replaced unasked.
void check_output(const fs::path& out) {
  // With an error code the checks do not throw: a path that cannot be examined counts as absent
  // here, and creating the folder later reports the trouble. An existing folder without any of the
  // four names below is accepted.
  std::error_code ec;
  if (!fs::exists(out, ec)) return;
  if (!fs::is_directory(out, ec)) throw FileError(out.string() + ": the output folder is a file");
  for (const char* f : {"parameters.csv", "index.html", "final", "runs"})
    if (fs::exists(out / f, ec))
      throw FileError(out.string() + ": holds an earlier calibration (" + f +
                      "); remove it or choose another output folder");
}

// Reads the command line; an exit status when the program ends there
// (--help, --version, a command line it refuses).
std::optional<int> read_command_line(const std::vector<std::string>& args, std::string& plan_file,
                                     unsigned& jobs, std::ostream& out, std::ostream& err) {
  // The arguments are taken from left to right and the first one that ends the program decides, so
  // --help before a bad option still prints the help. Index 0 is already an argument, not the
  // program's name.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      out << USAGE;
      return EXIT_COMPLETE;
    }
    if (a == "--version") {
      out << "terramix-calibrate (TERRAMIX II) " << TERRAMIX_VERSION << "\n";
      return EXIT_COMPLETE;
    }
    if (a == "-j") {
      unsigned n = 0;
      // The value is consumed by moving i on; a missing one becomes the empty text, which is
      // refused below. Reading into an unsigned takes no sign or blank, the end pointer catches a
      // tail as in "4x", and a number too large sets the error code. Refusing 0 leaves it free to
      // mean "not given" to the caller.
      const std::string v = i + 1 < args.size() ? args[++i] : "";
      const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
      if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 1) {
        err << "terramix-calibrate: -j: expected a whole number of 1 or more, found '" << v
            << "'; see --help\n";
        return EXIT_INPUT;
      }
      jobs = n;
    } else if (!a.empty() && a[0] == '-') {
      err << "terramix-calibrate: unknown option '" << a << "'; see --help\n";
      return EXIT_INPUT;
    } else if (plan_file.empty()) {
      plan_file = a;
    } else {
      err << "terramix-calibrate: one plan only, found '" << plan_file << "' and '" << a
          << "'; see --help\n";
      return EXIT_INPUT;
    }
  }
  // An empty name doubles as the mark that no plan was given, so an empty argument ends here as
  // well.
  if (plan_file.empty()) {
    err << "terramix-calibrate: the plan is missing; see --help\n";
    return EXIT_INPUT;
  }
  return std::nullopt;
}

// The observations, refused when they cannot fix the plan's parameters.
maps::Observed read_observations(const Plan& plan) {
  maps::Observed obs = maps::read_observed(plan.observed.string());
  // Equality is refused too, since the error variance divides by observations minus parameters: 3
  // parameters need at least 4 observations.
  if (obs.rows.size() <= plan.parameters.size())
    throw InputError(obs.file + ": " + std::to_string(obs.rows.size()) +
                     " observations cannot fix " + std::to_string(plan.parameters.size()) +
                     " parameters: give more observations than parameters");
  return obs;
}

// The run at the start values, in `scratch` (emptied once it is removed); a
// start the model refuses or fails at is a bad plan.
Evaluation run_start(const Plan& plan, const ensemble::Base& base,
                     const std::vector<ensemble::Column>& columns, const maps::Observed& obs,
                     const ensemble::Program& program, fs::path& scratch) {
  // The values must follow the plan's order of parameters, because a point carries no names.
  std::vector<double> p0;
  for (const Parameter& p : plan.parameters) p0.push_back(p.start);
  // The process number keeps calibrations running at the same time apart. The path is stored in
  // the caller's variable before anything is created under it, so an exception from the run still
  // lets the caller's handlers remove the folder.
  scratch = fs::temp_directory_path() / ("terramix-calibrate-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  Evaluation start;
  {
    Runner probe(plan, base, columns, obs, program, 1, scratch);
    start = probe.run({p0}).at(0);
  }
  fs::remove_all(scratch);
  // An empty path tells the caller's handlers that nothing is left to remove; the refusals below
  // are thrown after the folder is gone.
  scratch.clear();
  // A refusal's message goes on unchanged, while any other failure gets the plan and its section
  // put in front. Both become input errors, so they end with the status of a bad plan.
  if (start.refused) throw InputError(start.message);
  if (!start.ok)
    throw InputError(plan.file.string() + ": [parameters]: the run at the start values failed, " +
                     start.message);
  return start;
}

// The two runs added are the start run, made by a Runner of its own, and the final run, made
// without one: 14 counted runs print as 16. Iteration numbers begin at 0 for the start, so the
// last number is the count of steps tried, refused ones included.
void print_estimates(std::ostream& out, const Plan& plan, const Fit& f, const Runner& runner) {
  out << "terramix-calibrate: " << f.stop_text << " after "
      << (f.iterations.empty() ? 0 : f.iterations.back().number) << " iterations and "
      << runner.runs() + 2 << " runs; objective " << six_digits(f.phi) << "\n";
  for (std::size_t j = 0; j < f.n; ++j) {
    out << "  " << plan.parameters[j].name << " = " << six_digits(f.estimate[j]);
    // A parameter that is identifiable but has no interval, as when the normal matrix cannot be
    // inverted, is printed with its value alone.
    if (f.unidentifiable[j])
      out << "  unidentifiable (composite scaled sensitivity " << six_digits(f.css[j]) << ")";
    else if (std::isfinite(f.ci_low[j]))
      out << "  (95 % interval " << six_digits(f.ci_low[j]) << " to " << six_digits(f.ci_high[j])
          << ")";
    out << "\n";
  }
  out << "open " << (plan.output / "index.html").string() << "\n";
}

}  // namespace

// Failures in the steps below arrive as exceptions: a RunError brings its own exit status, and
// anything else derived from std::exception ends as a file error. The scratch path is declared
// outside the try block so that both handlers can see it.
int run_calibrate(const std::vector<std::string>& args, const ensemble::Program& program,
                  std::ostream& out, std::ostream& err) {
  std::string plan_file;
  unsigned jobs = 0;
  if (const std::optional<int> ended = read_command_line(args, plan_file, jobs, out, err))
    return *ended;
  // The hardware count may be 0 when the system cannot tell, hence the floor of one job.
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());

  fs::path scratch;
  try {
    const Plan plan = read_plan(plan_file);
    const ensemble::Base base = ensemble::read_base(plan.dataset);
    const std::vector<ensemble::Column> columns = columns_of(plan, base);
    const maps::Observed obs = read_observations(plan);
    // This check comes before the start run, so an occupied output folder is refused without
    // spending a model run on it.
    check_output(plan.output);
    const Evaluation start = run_start(plan, base, columns, obs, program, scratch);

    fs::create_directories(plan.output);
    Runner runner(plan, base, columns, obs, program, jobs, plan.output / "runs");
    // Each line is flushed at once, so progress shows while the following model runs are still
    // going.
    const Fit f = fit(plan, obs, runner, start, [&](const std::string& line) {
      out << line << "\n" << std::flush;
    });
    // The estimate is written by the same text() that serves the final folder alone but formats
    // values as the fit's runs do, so no digits are lost between the estimate and its data set.
    const ensemble::Outcome last =
        ensemble::run_member(program, plan.output / "final", runner.text(f.estimate));
    if (last.status != EXIT_COMPLETE)
      throw FileError((plan.output / "final").string() + ": the final run failed, status " +
                      std::to_string(last.status) + ": " + last.message);
    // The fit's working folders go only after the final run has completed; an exception before
    // this point leaves them, and check_output then refuses the folder the next time.
    fs::remove_all(plan.output / "runs");
    write_outputs(plan.output, plan, obs, f);
    print_estimates(out, plan, f, runner);
    // A fit that did not converge still has its tables and estimates written; only the exit status
    // tells it apart.
    return f.converged() ? EXIT_COMPLETE : EXIT_NOT_CONVERGED;
  } catch (const RunError& e) {
    // The error code keeps a failed removal from throwing out of the handler, so the original
    // message is still printed.
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    err << "terramix-calibrate: " << e.what() << "\n";
    return e.status;
  } catch (const std::exception& e) {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);
    err << "terramix-calibrate: " << e.what() << "\n";
    return EXIT_FILE;
  }
}

}  // namespace tmx::calibrate
