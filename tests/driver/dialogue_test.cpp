// The whole program over a scripted console, in a scratch directory: the
// file-name dialogue, the replace confirmation, and the exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/console.hpp"
#include "driver/driver.hpp"

namespace fs = std::filesystem;

namespace {

class Dialogue : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("tmx-dialogue-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(fs::path(TERRAMIX_TEST_DATA) / "driver" / "minimal.dat", dir_ / "minimal.dat");
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  int run(const std::string& typed, std::vector<std::string> args = {}) {
    std::istringstream in(typed);
    out_.str("");
    tmx::Console con(in, out_, [this](const std::string& c) { commands_.push_back(c); });
    return tmx::run_program(con, args);
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::string shown() const { return out_.str(); }

  fs::path old_, dir_;
  std::ostringstream out_;
  std::vector<std::string> commands_;
};

TEST_F(Dialogue, ConsoleInputEndingBeforeTheRunStartsGivesStatusFour) {
  EXPECT_EQ(run(""), 4);
  EXPECT_NE(shown().find("console input ended before the run could start"), std::string::npos);
  EXPECT_EQ(run("minimal.dat\n"), 4);  // ended at the report name
  EXPECT_FALSE(fs::exists("HEADS.TMX"));
}

TEST_F(Dialogue, MissingInputFileIsReportedAndAskedAgain) {
  EXPECT_EQ(run("nosuch.dat\n\nminimal.dat\nrun.rep\n"), 0);
  const std::string s = shown();
  std::string padded = "nosuch.dat";
  padded.resize(64, ' ');
  EXPECT_NE(s.find("Cannot find file ...\n" + padded + "\nPress <RETURN> to continue ...\n"),
            std::string::npos);
  EXPECT_TRUE(fs::exists("run.rep"));
  EXPECT_TRUE(fs::exists("HEADS.TMX"));
  EXPECT_TRUE(fs::exists("HDRIFT.TMX"));
  EXPECT_TRUE(fs::exists("ODRIFT.TMX"));
}

TEST_F(Dialogue, ExistingReportIsReplacedOnlyAfterYes) {
  for (const std::string answer : {"No", "n", ""}) {
    { std::ofstream("keep.rep") << "precious"; }
    EXPECT_EQ(run("minimal.dat\nkeep.rep\n" + answer + "\nother.rep\n"), 0) << answer;
    EXPECT_EQ(slurp("keep.rep"), "precious") << answer;
    EXPECT_NE(shown().find("Replace existing ...\nkeep.rep"), std::string::npos);
    EXPECT_NE(shown().find("(Yes/No)   "), std::string::npos);
    EXPECT_TRUE(fs::exists("other.rep"));
    fs::remove("other.rep");
  }
  for (const std::string answer : {"yes", "Y", "y"}) {
    { std::ofstream("keep.rep") << "precious"; }
    EXPECT_EQ(run("minimal.dat\nkeep.rep\n" + answer + "\n"), 0) << answer;
    EXPECT_NE(slurp("keep.rep"), "precious") << answer;
  }
}

TEST_F(Dialogue, ReportNameMayNotBeTheDataSetOrAResultFile) {
  const std::string data = slurp("minimal.dat");
  EXPECT_EQ(run("minimal.dat\nminimal.dat\nHEADS.TMX\nrun.rep\n"), 0);
  EXPECT_EQ(slurp("minimal.dat"), data);
  EXPECT_TRUE(fs::exists("run.rep"));
}

TEST_F(Dialogue, NamesAreCutToSixtyFourCharacters) {
  const std::string name64(64, 'a');
  fs::copy_file("minimal.dat", name64);
  EXPECT_EQ(run(name64 + "tail.dat\nrun.rep\n"), 0);
}

TEST_F(Dialogue, FinalPauseShowsTimesAndMayRunACommand) {
  EXPECT_EQ(run("minimal.dat\nrun.rep\necho done\n"), 0);
  const std::string s = shown();
  EXPECT_NE(s.find("\x1b[19;05HStart Time: "), std::string::npos);
  EXPECT_NE(s.find("\x1b[20;05H  End Time: "), std::string::npos);
  EXPECT_NE(s.find("\x1b[21;01HComputations Complete ... Press Return to Continue\n"),
            std::string::npos);
  EXPECT_NE(s.find("\a\n\a\n"), std::string::npos);
  EXPECT_EQ(commands_, (std::vector<std::string>{"echo done"}));
}

TEST_F(Dialogue, UnreadableDataSetGivesAFileError) {
  fs::create_directory("adir");
  // A directory is not a data set: it is reported as not found, then input ends.
  EXPECT_EQ(run("adir\n\n"), 4);
}

}  // namespace
