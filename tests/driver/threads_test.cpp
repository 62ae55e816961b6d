// The thread count: how it is asked for, and that it changes no byte of any
// file the program writes. Every bundled example, every test data set and a
// 200 by 300 run are run on 1, 2, 4, 8 and all cores and compared byte by
// byte: the report, the head file, both concentration map files, the console
// (less its two clock lines) and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "model/errors.hpp"
#include "run/workers.hpp"

namespace fs = std::filesystem;

namespace {

// TERRAMIX_THREADS set for the life of one test, restored after.
class ThreadsEnv {
 public:
  explicit ThreadsEnv(const char* value) {
    if (const char* old = std::getenv("TERRAMIX_THREADS")) old_ = old, had_ = true;
    if (value)
      ::setenv("TERRAMIX_THREADS", value, 1);
    else
      ::unsetenv("TERRAMIX_THREADS");
  }
  ~ThreadsEnv() {
    if (had_)
      ::setenv("TERRAMIX_THREADS", old_.c_str(), 1);
    else
      ::unsetenv("TERRAMIX_THREADS");
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct OptionCase {
  std::vector<std::string> args;
  const char* env;
  int threads;
  std::vector<std::string> left;
};

TEST(ThreadOption, TakenOutWhereverItStands) {
  const OptionCase cases[] = {
      {{}, nullptr, 0, {}},
      {{"vel.pun"}, nullptr, 0, {"vel.pun"}},
      {{"--threads", "4"}, nullptr, 4, {}},
      {{"--threads", "3", "vel.pun"}, nullptr, 3, {"vel.pun"}},
      {{"vel.pun", "--threads", "2"}, nullptr, 2, {"vel.pun"}},
      {{"--threads=6", "vel.pun"}, nullptr, 6, {"vel.pun"}},
      {{}, "5", 5, {}},
      {{}, "", 0, {}},
      {{"--threads", "2"}, "7", 2, {}},  // the command line wins
  };
  for (const OptionCase& c : cases) {
    ThreadsEnv env(c.env);
    const tmx::Request r = tmx::read_command_line(c.args);
    EXPECT_EQ(r.threads, c.threads) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.punch, c.left) << ::testing::PrintToString(c.args);
  }
}

TEST(ThreadOption, BadCountsAreRefusedByName) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--threads", "0"}, nullptr},
      {{"--threads", "x"}, nullptr},
      {{"--threads="}, nullptr},
      {{"--threads=-1"}, nullptr},
      {{"--threads", "2000"}, nullptr},
      {{"--threads", ""}, nullptr},
      {{}, "many"},
  };
  for (const auto& [given, env_value] : cases) {
    ThreadsEnv env(env_value);
    try {
      tmx::read_command_line(given);
      ADD_FAILURE() << ::testing::PrintToString(given);
    } catch (const tmx::InputError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(env_value ? "TERRAMIX_THREADS: " : "--threads: ", 0), 0u) << what;
    }
  }
}

// One data set through the built program in a scratch directory.
struct Outcome {
  int status = -1;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

class SameBytes : public ::testing::TestWithParam<std::string> {
 public:
  static std::string test_name(const std::string& path) { return name_of(path); }

 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tmx-threads-" + std::to_string(::getpid()) + "-" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            name_of(GetParam()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string name_of(const std::string& path) {
    std::string n =
        fs::path(path).parent_path().filename().string() + "_" + fs::path(path).stem().string();
    for (char& ch : n)
      if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // The console less the lines that show the clock.
  static std::string without_clock(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);)
      if (l.find("Start Time:") == std::string::npos && l.find("End Time:") == std::string::npos)
        out += l + '\n';
    return out;
  }

  Outcome run(const fs::path& data, int threads) {
    const fs::path d = dir_ / std::to_string(threads);
    fs::create_directories(d);
    { std::ofstream(d / "typed.txt", std::ios::binary) << data.string() << "\nrun.rep\ny\n\n\n"; }
    const std::string cmd = "cd '" + d.string() + "' && '" + TERRAMIX_EXE + "' --threads " +
                            std::to_string(threads) + " < typed.txt > console.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    Outcome o;
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    for (const char* f : {"run.rep", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"})
      o.files.emplace_back(f, slurp(d / f));
    o.files.emplace_back("console", without_clock(slurp(d / "console.txt")));
    return o;
  }

  void expect_the_same_on_every_count(const fs::path& data) {
    const Outcome one = run(data, 1);
    ASSERT_FALSE(one.files[0].second.empty()) << "no report for " << data;
    std::vector<int> counts = {2, 4, 8};
    if (tmx::available_cores() > 8) counts.push_back(tmx::available_cores());
    for (const int t : counts) {
      const Outcome many = run(data, t);
      EXPECT_EQ(many.status, one.status) << t << " threads";
      for (std::size_t k = 0; k < one.files.size(); ++k) {
        const std::string& a = one.files[k].second;
        const std::string& b = many.files[k].second;
        if (a == b) continue;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        ADD_FAILURE() << one.files[k].first << " differs on " << t << " threads from byte " << at
                      << " (of " << a.size() << " and " << b.size() << ")";
      }
    }
  }

  fs::path dir_;
};

std::vector<std::string> data_sets() {
  std::vector<std::string> sets;
  for (const fs::path& root : {fs::path(TERRAMIX_EXAMPLES), fs::path(TERRAMIX_TEST_DATA)})
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".dat") sets.push_back(e.path().string());
  std::sort(sets.begin(), sets.end());
  return sets;
}

TEST_P(SameBytes, OnEveryThreadCount) {
  fs::path data = GetParam();
  if (data.filename() == "long_run.dat") {
    // Its first two of twenty periods hold a dozen regenerations of a full
    // store; the other eighteen only repeat them.
    std::ifstream in(data, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t line2 = text.find('\n') + 1;
    std::istringstream control(text.substr(line2, text.find('\n', line2) - line2));
    std::string ntim, npmp, rest;
    control >> ntim >> npmp;
    std::getline(control, rest);
    text.replace(line2, text.find('\n', line2) - line2, ntim + " 2" + rest);
    data = dir_ / "long_run.dat";
    std::ofstream(data, std::ios::binary) << text;
  }
  expect_the_same_on_every_count(data);
}

INSTANTIATE_TEST_SUITE_P(DataSets, SameBytes, ::testing::ValuesIn(data_sets()),
                         [](const auto& test) { return SameBytes::test_name(test.param); });

// 200 by 300 cells with 16 particles per node (1.9 million particles of both
// solutes) over a few moves: large enough that every loop is cut into many
// pieces, with the supply well's sink, the injection well's source and the two
// leaky columns at work.
class LargeGrid : public SameBytes {};

TEST_P(LargeGrid, OnEveryThreadCount) {
  const fs::path data = dir_ / "grid.dat";
  const std::string cmd = "sh '" + std::string(TERRAMIX_BENCH_DIR) +
                          "/grid_dataset.sh' 200 300 16 1 1.0 > '" + data.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  expect_the_same_on_every_count(data);
}

INSTANTIATE_TEST_SUITE_P(Grid, LargeGrid, ::testing::Values(std::string("bench/grid_200x300.dat")),
                         [](const auto&) { return std::string("Grid200x300"); });

// A count the program cannot use stops it before the dialogue, status 2.
TEST(ThreadOption, ProgramRefusesABadCount) {
  const std::string cmd =
      std::string("'") + TERRAMIX_EXE + "' --threads none < /dev/null > /dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 2);
}

}  // namespace
