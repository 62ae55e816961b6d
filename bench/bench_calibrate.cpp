// What calibration adds to each run, and one iteration's wall time. The
// example's lagoon run by hand through the driver (the run alone); the same
// run as a calibration makes it (its data set written as an ensemble member,
// then the report and result files read back and every observation's
// simulated value taken); and the n + 1 runs of one Jacobian of a
// seven-parameter plan on 1 worker and on one per core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "calibrate/fit.hpp"
#include "calibrate/plan.hpp"
#include "driver/driver.hpp"
#include "ensemble/overrides.hpp"
#include "ensemble/runner.hpp"
#include "maps/maps.hpp"
#include "run/console.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tmx;

fs::path scratch() {
  static const fs::path dir =
      [] {
        const fs::path d =
            fs::temp_directory_path() / ("tmx-bench-calibrate-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        const fs::path ex = fs::path(TERRAMIX_EXAMPLES) / "calibration";
        for (const char* f : {"lagoon.dat", "observed.csv"}) fs::copy_file(ex / f, d / f);
        std::ofstream(d / "plan.txt")
            << "dataset = lagoon.dat\nobserved = observed.csv\noutput = fit\n[parameters]\n"
               "TMRX* = 1.7 0.2 5 log\nCSRC(1) = 60 1 200\nBETA = 10 1 100 log\n"
               "DLTRAT = 0.3 0.05 1\nPOROS = 0.3 0.1 0.5\nTHCK* = 1 0.5 2\nDK = 0.1 0 1\n";
        // A longer run: the fuel spill's five years, heads at its three wells.
        fs::copy_file(fs::path(TERRAMIX_EXAMPLES) / "fuel_spill.dat", d / "fuel_spill.dat");
        std::ofstream obs(d / "fuel_observed.csv");
        obs << "well,time_days,kind,value\n";
        for (int w = 1; w <= 3; ++w)
          for (int t : {400, 800, 1200, 1600}) obs << w << "," << t << ",head,100\n";
        std::ofstream(d / "fuel.txt")
            << "dataset = fuel_spill.dat\nobserved = fuel_observed.csv\noutput = fit\n"
               "[parameters]\nTMRX* = 1 0.2 5 log\nBETA = 10 1 100 log\n";
        return d;
      }();
  return dir;
}

struct Setup {
  explicit Setup(const char* file) : plan(calibrate::read_plan(scratch() / file)) {}
  calibrate::Plan plan;
  ensemble::Base base = ensemble::read_base(plan.dataset);
  std::vector<ensemble::Column> columns = [this] {
    ensemble::Members m;
    m.file = plan.file.string();
    for (const calibrate::Parameter& p : plan.parameters) m.columns.push_back(p.name);
    return ensemble::resolve(base, m);
  }();
  maps::Observed obs = maps::read_observed(plan.observed.string());
  ensemble::Program program = run_program;
  std::vector<double> start() const {
    std::vector<double> p;
    for (const calibrate::Parameter& q : plan.parameters) p.push_back(q.start);
    return p;
  }
};

// The example's plan; with `longer` the fuel spill's.
const Setup& setup(bool longer = false) {
  static const Setup lagoon("plan.txt"), fuel("fuel.txt");
  return longer ? fuel : lagoon;
}

// Argument 0: the example's lagoon (a few ms), 1: the fuel spill (some tens).
void BM_RunByHand(benchmark::State& st) {
  const Setup& s = setup(st.range(0) == 1);
  const fs::path d = scratch() / ("alone_" + std::to_string(st.range(0)));
  fs::create_directories(d);
  const calibrate::Runner r(s.plan, s.base, s.columns, s.obs, s.program, 1, scratch() / "text");
  std::ofstream(d / "run.dat", std::ios::binary) << r.text(s.start());
  for (auto _ : st) {
    std::istringstream typed("run.dat\nrun.rep\ny\n");
    std::ostringstream screen;
    Console con(typed, screen, [](const std::string&) {});
    benchmark::DoNotOptimize(run_program(con, {}, d));
  }
}
BENCHMARK(BM_RunByHand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunForTheFit(benchmark::State& st) {
  const Setup& s = setup(st.range(0) == 1);
  calibrate::Runner r(s.plan, s.base, s.columns, s.obs, s.program, 1,
                      scratch() / ("member_" + std::to_string(st.range(0))));
  const std::vector<std::vector<double>> one{s.start()};
  for (auto _ : st) benchmark::DoNotOptimize(r.run(one).at(0).ok);
}
BENCHMARK(BM_RunForTheFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The eight runs of one Jacobian: the point and each parameter moved by 1 %.
void BM_Iteration(benchmark::State& st) {
  const unsigned jobs = static_cast<unsigned>(st.range(0));
  calibrate::Runner r(setup().plan, setup().base, setup().columns, setup().obs, setup().program,
                      jobs, scratch() / ("iteration_" + std::to_string(jobs)));
  std::vector<std::vector<double>> points{setup().start()};
  for (std::size_t j = 0; j < points[0].size(); ++j) {
    points.push_back(points[0]);
    points.back()[j] *= 1.01;
  }
  for (auto _ : st) benchmark::DoNotOptimize(r.run(points).size());
  st.counters["runs"] = static_cast<double>(points.size());
}
BENCHMARK(BM_Iteration)
    ->Arg(1)
    ->Arg(static_cast<long>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// The part of BM_RunForTheFit after the run: its folder read back as
// terramix-maps reads it, and the observations' simulated values.
void BM_ReadBack(benchmark::State& st) {
  calibrate::Runner r(setup().plan, setup().base, setup().columns, setup().obs, setup().program, 1,
                      scratch() / "readback");
  r.run({setup().start()});
  const fs::path d = scratch() / "readback" / "slot_00";
  for (auto _ : st) {
    const maps::FinishedRun fr = maps::read_finished_run((d / "member.dat").string(),
                                                         (d / "member.rep").string(), d.string());
    benchmark::DoNotOptimize(maps::simulated(setup().obs, fr.ds, fr.maps()).size());
  }
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void BM_MemberAlone(benchmark::State& st) {
  const calibrate::Runner r(setup().plan, setup().base, setup().columns, setup().obs,
                            setup().program, 1, scratch() / "text");
  const std::string text = r.text(setup().start());
  for (auto _ : st)
    benchmark::DoNotOptimize(
        ensemble::run_member(run_program, scratch() / "alone_member", text).status);
}
BENCHMARK(BM_MemberAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
