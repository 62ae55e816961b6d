// Every bundled example and every test data set through the built program,
// its outputs compared byte for byte with the expected outputs kept beside
// this file: the report, the result files, the punch file where one is made,
// the console less its two clock lines, the error stream and the exit status.
// They guard against unintended change only; a change an issue names is
// written back by update.sh (README, "Expected outputs").
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gzip_text.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path EXPECTED = TERRAMIX_GOLDEN_DIR;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The outputs a run may leave; every other file in its folder is its input.
const char* const OUTPUTS[] = {"run.rep", "HEADS.TMX",   "HDRIFT.TMX", "ODRIFT.TMX",
                               "run.pun", "console.txt", "stderr.txt"};

// examples/*.dat and tests/data/**/*.dat, as update.sh finds them.
std::vector<fs::path> data_sets() {
  std::vector<fs::path> sets;
  for (const auto& e : fs::directory_iterator(TERRAMIX_EXAMPLES))
    if (e.path().extension() == ".dat") sets.push_back(e.path());
  for (const auto& e : fs::recursive_directory_iterator(TERRAMIX_TEST_DATA))
    if (e.path().extension() == ".dat") sets.push_back(e.path());
  std::sort(sets.begin(), sets.end());
  return sets;
}

std::string case_name(const fs::path& data) {
  std::string n = data.parent_path().filename().string() + "_" + data.stem().string();
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// A stored output, plain or gzip'd; "<none>" where the run must not make it.
std::string expected(const std::string& name, const std::string& file) {
  const fs::path plain = EXPECTED / name / file;
  if (fs::exists(plain)) return slurp(plain);
  const fs::path z = EXPECTED / name / (file + ".gz");
  if (fs::exists(z)) return tmx::test::gunzip(slurp(z));
  return "<none>";
}

std::string without_clock(const std::string& text) {
  std::string out;
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    e = e == std::string::npos ? text.size() : e + 1;
    const std::string line = text.substr(b, e - b);
    if (line.find("Start Time:") == std::string::npos &&
        line.find("End Time:") == std::string::npos)
      out += line;
    b = e;
  }
  return out;
}

// Where two texts part: the line number and both lines, control bytes shown.
std::string first_difference(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const std::size_t line =
      static_cast<std::size_t>(
          std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
      1;
  auto line_at = [at](const std::string& t) {
    const std::size_t b = t.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t s = b == std::string::npos || at == 0 ? 0 : b + 1;
    std::string l = t.substr(s, t.find('\n', s) - s), shown;
    for (const char c : l)
      if (std::isprint(static_cast<unsigned char>(c)))
        shown += c;
      else
        shown +=
            "\\x" + std::string(1, "0123456789abcdef"[(c >> 4) & 15]) + "0123456789abcdef"[c & 15];
    return shown;
  };
  std::ostringstream os;
  os << "from byte " << at << " (line " << line << "; " << want.size() << " bytes expected, "
     << got.size() << " written)\n  expected: " << line_at(want)
     << "\n  written:  " << line_at(got);
  return os.str();
}

class Golden : public ::testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tmx-golden-" + std::to_string(::getpid()) + "-" + case_name(GetParam()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(Golden, OutputsAsStored) {
  const fs::path& data = GetParam();
  const std::string name = case_name(data), stem = data.stem().string() + ".dat";
  ASSERT_TRUE(fs::exists(EXPECTED / name / "status"))
      << data << " has no expected outputs: write them with tests/golden/update.sh";
  fs::copy_file(data, dir_ / stem);
  { std::ofstream(dir_ / "typed.txt", std::ios::binary) << stem << "\nrun.rep\n\n"; }
  const std::string cmd = "cd '" + dir_.string() + "' && '" + TERRAMIX_EXE +
                          "' run.pun < typed.txt > console.raw 2> stderr.txt";
  const int rc = std::system(cmd.c_str());
  const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  EXPECT_EQ(std::to_string(status) + "\n", expected(name, "status")) << "exit status";
  fs::rename(dir_ / "console.raw", dir_ / "console.txt");
  for (const char* f : OUTPUTS) {
    const fs::path p = dir_ / f;
    std::string got = fs::exists(p) ? slurp(p) : "<none>";
    if (std::string(f) == "console.txt") got = without_clock(got);
    const std::string want = expected(name, f);
    if (got != want)
      ADD_FAILURE() << f << " of " << name << " differs " << first_difference(want, got)
                    << "\nRewrite the expected outputs (tests/golden/update.sh) only when an issue "
                       "names this change.";
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.insert(e.path().filename().string());
  for (const char* f : OUTPUTS) left.erase(f);
  EXPECT_EQ(left, (std::set<std::string>{stem, "typed.txt"}))
      << "files the run made besides its outputs";
}

INSTANTIATE_TEST_SUITE_P(DataSets, Golden, ::testing::ValuesIn(data_sets()),
                         [](const auto& test) { return case_name(test.param); });

// No expected outputs of a data set that is gone, and each folder whole.
TEST(GoldenFolders, OneForEachDataSet) {
  std::set<std::string> want, have;
  for (const fs::path& d : data_sets()) want.insert(case_name(d));
  for (const auto& e : fs::directory_iterator(EXPECTED))
    if (e.is_directory()) have.insert(e.path().filename().string());
  EXPECT_EQ(have, want);
  for (const std::string& n : have) {
    EXPECT_NE(expected(n, "status"), "<none>") << n;
    EXPECT_NE(expected(n, "run.rep"), "<none>") << n;
  }
}

}  // namespace
