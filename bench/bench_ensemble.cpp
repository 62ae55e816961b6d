// What an ensemble adds to each of its runs: the transient example run through
// the driver in a scratch folder with a scripted console (the run alone), then
// as an ensemble member (the run with its data set written first, earlier
// files removed and the status kept), then the member's data set made from
// the base text with three values replaced, and the gather step's reading of
// one member's folder. The difference between the first two is the runner's
// cost per member.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver.hpp"
#include "ensemble/ensemble.hpp"
#include "ensemble/runner.hpp"
#include "maps/run_files.hpp"
#include "run/console.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("tmx-bench-ensemble-" + std::to_string(::getpid()));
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
  const tmx::ensemble::Ensemble e =
      tmx::ensemble::prepare(tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  for (auto _ : st) benchmark::DoNotOptimize(tmx::ensemble::run_member(tmx::run_program, e.folder(0), e.text(0)).status);
}
BENCHMARK(BM_RunMember)->Unit(benchmark::kMillisecond);

void BM_MemberText(benchmark::State& st) {
  const tmx::ensemble::Ensemble e =
      tmx::ensemble::prepare(tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  for (auto _ : st) benchmark::DoNotOptimize(e.text(0));
}
BENCHMARK(BM_MemberText)->Unit(benchmark::kMicrosecond);

// The gather reads each member's data set, report and contaminant maps.
void BM_GatherReadsAMember(benchmark::State& st) {
  const tmx::ensemble::Ensemble e =
      tmx::ensemble::prepare(tmx::ensemble::read_plan(scratch() / "plan.txt"), tmx::ensemble::Source::plan);
  tmx::ensemble::run_member(tmx::run_program, e.folder(0), e.text(0));
  const fs::path m = e.folder(0);
  for (auto _ : st) {
    const tmx::maps::Dataset ds = tmx::maps::read_dataset((m / "member.dat").string());
    benchmark::DoNotOptimize(tmx::maps::scan_report((m / "member.rep").string()).conc.size());
    benchmark::DoNotOptimize(tmx::maps::read_drift((m / "HDRIFT.TMX").string(), ds, true).blocks.size());
  }
}
BENCHMARK(BM_GatherReadsAMember)->Unit(benchmark::kMillisecond);

}  // namespace
