#pragma once
// A scratch folder per test with the twin data set, observations computed by
// the program itself at known parameter values, and the calibration's command
// line run in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calibrate/cli.hpp"
#include "calibrate/fit.hpp"
#include "calibrate/plan.hpp"
#include "driver/driver.hpp"
#include "ensemble/overrides.hpp"
#include "maps/observed.hpp"

namespace tmx::calibrate::test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// One row of a CSV file, split at its commas (the tables written here quote nothing).
inline std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The rows of a CSV file by the value of its first column.
inline std::map<std::string, std::map<std::string, std::string>> table(const fs::path& p) {
  std::istringstream in(slurp(p));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> head = cells(line);
  std::map<std::string, std::map<std::string, std::string>> t;
  while (std::getline(in, line)) {
    const std::vector<std::string> c = cells(line);
    for (std::size_t k = 0; k < head.size() && k < c.size(); ++k) t[c[0]][head[k]] = c[k];
  }
  return t;
}

// Normal deviates written out (Box-Muller over the 64-bit Mersenne Twister,
// whose sequence the standard fixes), so a seed gives the same noise everywhere.
class Noise {
 public:
  explicit Noise(uint64_t seed) : g_(seed) {}
  double operator()() {
    const double u1 = (static_cast<double>(g_() >> 11) + 0.5) * 0x1p-53;
    const double u2 = static_cast<double>(g_() >> 11) * 0x1p-53;
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
  }

 private:
  std::mt19937_64 g_;
};

struct Site {
  int well;
  double days;
  const char* kind;
};

class CalibrateRig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '-';  // parameterised tests: "Test/Case"
    dir_ = fs::temp_directory_path() / ("tmx-calibrate-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(TERRAMIX_TEST_DATA) / "calibrate" / "twin.dat", dir_ / "twin.dat");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  void put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const { return slurp(dir_ / name); }

  // Heads and contaminant concentrations at the four wells at five times.
  static std::vector<Site> four_wells_five_times(bool concentrations = true) {
    std::vector<Site> s;
    for (const char* kind : {"head", "contaminant"}) {
      if (!concentrations && std::string(kind) == "contaminant") continue;
      for (int w = 1; w <= 4; ++w)
        for (double t : {60.0, 120.0, 180.0, 270.0, 365.0}) s.push_back({w, t, kind});
    }
    return s;
  }

  // The program's own values at `sites` for the parameters `names` = `truth`.
  std::vector<double> simulate(const std::vector<std::string>& names,
                               const std::vector<double>& truth, const std::vector<Site>& sites) {
    std::string csv = "well,time_days,kind,value\n";
    for (const Site& s : sites)
      csv += std::to_string(s.well) + "," + num(s.days) + "," + s.kind + ",0\n";
    put("truth.csv", csv);
    Plan plan;
    plan.file = dir_ / "truth.plan";
    plan.dataset = dir_ / "twin.dat";
    for (std::size_t j = 0; j < names.size(); ++j)
      plan.parameters.push_back({names[j], truth[j], 0, 1, false, 1});
    const ensemble::Base base = ensemble::read_base(plan.dataset);
    ensemble::Members m;
    m.file = plan.file.string();
    m.columns = names;
    const std::vector<ensemble::Column> columns = ensemble::resolve(base, m);
    const maps::Observed obs = maps::read_observed((dir_ / "truth.csv").string());
    const ensemble::Program program = run_program;
    Runner runner(plan, base, columns, obs, program, 1, dir_ / "truth");
    const Evaluation ev = runner.run({truth}).at(0);
    EXPECT_TRUE(ev.ok) << ev.message;
    return ev.sim;
  }

  // observed.csv from the values, each with its weight.
  void observations(const std::vector<Site>& sites, const std::vector<double>& values,
                    const std::vector<double>& weights = {}) const {
    std::string csv =
        std::string("well,time_days,kind,value") + (weights.empty() ? "" : ",weight") + "\n";
    for (std::size_t i = 0; i < sites.size(); ++i)
      csv += std::to_string(sites[i].well) + "," + num(sites[i].days) + "," + sites[i].kind + "," +
             num(values[i]) + (weights.empty() ? "" : "," + num(weights[i])) + "\n";
    put("observed.csv", csv);
  }

  void plan(const std::string& parameters, const std::string& solver = "") const {
    put("plan.txt", "dataset = twin.dat\nobserved = observed.csv\noutput = fit\n\n[parameters]\n" +
                        parameters + (solver.empty() ? "" : "\n[solver]\n" + solver));
  }

  int calibrate(std::vector<std::string> args = {"PLAN"},
                const ensemble::Program& program = run_program) {
    out_.str("");
    err_.str("");
    for (std::string& a : args)
      if (a == "PLAN") a = (dir_ / "plan.txt").string();
    return run_calibrate(args, program, out_, err_);
  }

  static std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

}  // namespace tmx::calibrate::test
