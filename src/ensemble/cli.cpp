/*
 * Turns the ensemble's command line into one of four courses: run all members here, write a Slurm
 * job array, run one task of that array, or gather the results. The plan is read and its members
 * prepared first in each case. Running here and writing the array claim the output folder and
 * record the members in it; a task and the gather step work from the kept members and just check
 * the folder's record. Failures become exit statuses in run_ensemble.
 */
#include "ensemble/cli.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "ensemble/ensemble.hpp"
#include "ensemble/output.hpp"
#include "ensemble/runner.hpp"
#include "ensemble/slurm.hpp"
#include "ensemble/summary.hpp"
#include "model/errors.hpp"
#include "run/cores.hpp"

#ifndef TERRAMIX_VERSION
// Has to be a string literal, as the --version line joins it to its neighbours.
#define TERRAMIX_VERSION "unknown"
#endif

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE =
    "Usage: terramix-ensemble [-j N] [--sample N] [--resume] PLAN\n"
    "       terramix-ensemble --slurm [--block N] [-j N] [--sample N] [--resume] PLAN\n"
    "       terramix-ensemble --check [--sample N] PLAN\n"
    "       terramix-ensemble --help | --version\n"
    "Runs every member of the plan's ensemble, each in its own folder, and writes\n"
    "summary.csv, sensitivity.csv, maps/ and index.html into the plan's output folder,\n"
    "which holds nothing else of anyone's (ensemble.manifest records what it wrote).\n"
    "  -j, --jobs N    worker threads (default: one per core the process may use;\n"
    "                  with --slurm, per array task: 1)\n"
    "  --sample N      draw N members from the plan's [sample] section\n"
    "  --resume        keep the members already complete, run the others\n"
    "  --slurm         write a Slurm job array and a dependent gather step instead\n"
    "                  of running\n"
    "  --block N       members per array task (default 10; more where the array\n"
    "                  would pass max_tasks of the plan's [slurm] section, default\n"
    "                  1000 tasks)\n"
    "  --check         read every member's data set as its run would; nothing is\n"
    "                  run or written (exit status 0, or 2 when one is refused)\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "  --              ends the options: a plan whose name begins with '-' is given\n"
    "                  after it\n"
    "Values are given as --name N or --name=N. An argument that begins with '-' and is no\n"
    "option ends the program with status 2, as does a second plan.\n"
    "Exit status: 0 every member complete, 1 file error, 2 bad plan (the message names\n"
    "the file, line and item; nothing is run or written) or a command line that breaks\n"
    "the rules above, 5 some members failed.\n";

// Zero jobs means not given: a local run then uses the available cores, a task or gather step uses
// 1. draw records that --sample was given, and task that --task was, because index 0 is a valid
// task.
struct Options {
  std::string plan;
  unsigned jobs = 0;
  std::size_t sample = 0;
  bool draw = false, resume = false, slurm = false, gather = false;
  std::size_t block = 10;
  bool task = false;
  std::size_t task_index = 0;
};

// True only when the whole text is a number of at least `least`: "12" passes, while "12x", "-3"
// and an empty text fail. v may already be overwritten when the answer is false.
bool count(const std::string& t, std::size_t& v, std::size_t least) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && v >= least;
}

// The names the gather step writes at the top of the output folder.
std::vector<std::string> gathered_names(const Ensemble& e) {
  // The maps folder is listed only when the plan asks for maps. The gather step checks these same
  // names against the folder's record.
  std::vector<std::string> n = {SUMMARY, PAGE, SENSITIVITY};
  if (e.plan.maps) n.push_back(MAPS);
  return n;
}

// Every name the ensemble may write there.
std::vector<std::string> written_names(const Ensemble& e, bool slurm) {
  // Includes one folder name per member. A file the ensemble starts writing at the top of the
  // output folder has to be added here too, as this list is what gets claimed.
  std::vector<std::string> n = gathered_names(e);
  n.push_back(MEMBERS_USED);
  if (slurm) n.push_back("slurm");
  n.insert(n.end(), e.names.begin(), e.names.end());
  return n;
}

// Must run before the members file is written, which would otherwise replace the user's own list.
// The paths are compared as files, so another spelling or a link is caught too; with the error
// code, a file that does not exist yet counts as different.
void check_members_file(const Ensemble& e) {
  const fs::path& out = e.plan.output;
  std::error_code ec;
  if (!e.plan.members.empty() && fs::equivalent(e.plan.members, out / MEMBERS_USED, ec))
    throw FileError((out / MEMBERS_USED).string() +
                    ": the plan's members file lies where the ensemble keeps the members it ran; "
                    "choose another output folder");
}

// The exit status comes from the gathered counts, so one failed member is enough for
// EXIT_MEMBERS_FAILED although the summary is written.
int gathered(const Ensemble& e, std::ostream& out, unsigned jobs) {
  const Gathered g = gather(e, jobs);
  out << "terramix-ensemble: " << e.names.size() << " members, " << g.complete << " complete, "
      << g.failed << " failed; " << (e.plan.output / SUMMARY).string() << "\n";
  return g.failed == 0 ? EXIT_COMPLETE : EXIT_MEMBERS_FAILED;
}

// Reads the command line into `o`; an exit status when the program ends
// there (--help, --version, a command line it refuses).
std::optional<int> read_options(const std::vector<std::string>& args, Options& o, std::ostream& out,
                                std::ostream& err) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Reads the number after the current option and steps i past it, so the loop does not take it
    // for the plan. On a bad, missing or too large number it prints the reason and the usage, and
    // the caller returns EXIT_INPUT.
    const auto value = [&](std::size_t& v, std::size_t least) {
      if (i + 1 >= args.size() || !count(args[i + 1], v, least) || v > MOST_MEMBERS) {
        err << "terramix-ensemble: " << a << " takes a whole number from " << least << " to "
            << MOST_MEMBERS << "\n"
            << USAGE;
        return false;
      }
      ++i;
      return true;
    };
    std::size_t v = 0;
    if (a == "-j") {
      if (!value(v, 1)) return EXIT_INPUT;
      // Larger requests are cut to 4096 without a message, before the value is narrowed to
      // unsigned: 5000 becomes 4096.
      o.jobs = static_cast<unsigned>(std::min<std::size_t>(v, 4096));
    } else if (a == "--sample") {
      if (!value(o.sample, 1)) return EXIT_INPUT;
      o.draw = true;
    } else if (a == "--block") {
      if (!value(o.block, 1)) return EXIT_INPUT;
    } else if (a == "--task") {
      if (!value(o.task_index, 0)) return EXIT_INPUT;
      o.task = true;
    } else if (a == "--resume") {
      o.resume = true;
    } else if (a == "--slurm") {
      o.slurm = true;
    } else if (a == "--gather") {
      o.gather = true;
    } else if (a == "-h" || a == "--help") {
      out << USAGE;
      return EXIT_COMPLETE;
    } else if (a == "--version") {
      out << "terramix-ensemble (TERRAMIX II) " TERRAMIX_VERSION "\n";
      return EXIT_COMPLETE;
    } else if (!a.empty() && a[0] == '-') {
      err << "terramix-ensemble: unknown option '" << a << "'; see --help\n";
      return EXIT_INPUT;
    } else if (o.plan.empty()) {
      o.plan = a;
    } else {
      err << "terramix-ensemble: one plan at a time (" << o.plan << ", " << a << ")\n" << USAGE;
      return EXIT_INPUT;
    }
  }
  // An empty plan name means none was given, so an empty argument ends here as well.
  if (o.plan.empty()) {
    err << USAGE;
    return EXIT_INPUT;
  }
  return std::nullopt;
}

// One task of a Slurm job array: its block of members, kept where complete.
int run_task(const Program& program, const Ensemble& e, const Options& o, std::ostream& out) {
  std::vector<std::size_t> which;
  const std::size_t n = e.names.size();
  // With 25 members in blocks of 10 there are (25 + 9) / 10 = 3 tasks, and task 2 takes members 20
  // to 24. A task index past the last block selects nothing and completes; testing it first also
  // keeps the product below n.
  if (o.task_index < (n + o.block - 1) / o.block)
    for (std::size_t i = o.task_index * o.block; i < n && i < (o.task_index + 1) * o.block; ++i)
      which.push_back(i);
  std::vector<std::string> names;
  for (std::size_t i : which) names.push_back(e.names[i]);
  Output(e.plan.output).check_recorded(names);
  const std::vector<Outcome> r =
      run_members(program, e, which, o.jobs ? o.jobs : 1, /*resume=*/true, out, false);
  // The outcomes are indexed by member number, not by place within the block, so only this task's
  // entries are looked at.
  for (std::size_t i : which)
    if (r[i].status != EXIT_COMPLETE) return EXIT_MEMBERS_FAILED;
  return EXIT_COMPLETE;
}

// Writes the job array and its gather step in place of running.
int write_job_array(const Plan& plan, const Ensemble& e, const Options& o, const std::string& exe,
                    std::ostream& out) {
  const fs::path self = fs::absolute(exe);
  // A job array larger than the cluster takes is refused by sbatch:
  // members are blocked to fit.
  const std::size_t n = e.names.size();
  std::size_t block = o.block;
  // Both divisions round up. With 25 members, blocks of 10 and max_tasks 2, the 3 tasks are too
  // many, so the block grows to (25 + 1) / 2 = 13 and 2 tasks remain.
  if ((n + block - 1) / block > plan.max_tasks) block = (n + plan.max_tasks - 1) / plan.max_tasks;
  // The program and plan paths are made absolute so that the scripts do not depend on the folder
  // they are started from.
  const SlurmScripts s = write_slurm(e, self, fs::absolute(plan.file), block, o.jobs ? o.jobs : 1);
  out << "terramix-ensemble: " << n << " members in " << s.tasks << " array task"
      << (s.tasks == 1 ? "" : "s");
  if (block != o.block)
    out << " of " << block << " members (at most " << plan.max_tasks
        << " tasks: max_tasks in [slurm])";
  out << "; submit with: sh " << shell_quote((s.folder / "submit.sh").string()) << "\n";
  return EXIT_COMPLETE;
}

// Every member here, then the gather step.
int run_here(const Program& program, const Ensemble& e, const Options& o, std::ostream& out,
             bool terminal) {
  unsigned jobs = o.jobs;
  if (jobs == 0) jobs = static_cast<unsigned>(available_cores());
  std::vector<std::size_t> all(e.names.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  // The outcomes are not used here; the status follows from what the gather step finds.
  run_members(program, e, all, jobs, o.resume, out, terminal);
  return gathered(e, out, jobs);
}

}  // namespace

int run_ensemble(const std::vector<std::string>& args, const std::string& exe,
                 const Program& program, std::ostream& out, std::ostream& err, bool terminal) {
  Options o;
  if (const std::optional<int> ended = read_options(args, o, out, err)) return *ended;
  try {
    const Plan plan = read_plan(o.plan);
    // --task and --gather outrank --sample: they must use the members already recorded, not a new
    // draw.
    const Source source = o.task || o.gather ? Source::kept : o.draw ? Source::draw : Source::plan;
    const Ensemble e = prepare(plan, source, o.sample);
    if (o.gather) {
      Output(e.plan.output).check_recorded(gathered_names(e));
      return gathered(e, out, o.jobs ? o.jobs : 1);
    }
    if (o.task) return run_task(program, e, o, out);

    check_members_file(e);
    // The claim comes before the first write, so a folder that is refused is left without a new
    // members file. The list is then written before any script or run, since later tasks and the
    // gather step rely on it.
    Output(e.plan.output).claim(written_names(e, o.slurm), o.resume);
    replace_file(e.plan.output / MEMBERS_USED, members_csv(e.members));
    if (o.slurm) return write_job_array(plan, e, o, exe, out);
    return run_here(program, e, o, out, terminal);
  } catch (const RunError& x) {
    err << "terramix-ensemble: " << x.what() << "\n";
    return x.status;
  } catch (const fs::filesystem_error& x) {
    // Has to stand before the std::exception handler, which would otherwise catch file errors too
    // and report them as internal.
    err << "terramix-ensemble: " << x.what() << "\n";
    return EXIT_FILE;
  } catch (const std::exception& x) {
    err << "terramix-ensemble: internal error: " << x.what() << "\n";
    return EXIT_FILE;
  }
}

}  // namespace tmx::ensemble
