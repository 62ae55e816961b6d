#pragma once
// A scratch folder per test holding a plan, its members table and a copy of
// the transient example as first bundled (kept in tests/data/readin, whose
// records the tests below edit and whose echo they expect), and the
// ensemble's command line run in-process.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "ensemble/cli.hpp"
#include "gzip_text.hpp"

namespace tmx::ensemble::test {

namespace fs = std::filesystem;
using tmx::test::gunzip;

class EnsembleRig : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tmx-ensemble-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(TERRAMIX_TEST_DATA) / "readin" / "plume_transient.dat",
                  dir_ / "base.dat");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // A plan over base.dat with the members in members.csv and output runs/.
  void plan(const std::string& extra = "", const std::string& threshold = "1.0") const {
    put("plan.txt",
        "dataset = base.dat\nmembers = members.csv\noutput = runs\n[summary]\nthreshold = " +
            threshold + "\n" + extra);
  }
  int run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    for (std::string& a : args)
      if (a == "PLAN") a = (dir_ / "plan.txt").string();
    return run_ensemble(args, "/usr/bin/terramix-ensemble", run_program, out_, err_, false);
  }
  fs::path member(int k, const std::string& file) const {
    char name[32];
    std::snprintf(name, sizeof name, "member_%03d", k);
    return dir_ / "runs" / name / file;
  }
  // The base text with one piece of a line replaced, written out by hand.
  std::string base_with(const std::string& from, const std::string& to) const {
    std::string t = slurp(dir_ / "base.dat");
    const auto p = t.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) t.replace(p, from.size(), to);
    return t;
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

}  // namespace tmx::ensemble::test
