// Bad plans stop with status 2 and a message naming the file, the line and
// the item; nothing is run and nothing is written.
#include <sys/wait.h>

#include <cstdlib>

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

// Runs the ensemble command in a scratch folder on faulty plans and command lines, with a few
// accepted ones for contrast, and checks the exit status, the message and which output exists.
// Each table row gives a members file and text for the end of the plan; one parameterised test
// writes both, runs the plan and looks for the row's message. Separate tests cover a value the
// base data set leaves unwritten, plans that lack a required part, and the built program started
// through a shell. That last test reads redirected files, while the others read err_ and out_
// after run().
struct BadPlan {
  const char* name;
  std::string members;  // members.csv
  std::string extra;    // appended to the plan
  std::string expect;   // in the message, after the scratch folder
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of a dump of the struct's bytes.
void PrintTo(const BadPlan& c, std::ostream* os) { *os << c.name; }

class BadPlans : public EnsembleRig, public ::testing::WithParamInterface<BadPlan> {};

TEST_P(BadPlans, StopWithStatusTwoAndWriteNothing) {
  const BadPlan& c = GetParam();
  put("members.csv", c.members);
  plan(c.extra);
  // The table has no field for the base data set, so this one row is picked out by its name;
  // rename the row and the base stays readable and the expected message never comes. The bad
  // number follows the 12 characters of "12 2 -12 10 ", which is why the message points to column
  // 13.
  if (std::string(c.name) == "base_does_not_read")
    put("base.dat", base_with("12 2 -12 10 2000", "12 2 -12 10 20x0"));
  EXPECT_EQ(run({"PLAN"}), 2) << err_.str();
  EXPECT_NE(err_.str().find(c.expect), std::string::npos) << err_.str();
  // The folder's mere existence would show that something was written before the plan was refused.
  EXPECT_FALSE(fs::exists(dir_ / "runs"));
  EXPECT_EQ(out_.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPlans,
    ::testing::Values(
        BadPlan{"missing_column", "BETA,DK\n10,0.1\n12\n", "",
                "members.csv:3: DK: missing: the row has 1 of the 2 columns"},
        BadPlan{"extra_field", "BETA\n10,3\n", "",
                "members.csv:2: column 2: the row has 2 fields but the header names 1 columns"},
        BadPlan{"unknown_item", "BETA,GAMMA\n10,1\n", "", "members.csv:1: GAMMA: unknown item"},
        BadPlan{"control_item", "NTIM\n10\n", "",
                "members.csv:1: NTIM: an item of the control record"},
        BadPlan{"map_without_factor", "THCK\n10\n", "",
                "members.csv:1: THCK: a map takes a factor: name the column THCK*"},
        BadPlan{"no_such_well", "\"WELL(3,3)\"\n0.1\n", "",
                "members.csv:1: WELL(3,3): no pumping-well record"},
        BadPlan{"no_such_code", "CSRC(7)\n1\n", "", "members.csv:1: CSRC(7): no node-code record"},
        BadPlan{"same_value_twice", "TMRX*,TNODE*\n1,2\n", "",
                "members.csv:1: TNODE*: changes the same value as the column TMRX*"},
        BadPlan{"malformed_number", "BETA\n10\n1O\n", "",
                "members.csv:3: BETA: expected a number, found '1O'"},
        BadPlan{"empty_field", "BETA,DK\n10,\n", "",
                "members.csv:2: DK: expected a number, found an empty field"},
        BadPlan{"not_finite", "BETA\ninf\n", "",
                "members.csv:2: BETA: expected a number, found 'inf'"},
        BadPlan{"factor_overflow", "BETA*\n1e308\n", "",
                "members.csv:2: BETA*: the factor 1e308 takes BETA in the parameter record beyond"},
        BadPlan{"empty_members", "", "", "members.csv:1: the header: the members file is empty"},
        BadPlan{"header_only", "BETA\n\n", "",
                "members.csv:3: the first member: the members file has a header but no member"},
        BadPlan{"base_does_not_read", "BETA\n10\n", "",
                "base.dat:2:13: NPMAX in the control record: expected an integer, found '20x0'"},
        BadPlan{"unknown_plan_key", "BETA\n10\n", "colour = red\n",
                "plan.txt:6: colour: unknown name in [summary]"},
        BadPlan{"bad_threshold", "BETA\n10\n", "maps = perhaps\n",
                "plan.txt:6: maps in [summary]: expected yes or no"},
        BadPlan{"bad_distribution", "BETA\n10\n", "[sample]\nBETA = triangular 1 2\n",
                "plan.txt:7: BETA in [sample]: unknown distribution 'triangular'"},
        BadPlan{"bad_bounds", "BETA\n10\n", "[sample]\nBETA = uniform 5 2\n",
                "plan.txt:7: BETA in [sample]: the lower bound must lie below"},
        BadPlan{"unsafe_slurm_option", "BETA\n10\n", "[slurm]\noption = --partition=a;rm\n",
                "plan.txt:7: option in [slurm]: expected one sbatch option"},
        // sbatch would take "-pshort" as -p short; only the long form is let through.
        BadPlan{"single_dash_slurm_option", "BETA\n10\n", "[slurm]\noption = -pshort\n",
                "plan.txt:7: option in [slurm]: expected one sbatch option written '--name' or "
                "'--name=value' without blanks, quotes or shell characters, found '-pshort'"},
        BadPlan{"zero_standard_deviation", "BETA\n10\n", "[sample]\nBETA = normal 10 0\n",
                "plan.txt:7: BETA in [sample]: the standard deviation must be above 0"},
        BadPlan{"zero_log_standard_deviation", "BETA\n10\n",
                "[sample]\nBETA = lognormal 2 0 1 20\n",
                "plan.txt:7: BETA in [sample]: the standard deviation must be above 0"}),
    [](const auto& test) { return std::string(test.param.name); });

// A member's data set is the base with the text of the changed values replaced, so a value that is
// only implied has no text to replace and its column must be refused.
TEST_F(EnsembleRig, AValueTheBaseDoesNotWriteOutIsRefused) {
  // The reaction record ends early with a slash: DEC1 keeps its value unwritten.
  put("base.dat", base_with("0.1 1.6 0. 0.01 0.", "0.1 1.6 0. /"));
  put("members.csv", "DEC1\n0.02\n");
  plan();
  EXPECT_EQ(run({"PLAN"}), 2);
  // The message is matched in two pieces, here and below, which leaves the words between them
  // free.
  EXPECT_NE(err_.str().find("members.csv:1: DEC1: the base data set"), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("gives no text for this value"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "runs"));
}

// Each plan adds a part that an earlier one lacked, so the test also fixes which missing part is
// named first.
TEST_F(EnsembleRig, PlanWithoutItsPartsIsRefused) {
  put("plan.txt", "members = members.csv\n[summary]\nthreshold = 1\n");
  EXPECT_EQ(run({"PLAN"}), 2);
  EXPECT_NE(err_.str().find("plan.txt: dataset: the plan names no base data set"),
            std::string::npos);
  // This plan lacks both the threshold and the members file; the threshold is the one reported.
  put("plan.txt", "dataset = base.dat\n");
  EXPECT_EQ(run({"PLAN"}), 2);
  EXPECT_NE(err_.str().find("threshold in [summary]: the plan gives no concentration threshold"),
            std::string::npos);
  put("plan.txt", "dataset = base.dat\n[summary]\nthreshold = 1\n");
  EXPECT_EQ(run({"PLAN"}), 2);
  EXPECT_NE(err_.str().find("plan.txt: members: the plan names no members file"),
            std::string::npos);
  // The plan on disk is still the one without a members file. Under --sample the complaint turns
  // to the missing distributions, since the members are to be drawn.
  EXPECT_EQ(run({"--sample", "4", "PLAN"}), 2);
  EXPECT_NE(err_.str().find("--sample needs distributions"), std::string::npos);
  put("plan.txt", "dataset = base.dat\n[summary]\nthreshold = 1\n[sample]\nBETA = uniform 1 2\n");
  EXPECT_EQ(run({"--sample", "4", "PLAN"}), 2);
  EXPECT_NE(err_.str().find("a draw needs a seed"), std::string::npos);
  // A drawn column the data set cannot take is named at its line in the plan.
  put("plan.txt",
      "dataset = base.dat\n[summary]\nthreshold = 1\n[sample]\nseed = 1\nGAMMA = uniform 1 2\n");
  EXPECT_EQ(run({"--sample", "4", "PLAN"}), 2);
  EXPECT_NE(err_.str().find("plan.txt:6: GAMMA in [sample]: unknown item"), std::string::npos)
      << err_.str();
  // None of these plans names an output, so the folder to look for is plan_runs and not the runs
  // of the other tests.
  EXPECT_FALSE(fs::exists(dir_ / "plan_runs"));
  EXPECT_EQ(run({"-j", "0", "PLAN"}), 2);
  EXPECT_EQ(run({"--bogus", "PLAN"}), 2);
  // A plan that cannot be opened gives status 1, apart from the 2 of a faulty plan or option.
  EXPECT_EQ(run({"nosuch.plan"}), 1);
  EXPECT_EQ(run({"--version"}), 0);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // --help check below needs a prefix too, so it relies on run() starting with an empty out_.
  EXPECT_EQ(out_.str().rfind("terramix-ensemble (TERRAMIX II) ", 0), 0u);
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(out_.str().rfind("Usage: terramix-ensemble", 0), 0u);
}

// The program itself follows the command-line rules every program follows:
// a refused line stops with status 2 before anything is read or written.
TEST_F(EnsembleRig, TheProgramsCommandLine) {
  // One command line and what it must give. The argument PLAN stands for plan.txt, and a row that
  // leaves out the last two fields wants the exact error stream and no ensemble run.
  struct Line {
    std::vector<std::string> args;
    int status;
    std::string err;  // the whole error stream, or words in it when `whole` is false
    bool whole = true;
    bool runs = false;  // the ensemble runs into runs/
  };
  // The help row must stay last: every command overwrites out.txt, and the check after the loop
  // reads what the last one left there.
  const Line lines[] = {
      {{"--jobs=2", "--block=4", "PLAN"}, 0, "", true, true},
      {{"-j2", "--resume", "--", "PLAN"}, 0, "", true, true},
      {{"--", "-odd.plan"},
       1,
       "terramix-ensemble: ./-odd.plan: cannot open the plan for reading\n"},
      {{"--x", "PLAN"}, 2, "terramix-ensemble: unknown option '--x'; see --help\n"},
      {{"--x=v", "PLAN"}, 2, "terramix-ensemble: unknown option '--x'; see --help\n"},
      {{"--sampl", "3", "PLAN"}, 2, "terramix-ensemble: unknown option '--sampl'; see --help\n"},
      {{"-", "PLAN"},
       2,
       "terramix-ensemble: one plan at a time, not '-' and 'plan.txt'; see --help\n"},
      {{"PLAN", "other.plan"}, 2, "one plan at a time", false},
      {{"--resume=yes", "PLAN"},
       2,
       "terramix-ensemble: option '--resume' takes no value; see --help\n"},
      {{"PLAN", "-j"}, 2, "terramix-ensemble: option '-j' needs a value; see --help\n"},
      {{"--sample=0", "PLAN"}, 2, "--sample takes a whole number from 1 to", false},
      {{"--check", "--sample=x", "PLAN"}, 2, "--sample takes a whole number of 1 or more\n", false},
      {{"--check", "PLAN", "other.plan"}, 2, "one plan at a time", false},
      {{"--check", "--", "PLAN"}, 0, ""},
      {{"PLAN", "-h"}, 0, ""},
  };
  put("members.csv", "BETA\n15\n20\n");
  plan();
  for (const Line& l : lines) {
    // The program starts inside the scratch folder, so its messages show bare names such as
    // plan.txt and can be compared whole. TERRAMIX_ENSEMBLE_EXE has to be a string literal, as it
    // is joined to its neighbours at compile time. The single quotes hold only while no path or
    // argument contains one.
    std::string cmd = "cd '" + dir_.string() + "' && '" TERRAMIX_ENSEMBLE_EXE "'";
    for (const std::string& a : l.args) cmd += " '" + (a == "PLAN" ? "plan.txt" : a) + "'";
    SCOPED_TRACE(cmd);
    // Without this the output of an accepted row would still be there when a refused row checks
    // that there is none, and the --resume row would find members to keep.
    fs::remove_all(dir_ / "runs");
    const int rc = std::system((cmd + " > out.txt 2> err.txt").c_str());
    // system() returns a wait status, not the exit code. A program ended by a signal becomes -1,
    // which matches no row.
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, l.status);
    const std::string err = slurp(dir_ / "err.txt");
    if (l.whole) {
      EXPECT_EQ(err, l.err);
    } else {
      EXPECT_NE(err.find(l.err), std::string::npos) << err;
    }
    EXPECT_EQ(fs::exists(dir_ / "runs" / "summary.csv"), l.runs);
    // The --check and help rows also run nothing but end with 0; for them only the missing summary
    // is checked, not the folder.
    if (!l.runs && l.status != 0) {
      EXPECT_FALSE(fs::exists(dir_ / "runs"));
    }
  }
  // Reads the output of the last row, PLAN with -h, which shows that help is printed even when a
  // plan is named.
  EXPECT_EQ(slurp(dir_ / "out.txt").rfind("Usage: terramix-ensemble", 0), 0u);
}

}  // namespace
}  // namespace tmx::ensemble::test
