// What an ensemble adds to each of its runs: the transient example run through
// the driver in a scratch folder with a scripted console (the run alone), then
// as an ensemble member (the run with its data set written first, earlier
// files removed and the status kept), then the member's data set made from
// the base text with three values replaced, and the gather step's reading of
// one member's folder. The difference between the first two is the runner's
// cost per member.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/driver.hpp"
#include "ensemble/ensemble.hpp"
#include "ensemble/runner.hpp"
#include "maps/run_files.hpp"
#include "run/console.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  static const fs::path dir = [] {
    const fs::path d =
        fs::temp_directory_path() / ("tmx-bench-ensemble-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    fs::copy_file(fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat", d / "base.dat");
    std::ofstream(d / "members.csv") << "BETA,DLTRAT,CSRC(1)*\n12,0.2,1.3\n";
    std::ofstream(d / "plan.txt") << "dataset = base.dat\nmembers = members.csv\noutput = runs\n"
                                     "[summary]\nthreshold = 1\n";
    return d;
  }();
  return dir;
}

void BM_RunAlone(benchmark::State& st) {
  const fs::path d = scratch() / "alone";
  fs::create_directories(d);
  fs::copy_file(scratch() / "base.dat", d / "run.dat", fs::copy_options::overwrite_existing);
  for (auto _ : st) {
    std::istringstream typed("run.dat\nrun.rep\ny\n");
    std::ostringstream screen;
    tmx::Console con(typed, screen, [](const std::string&) {});
    benchmark::DoNotOptimize(tmx::run_program(con, {}, d));
  }
}
BENCHMARK(BM_RunAlone)->Unit(benchmark::kMillisecond);

void BM_RunMember(benchmark::State& st) {
  const tmx::ensemble::Ensemble e = tmx::ensemble::prepare(
      tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  for (auto _ : st)
    benchmark::DoNotOptimize(
        tmx::ensemble::run_member(tmx::run_program, e.folder(0), e.text(0)).status);
}
BENCHMARK(BM_RunMember)->Unit(benchmark::kMillisecond);

void BM_MemberText(benchmark::State& st) {
  const tmx::ensemble::Ensemble e = tmx::ensemble::prepare(
      tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  for (auto _ : st) benchmark::DoNotOptimize(e.text(0));
}
BENCHMARK(BM_MemberText)->Unit(benchmark::kMicrosecond);

// The gather reads each member's data set, report and contaminant maps.
void BM_GatherReadsAMember(benchmark::State& st) {
  const tmx::ensemble::Ensemble e = tmx::ensemble::prepare(
      tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  tmx::ensemble::run_member(tmx::run_program, e.folder(0), e.text(0));
  const fs::path m = e.folder(0);
  for (auto _ : st) {
    const tmx::maps::Dataset ds = tmx::maps::read_dataset((m / "member.dat").string());
    benchmark::DoNotOptimize(tmx::maps::scan_report((m / "member.rep").string()).conc.size());
    benchmark::DoNotOptimize(
        tmx::maps::read_drift((m / "HDRIFT.TMX").string(), ds, true).blocks.size());
  }
}
BENCHMARK(BM_GatherReadsAMember)->Unit(benchmark::kMillisecond);

// Members on the cores the process may use, as `taskset` or a Slurm task
// confines it: 16 members of the transient example (a small grid, one thread
// each by its own choice) and 4 of the fuel spill, on 1 or 2 allowed cores
// with 1 or 2 workers. Arg 2 = 1 starts each member with the count the
// ensemble used to ask for (every core of the machine over the workers), whose
// threads wait spinning for pieces too small to share; 0 hands it the ceiling
// of its share of the allowed cores, below which the run makes its own choice.
void BM_MembersOnAllowedCores(benchmark::State& st) {
  const int cores = static_cast<int>(st.range(0)), jobs = static_cast<int>(st.range(1));
  const bool asked = st.range(2) != 0;
  const std::string example = st.range(3) ? "fuel_spill.dat" : "plume_transient.dat";
  const int members = st.range(3) ? 4 : 16;
  const fs::path d = scratch() / ("cores-" + std::to_string(st.range(3)));
  fs::create_directories(d);
  fs::copy_file(fs::path(TERRAMIX_EXAMPLES) / example, d / "base.dat",
                fs::copy_options::overwrite_existing);
  {
    std::ofstream m(d / "members.csv");
    m << "BETA\n";
    for (int k = 0; k < members; ++k) m << 8 + k << "\n";
  }
  std::ofstream(d / "plan.txt") << "dataset = base.dat\nmembers = members.csv\noutput = runs\n"
                                   "[summary]\nthreshold = 1\n";
  const tmx::ensemble::Ensemble e =
      tmx::ensemble::prepare(tmx::ensemble::read_plan(d / "plan.txt"), tmx::ensemble::Source::plan);
  std::vector<std::size_t> all(e.names.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const int old_count = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / jobs);
  const tmx::ensemble::Program program = [&](tmx::Console& con,
                                             const std::vector<std::string>& args,
                                             const fs::path& folder, int most) {
    if (!asked) return tmx::run_program(con, args, folder, most);
    std::vector<std::string> a = args;
    a.insert(a.begin(), "--threads=" + std::to_string(old_count));
    return tmx::run_program(con, a, folder);
  };
  cpu_set_t was, some;
  sched_getaffinity(0, sizeof was, &was);
  CPU_ZERO(&some);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < cores; ++c)
    if (CPU_ISSET(c, &was)) CPU_SET(c, &some), ++n;
  sched_setaffinity(0, sizeof some, &some);
  std::ostringstream out;
  for (auto _ : st)
    benchmark::DoNotOptimize(
        tmx::ensemble::run_members(program, e, all, static_cast<unsigned>(jobs), false, out, false)
            .size());
  sched_setaffinity(0, sizeof was, &was);
  st.counters["members"] = members;
}
BENCHMARK(BM_MembersOnAllowedCores)
    ->ArgNames({"cores", "jobs", "asked", "fuel"})
    ->Args({1, 1, 0, 0})
    ->Args({1, 2, 1, 0})
    ->Args({1, 2, 0, 0})
    ->Args({2, 2, 1, 1})
    ->Args({2, 2, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
