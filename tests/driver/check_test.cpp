// terramix --check: the data set read as a run reads it, nothing written.
#include "driver/check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "driver/driver.hpp"
#include "model/errors.hpp"
#include "run/console.hpp"

namespace tmx {
namespace {

namespace fs = std::filesystem;

// The check is called in three ways: on a file by its path, on text from a stream, and through the
// program's own argument, with status, summary and messages compared each time. Here the working
// directory is an empty temporary folder, so a report or result file opened by a plain name would
// land in it and fail the emptiness test.
TEST(Check, EveryExampleIsAcceptedAndNothingIsWritten) {
  const fs::path dir = fs::temp_directory_path() / "terramix_check_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  const struct {
    const char* file;
    const char* summary;
  } cases[] = {
      {"fuel_spill.dat", "20 x 15 cells, 1 period of 5 steps, 8 wells, 0 warnings"},
      {"plume_transient.dat", "12 x 10 cells, 2 periods of 6 steps, 2 wells, 0 warnings"},
      {"steady_decay.dat", "12 x 10 cells, 2 periods of 10 steps, 0 wells, 0 warnings"},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(TERRAMIX_EXAMPLES) + "/" + c.file;
    std::ostringstream out, err;
    EXPECT_EQ(check_dataset(path, out, err), EXIT_COMPLETE) << c.file;
    EXPECT_EQ(out.str(), path + ": " + c.summary + "\n");
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_TRUE(fs::is_empty(dir));  // no report, no result file
  // Leave the folder before deleting it: the working directory belongs to the whole process, and
  // later tests would otherwise start in a directory that is gone.
  fs::current_path(was);
  fs::remove_all(dir);
}

// The warnings and the refusal as a run gives them, every period's block read.
TEST(Check, MistakesGiveTheRunsMessages) {
  const std::string head =
      "SITE\n4 2 5 5 1000 1 5 0 100 0 4 0 0 0 0 0 0 0\n"
      "0.02 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.\n"
      "0 0.01\n0 20.\n0 0.\n0 0\n0 100.\n0 0.\n0 0. 7\n";
  {
    std::istringstream in(head + "0\n");
    std::ostringstream err;
    const CheckResult c = check_text(in, "site.dat", err);
    EXPECT_EQ(c.status, EXIT_COMPLETE);
    EXPECT_EQ(c.warnings, 1);
    EXPECT_EQ(err.str(),
              "terramix: warning: site.dat:10: the map-control record of the initial oxygen map: "
              "3 numbers on the line, the record takes 2: the last is not read\n");
    EXPECT_EQ(check_summary("site.dat", c),
              "site.dat: 5 x 5 cells, 2 periods of 4 steps, 0 wells, 1 warning");
  }
  {
    // The second period's block is read too: its redefinition is refused.
    std::istringstream in(head + "1\n0 1 5 100 0 0 0 0 0 0 1. 2. 86400.\n");
    std::ostringstream err;
    const CheckResult c = check_text(in, "site.dat", err);
    EXPECT_EQ(c.status, EXIT_INPUT);
    EXPECT_NE(err.str().find("terramix: site.dat:12: NTIM in the redefinition record of pumping "
                             "period 2: a pumping period needs at least 1 time step, found 0\n"),
              std::string::npos)
        << err.str();
  }
}

// The program's argument: --check DATASET, before any dialogue.
TEST(Check, TheProgramChecksInsteadOfRunning) {
  const std::string path = std::string(TERRAMIX_EXAMPLES) + "/steady_decay.dat";
  std::istringstream typed;  // no dialogue: nothing is asked
  std::ostringstream out, err;
  Console con(typed, out);
  con.set_error_stream(err);
  EXPECT_EQ(run_program(con, {"--check", path}), EXIT_COMPLETE);
  EXPECT_EQ(out.str(), path + ": 12 x 10 cells, 2 periods of 10 steps, 0 wells, 0 warnings\n");
  EXPECT_EQ(err.str(), "");

  // Fresh streams keep the first call's summary out of the second call's result.
  std::ostringstream out2, err2;
  Console con2(typed, out2);
  con2.set_error_stream(err2);
  EXPECT_EQ(run_program(con2, {"--check"}), EXIT_INPUT);
  EXPECT_EQ(err2.str(), "terramix: option '--check' needs a value; see --help\n");
}

}  // namespace
}  // namespace tmx
