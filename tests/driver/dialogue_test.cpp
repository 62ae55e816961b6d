// The whole program over a scripted console, in a scratch directory: the
// file-name dialogue, the replace confirmation, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_rig.hpp"

namespace fs = std::filesystem;

namespace {

using Dialogue = tmx::testing::ProgramRig;

TEST_F(Dialogue, ConsoleInputEndingBeforeTheRunStartsGivesStatusFour) {
  EXPECT_EQ(run(""), 4);
  EXPECT_NE(shown().find("console input ended before the run could start"), std::string::npos);
  EXPECT_EQ(run("minimal.dat\n"), 4);  // ended at the report name
  EXPECT_FALSE(fs::exists("HEADS.TMX"));
}

TEST_F(Dialogue, MissingInputFileIsReportedAndAskedAgainAtATerminal) {
  EXPECT_EQ(run("nosuch.dat\n\nminimal.dat\nrun.rep\n", {}, /*terminal=*/true), 0);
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
  EXPECT_EQ(run("minimal.dat\nminimal.dat\nHEADS.TMX\nrun.rep\n", {}, /*terminal=*/true), 0);
  EXPECT_EQ(slurp("minimal.dat"), data);
  EXPECT_TRUE(fs::exists("run.rep"));
}

TEST_F(Dialogue, FinalPauseShowsTimesAndRunsACommandOnlyAtATerminal) {
  EXPECT_EQ(run("minimal.dat\nrun.rep\necho done\n", {}, /*terminal=*/true), 0);
  const std::string s = shown();
  EXPECT_NE(s.find("\x1b[19;05HStart Time: "), std::string::npos);
  EXPECT_NE(s.find("\x1b[20;05H  End Time: "), std::string::npos);
  EXPECT_NE(s.find("\x1b[21;01HComputations Complete ... Press Return to Continue\n"),
            std::string::npos);
  EXPECT_NE(s.find("\a\n\a\n"), std::string::npos);
  EXPECT_EQ(commands_, (std::vector<std::string>{"echo done"}));
  EXPECT_EQ(s.find("not run as a command"), std::string::npos);

  // From a pipe the line typed at the pause is an answer; the console says so.
  commands_.clear();
  EXPECT_EQ(run("minimal.dat\nrun2.rep\necho done > made\n"), 0);
  EXPECT_TRUE(commands_.empty());
  const std::string p = shown();
  const std::string notice =
      "Console input is not a terminal: the line typed at the pause is "
      "taken as an answer, not run as a command.\n";
  const std::size_t at = p.find(notice);
  ASSERT_NE(at, std::string::npos) << p;
  EXPECT_GT(at, p.find("Computations Complete"));
  EXPECT_TRUE(errors().empty()) << errors();
}

TEST_F(Dialogue, LongNamesAreUsedWholeAndShownInSixtyFourColumns) {
  const std::string stem(64, 'a');
  // A file under the first 64 characters of the typed name must not be taken.
  put(stem, "DECOY THAT IS NOT A DATA SET\n");
  const std::string data = stem + "-the-whole-name.dat";
  fs::copy_file("minimal.dat", data);
  fs::create_directories("a-folder-with-a-long-name/and-another-one-below-it");
  const std::string report = "a-folder-with-a-long-name/and-another-one-below-it/the-report.rep";
  ASSERT_GT(report.size(), 64u);
  const std::string missing = stem + "-missing.dat";
  EXPECT_EQ(run(missing + "\n\n" + data + "\n" + report + "\n", {}, /*terminal=*/true), 0)
      << shown() << errors();
  EXPECT_NE(shown().find("Cannot find file ...\n" + stem + "\nPress <RETURN>"), std::string::npos);
  EXPECT_NE(slurp(report).find("MINIMAL STEADY RUN FOR THE DIALOGUE TESTS"), std::string::npos);
  EXPECT_FALSE(fs::exists(report.substr(0, 64)));
  EXPECT_EQ(slurp(stem), "DECOY THAT IS NOT A DATA SET\n");

  // An existing report under a long name is the one the replace question names.
  put(report, "earlier");
  EXPECT_EQ(run(data + "\n" + report + "\nn\nother.rep\n", {}, /*terminal=*/true), 0);
  EXPECT_NE(shown().find("Replace existing ...\n" + report.substr(0, 64) + "\n(Yes/No)   "),
            std::string::npos);
  EXPECT_EQ(slurp(report), "earlier");
}

TEST_F(Dialogue, HelpAndVersionAnswerOnTheScreenAndStartNoRun) {
  struct Case {
    std::vector<std::string> args;
    std::string begins;
  };
  for (const Case& c : {Case{{"--help"}, "Usage: terramix [--threads N] [PUNCH-FILE]\n"},
                        Case{{"vel.pun", "--help"}, "Usage: terramix [--threads N] [PUNCH-FILE]\n"},
                        Case{{"--version"}, "terramix (TERRAMIX II) "}}) {
    EXPECT_EQ(run("minimal.dat\nrun.rep\n", c.args), 0) << c.args.back();
    EXPECT_EQ(shown().rfind(c.begins, 0), 0u) << shown();
    EXPECT_EQ(unread_, "minimal.dat\nrun.rep\n") << "the dialogue did not start";
    EXPECT_TRUE(errors().empty());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(".")) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"minimal.dat"}) << c.args.back();
  }
  run("", {"--help"});
  const std::string h = shown();
  // The dialogue's answers in their order, the files and every exit status.
  std::size_t at = 0;
  for (const char* item :
       {"Enter name of input file...", "Enter name of output file...", "Replace existing ...",
        "UNIT 7? ", "Computations Complete", "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX", "PUNCH-FILE",
        "Exit status:", "  0  run complete", "  1  file error", "  2  input error",
        "  3  run stopped", "  4  console input ended"}) {
    const std::size_t next = h.find(item, at);
    ASSERT_NE(next, std::string::npos) << item;
    at = next;
  }
}

// A run in a given folder finds its data set there and writes every file
// there, the same bytes as a run started in that folder, and nothing in the
// current folder; messages name the files as typed.
TEST_F(Dialogue, RunInAGivenFolderKeepsEveryFileThere) {
  EXPECT_EQ(run("minimal.dat\nhere.rep\n"), 0);
  fs::create_directory("member");
  fs::copy_file("minimal.dat", "member/data.dat");
  std::istringstream in("data.dat\nthere.rep\n");
  std::ostringstream screen;
  tmx::Console con(in, screen, [](const std::string&) {});
  EXPECT_EQ(tmx::run_program(con, {}, dir_ / "member"), 0);
  EXPECT_EQ(slurp("member/there.rep"), slurp("here.rep"));
  for (const char* f : {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"})
    EXPECT_EQ(slurp(fs::path("member") / f), slurp(f)) << f;
  EXPECT_FALSE(fs::exists("there.rep"));

  // The replace question and the data set's own check look in the folder too.
  { std::ofstream("member/bad.dat") << "TITLE\n1 1 5 5 1000 1 3 0 50 0 7 0 0 0 0 0 0 0\n"; }
  std::istringstream in2("bad.dat\nthere.rep\ny\n");
  tmx::Console con2(in2, screen, [](const std::string&) {});
  EXPECT_EQ(tmx::run_program(con2, {}, dir_ / "member"), 2);
  EXPECT_NE(screen.str().find("Replace existing ...\nthere.rep"), std::string::npos);
  EXPECT_NE(screen.str().find("\nbad.dat:3: "), std::string::npos) << screen.str();
}

TEST_F(Dialogue, AFolderIsNoDataSet) {
  fs::create_directory("adir");
  // A directory is not a data set: it is reported as not found; at a terminal
  // it is asked for again, here until the input ends.
  EXPECT_EQ(run("adir\n\n", {}, /*terminal=*/true), 4);
  EXPECT_EQ(run("adir\n\n"), 1);
  EXPECT_EQ(errors(), "terramix: adir: cannot find the input data set\n");
}

}  // namespace
