// The command-line rules shared by the programs, as rows: arguments, the
// options and operands read, or the message of the refusal.
#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "program_rig.hpp"

namespace {

using tmx::cli::Option;

constexpr Option KNOWN[] = {
    {"--help", 'h'}, {"--quiet"}, {"--input", 0, true}, {"--jobs", 'j', true}};

struct Row {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
  std::string refusal;  // empty: accepted
};

TEST(Options, ReadByGnuRules) {
  using V = std::vector<std::string>;
  const Row rows[] = {
      {{}, {}, {}, ""},
      {{"-h"}, {{"--help", ""}}, {}, ""},
      {{"a", "--quiet", "b"}, {{"--quiet", ""}}, {"a", "b"}, ""},
      {{"--input", "x.dat"}, {{"--input", "x.dat"}}, {}, ""},
      {{"--input=x.dat"}, {{"--input", "x.dat"}}, {}, ""},
      {{"--input="}, {{"--input", ""}}, {}, ""},
      {{"--input", "-x"}, {{"--input", "-x"}}, {}, ""},  // a value may begin with '-'
      {{"-j", "4"}, {{"--jobs", "4"}}, {}, ""},
      {{"-j4"}, {{"--jobs", "4"}}, {}, ""},
      {{"--", "-h", "--quiet"}, {}, V{"-h", "--quiet"}, ""},
      {{"-"}, {}, V{"-"}, ""},
      {{"./-h"}, {}, V{"./-h"}, ""},
      {{"--inp", "x"}, {}, {}, "unknown option '--inp'; see --help"},  // never abbreviated
      {{"--thread", "3"}, {}, {}, "unknown option '--thread'; see --help"},
      {{"-x"}, {}, {}, "unknown option '-x'; see --help"},
      {{"-hq"}, {}, {}, "unknown option '-hq'; see --help"},
      {{"--quiet=1"}, {}, {}, "option '--quiet' takes no value; see --help"},
      {{"--input"}, {}, {}, "option '--input' needs a value; see --help"},
      {{"-j"}, {}, {}, "option '-j' needs a value; see --help"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    try {
      const tmx::cli::CommandLine cl = tmx::cli::parse(r.args, KNOWN);
      EXPECT_EQ(r.refusal, "");
      EXPECT_EQ(cl.options, r.options);
      EXPECT_EQ(cl.operands, r.operands);
    } catch (const tmx::cli::UsageError& e) {
      EXPECT_EQ(e.what(), r.refusal);
      EXPECT_EQ(e.status, 2);
    }
  }
  const tmx::cli::CommandLine twice = tmx::cli::parse({"--input", "a", "--input=b"}, KNOWN);
  EXPECT_THROW(twice.value("--input"), tmx::cli::UsageError);
  EXPECT_EQ(twice.value("--quiet"), std::nullopt);
}

// The run without dialogue, in process: it reads nothing of what is typed and
// writes its progress, plain, to the error stream.
using Batch = tmx::testing::ProgramRig;

TEST_F(Batch, ReadsNothingTypedAndShowsItsProgressOnTheErrorStream) {
  EXPECT_EQ(run("other.dat\nother.rep\n", {"--input", "minimal.dat", "--report", "run.rep"}), 0)
      << errors();
  EXPECT_EQ(unread_, "other.dat\nother.rep\n");
  EXPECT_EQ(shown(), "");
  EXPECT_NE(errors().find("Loading Data ...\n"), std::string::npos);
  EXPECT_EQ(errors().find('\x1b'), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("run.rep"));
  EXPECT_EQ(run("", {"--input", "minimal.dat", "--report", "again.rep", "--quiet"}), 0);
  EXPECT_EQ(errors(), "");
  // A failure says why once, on the error stream.
  EXPECT_EQ(run("", {"--input", "minimal.dat", "--report", "run.rep"}), 1);
  EXPECT_EQ(errors(), "terramix: run.rep: the report exists; give --overwrite to replace it\n");
  EXPECT_EQ(shown(), "");
}

}  // namespace
