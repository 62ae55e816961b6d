// The built program, driven through a pipe as a batch job would drive it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "report_lines.hpp"

namespace fs = std::filesystem;

namespace {

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes running at the same time out
    // of each other's folders.
    dir_ = fs::temp_directory_path() /
           ("tmx-program-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would otherwise lend its old files to
    // the existence checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the scratch directory with `typed` as its console input.
  int run(const std::string& typed) {
    { std::ofstream(dir_ / "typed.txt", std::ios::binary) << typed; }
    const std::string cmd =
        "cd '" + dir_.string() + "' && '" + TERRAMIX_EXE + "' < typed.txt > console.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // The same with the screen and the error stream kept apart.
  int run_apart(const std::string& typed, const std::string& args = "") {
    { std::ofstream(dir_ / "typed.txt", std::ios::binary) << typed; }
    const std::string cmd = "cd '" + dir_.string() + "' && '" + TERRAMIX_EXE + "' " + args +
                            " < typed.txt > console.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string slurp(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static std::string data(const std::string& name) {
    std::ifstream f(fs::path(TERRAMIX_TEST_DATA) / "driver" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  fs::path dir_;
};

TEST_F(Program, BatchRunWithOnlyTheTwoNamesCompletes) {
  put("run.dat", data("minimal.dat"));
  EXPECT_EQ(run("run.dat\nrun.rep\n"), 0) << slurp("console.txt");
  // The report must be shown to have content first, because the loop over its line ends would pass
  // on an empty string.
  const std::string rep = slurp("run.rep");
  ASSERT_FALSE(rep.empty());
  // Every line of the report ends with CR LF.
  for (std::size_t p = rep.find('\n'); p != std::string::npos; p = rep.find('\n', p + 1))
    ASSERT_TRUE(p > 0 && rep[p - 1] == '\r') << "at byte " << p;
  EXPECT_TRUE(fs::exists(dir_ / "HEADS.TMX"));
  EXPECT_TRUE(fs::exists(dir_ / "HDRIFT.TMX"));
  EXPECT_TRUE(fs::exists(dir_ / "ODRIFT.TMX"));
}

TEST_F(Program, TruncatedDataSetStopsWithItsLocationAndKeepsTheReport) {
  std::string d = data("minimal.dat");
  // If the marker were missing from the data set, find would give npos and resize would throw, so
  // the test cannot go on with an uncut file.
  d.resize(d.find("0 0.01"));  // ends before the transmissivity map
  put("cut.dat", d);
  EXPECT_EQ(run("cut.dat\ncut.rep\n"), 2);
  const std::string con = slurp("console.txt");
  EXPECT_NE(con.find("cut.dat:"), std::string::npos) << con;
  EXPECT_NE(con.find("end of file"), std::string::npos) << con;
  const std::string rep = slurp("cut.rep");
  // The echo written before the failure has to survive in the report, not just the closing
  // message.
  EXPECT_NE(rep.find("I N P U T     D A T A"), std::string::npos);
  EXPECT_NE(rep.find("cut.dat:"), std::string::npos);  // the message closes the report
}

TEST_F(Program, ReportThatCannotBeOpenedGivesStatusOne) {
  put("run.dat", data("minimal.dat"));
  // The data set is valid here, so the missing folder of the report is the only cause of the
  // failure.
  EXPECT_EQ(run("run.dat\nno/such/dir/run.rep\n"), 1);
  EXPECT_NE(slurp("console.txt").find("no/such/dir/run.rep"), std::string::npos);
}

TEST_F(Program, IterationLimitStopsWithStatusThreeAfterTheFinalHeadReport) {
  put("itmax.dat", data("itmax.dat"));
  EXPECT_EQ(run("itmax.dat\nitmax.rep\n"), 3);
  EXPECT_NE(slurp("console.txt").find("Stop - Program terminated."), std::string::npos);
  const std::string rep = slurp("itmax.rep");
  const std::size_t stop =
      rep.find("***   EXECUTION TERMINATED -- MAX. NO. ITERATIONS EXCEEDED   ***");
  ASSERT_NE(stop, std::string::npos);
  EXPECT_NE(rep.find("FINAL OUTPUT FOLLOWS:", stop), std::string::npos);
  // The final head report closes the report; the console message is not repeated there.
  EXPECT_NE(rep.find("NET WITHDRAWAL   (TPUM)", stop), std::string::npos);
  EXPECT_EQ(rep.find("Stop - Program terminated."), std::string::npos);
  EXPECT_EQ(rep.find("Computations Complete"), std::string::npos);
}

TEST_F(Program, PunchFileTakesTheArgumentButNeverReplacesTheRunsOwnFiles) {
  std::string d = data("minimal.dat");
  // The replaced text is 14 characters long, seven digits, six spaces and the newline, and so is
  // its replacement. Only the sixth flag changes, and the rest of the data set keeps its place.
  d.replace(d.find("0 0 0 0 0 0 0\n"), 14, "0 0 0 0 0 1 0\n");  // NPNCHV = 1
  put("p.dat", d);
  // The command is built here because run passes no arguments. The doubled backslashes reach the
  // shell as \n, which printf turns into line ends. The status of a pipeline is that of its last
  // command, so rc belongs to the program and not to printf.
  const std::string cmd = "cd '" + dir_.string() + "' && printf 'p.dat\\np.rep\\n' | '" +
                          TERRAMIX_EXE + "' vel.pun > console.txt 2>&1";
  int rc = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 0) << slurp("console.txt");
  // The 28 characters are two fields of 4 columns and two of 10.
  EXPECT_EQ(slurp("vel.pun").substr(0, 28), "   5   5     100.0     100.0");

  // The second run names its own data set as the punch file. It must be refused with status 1, and
  // p.dat must keep its bytes.
  const std::string clash = "cd '" + dir_.string() + "' && printf 'p.dat\\nq.rep\\n' | '" +
                            TERRAMIX_EXE + "' p.dat > console.txt 2>&1";
  rc = std::system(clash.c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_EQ(slurp("p.dat"), d);
  EXPECT_NE(slurp("console.txt").find("p.dat: the velocity punch file would replace p.dat"),
            std::string::npos);
}

TEST_F(Program, EveryFailureSaysWhyOnTheErrorStream) {
  put("run.dat", data("minimal.dat"));
  put("itmax.dat", data("itmax.dat"));
  std::string cut = data("minimal.dat");
  put("cut.dat", cut.substr(0, cut.find("0 0.01")));
  struct Case {
    std::string typed;
    int status;
    std::string why;
  };
  for (const Case& c :
       {Case{"run.dat\nno/such/dir/run.rep\n", 1, "terramix: no/such/dir/run.rep: cannot open"},
        Case{"cut.dat\ncut.rep\n", 2, "terramix: cut.dat:"},
        Case{"itmax.dat\nitmax.rep\n", 3,
             "terramix: flow solver: the heads did not converge within the iteration limit "
             "ITMAX = 1 in pumping period 1, time step 1; the report ends with the final head "
             "report\n"},
        Case{"", 4, "terramix: console input ended before the run could start\n"},
        Case{"run.dat\nrun.rep\n", 0, ""}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(run_apart(c.typed), c.status);
    const std::string err = slurp("stderr.txt");
    if (c.why.empty()) {
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_EQ(err.rfind(c.why, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // The console keeps the solver's own stop line; the reason is on the error stream.
  EXPECT_EQ(run_apart("itmax.dat\nitmax.rep\ny\n"), 3);
  EXPECT_NE(slurp("console.txt").find("\nStop - Program terminated.\n"), std::string::npos);
  EXPECT_EQ(slurp("console.txt").find("ITMAX"), std::string::npos);
}

TEST_F(Program, LinesPipedInAtThePausesAreNeverRun) {
  put("run.dat", data("minimal.dat"));
  EXPECT_EQ(run_apart("run.dat\nrun.rep\necho ran > made-at-last-pause\n"), 0)
      << slurp("console.txt");
  EXPECT_FALSE(fs::exists(dir_ / "made-at-last-pause"));
  const std::string con = slurp("console.txt");
  const std::string notice =
      "Console input is not a terminal: the line typed at the pause is "
      "taken as an answer, not run as a command.\n";
  ASSERT_NE(con.find(notice), std::string::npos) << con;
  EXPECT_EQ(slurp("stderr.txt"), "");
}

// The same with the screen a terminal (a pseudo-terminal here) and the input
// still a pipe: whether a line is run depends on the input alone.
TEST_F(Program, LinesPipedInAreNotRunWhenOnlyTheScreenIsATerminal) {
  put("run.dat", data("minimal.dat"));
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  int typed[2];
  ASSERT_EQ(::pipe(typed), 0);
  const std::string exe = TERRAMIX_EXE, dir = dir_.string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int tty = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (tty < 0 || ::chdir(dir.c_str()) != 0) ::_exit(120);
    ::dup2(typed[0], STDIN_FILENO);
    ::dup2(tty, STDOUT_FILENO);
    ::dup2(tty, STDERR_FILENO);
    ::close(typed[0]);
    ::close(typed[1]);
    ::close(tty);
    ::close(master);
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(typed[0]);
  const std::string answers = "run.dat\nrun.rep\necho ran > made-at-last-pause\n";
  ASSERT_EQ(::write(typed[1], answers.data(), answers.size()),
            static_cast<ssize_t>(answers.size()));
  ::close(typed[1]);
  // The screen is read until the program has gone (EIO once no one holds the
  // terminal's other end), so that it never waits on a full terminal.
  std::string screen;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      screen.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_FALSE(fs::exists(dir_ / "made-at-last-pause"));
  EXPECT_NE(screen.find("Console input is not a terminal"), std::string::npos) << screen;
  EXPECT_TRUE(fs::exists(dir_ / "run.rep"));
}

TEST_F(Program, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const std::string arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(run_apart("", arg), 0);
    const std::string out = slurp("console.txt");
    EXPECT_EQ(out.rfind(arg == "--help" ? "Usage: terramix [--threads N] [PUNCH-FILE]\n"
                                        : "terramix (TERRAMIX II) ",
                        0),
              0u)
        << out;
    EXPECT_EQ(slurp("stderr.txt"), "");
    EXPECT_FALSE(fs::exists(dir_ / arg));
    EXPECT_FALSE(fs::exists(dir_ / "HEADS.TMX"));
  }
}

using tmx::testing::expect_block;
using tmx::testing::lines_of;

// The examples through the whole program: the echo of the input, as far as it
// does not depend on the flow solution, and every later period's block, line by
// line against the text derived by hand from the layouts.

// One mistyped value in an example asks a step for thousands of moves or more:
// the run stops at that step's stability criteria, before any move, with status
// 3 and a message naming the step, the criterion, its value and the remedy.
TEST_F(Program, RunawayStepsStopBeforeTheirMoves) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      // By hand: (101 - 0) / 50 ft x 0.001 ft/s / 0.3 = 6.73E-03 ft/s on the face
      // below (2,7); 0.5 x 50 ft / 6.73E-03 = 3714 s; INT(31557600 / 3714) + 1.
      {"fuel_spill_wt0",
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 3.16E+07 s) needs "
       "8497 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "CELDIS: VMYBD, the largest face velocity in y, 6.73E-03 ft/s on the lower face of "
       "cell IX = 2, IY = 7, carries a particle CELDIS = 0.5 cell widths (25 ft) in 3.71E+03 s. "
       "Use shorter time steps or a larger CELDIS, or check the heads, permeabilities and "
       "porosity near that cell."},
      {"plume_transient_beta",
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 8.64E+04 s) needs "
       "212232 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "BETA: BETA = 2.1474836e+09 ft (DLTRAT = 0.3) gives dispersion coefficients XX + YY = "
       "1.23E+00 1/s at cell IX = 10, IY = 6, which allow 4.07E-01 s per move. Use shorter time "
       "steps or a smaller dispersivity BETA, or check the velocities and cell sizes near that "
       "cell."},
      {"steady_decay_xdel2",
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 3.16E+07 s) needs "
       "58675 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "CELDIS: VMAX, the largest node velocity in x, 1.86E-03 ft/s at cell IX = 4, IY = 4, "
       "carries a particle CELDIS = 0.5 cell widths (1 ft) in 5.38E+02 s. Use shorter time "
       "steps or a larger CELDIS, or check the heads, permeabilities and porosity near that "
       "cell."},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    std::ifstream f(fs::path(TERRAMIX_TEST_DATA) / "runaway" / (name + ".dat"), std::ios::binary);
    put(name + ".dat", {std::istreambuf_iterator<char>(f), {}});
    EXPECT_EQ(run(name + ".dat\n" + name + ".rep\n"), 3) << name;
    EXPECT_NE(slurp("console.txt").find(std::string("\n") + c.message + "\n"), std::string::npos)
        << name << slurp("console.txt");
    const auto rep = lines_of(slurp(name + ".rep"));
    ASSERT_FALSE(rep.empty()) << name;
    EXPECT_EQ(rep.back(), std::string("0 ") + c.message) << name;
    // The step's criteria are reported up to the stop; no move was made.
    EXPECT_NE(std::find(rep.begin(), rep.end(), "1          STABILITY CRITERIA --- M.O.C."),
              rep.end())
        << name;
    for (const std::string& l : rep)
      EXPECT_EQ(l.find("NO. OF PARTICLE MOVES REQUIRED"), std::string::npos) << name;
  }
}

// A bundled example and the transient example as first bundled, kept with its
// hand-derived echo in tests/data/readin.
TEST_F(Program, DataSetsEchoTheirInputAsTheLayoutsGiveIt) {
  const fs::path kept = fs::path(TERRAMIX_TEST_DATA) / "readin", examples = TERRAMIX_EXAMPLES;
  // The two data sets come from different folders, but the expected text for both is read from
  // readin.
  for (const auto& [dir, stem] : {std::pair{kept, std::string("plume_transient")},
                                  std::pair{examples, std::string("steady_decay")}}) {
    std::ifstream f(dir / (stem + ".dat"), std::ios::binary);
    put(stem + ".dat", {std::istreambuf_iterator<char>(f), {}});
    ASSERT_EQ(run(stem + ".dat\n" + stem + ".rep\n"), 0) << stem << slurp("console.txt");
    const auto rep = lines_of(slurp(stem + ".rep"));
    auto expected = [](const std::string& name) {
      std::ifstream e(fs::path(TERRAMIX_TEST_DATA) / "readin" / name, std::ios::binary);
      return lines_of({std::istreambuf_iterator<char>(e), {}});
    };
    const auto first = expected(stem + ".expected");
    expect_block(rep, 0, first, stem);
    // This guards the index on the next line, which looks at the first report line after the echo.
    ASSERT_LT(first.size(), rep.size());
    EXPECT_EQ(rep[first.size()], "1HEAD DISTRIBUTION - ROW") << stem;
    // The length of the output in between is not fixed by the expected files, so the second period
    // is found by its heading and compared from there.
    const auto block = std::find(rep.begin(), rep.end(), "1     START PUMPING PERIOD NO.  2");
    ASSERT_NE(block, rep.end()) << stem;
    expect_block(rep, static_cast<std::size_t>(block - rep.begin()),
                 expected(stem + ".period2.expected"), stem + " period 2");
  }
}

}  // namespace
