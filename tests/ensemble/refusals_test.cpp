// Plans that cannot run are refused at once, with the cause named and
// nothing written; counts are bounded; the maps tool tests a field's range.
#include "ensemble/ensemble_maps.hpp"
#include "ensemble_rig.hpp"
#include "maps/draw.hpp"

namespace tmx::ensemble::test {
namespace {

// Checks the limits of what the ensemble and its maps tool accept, and two inputs near those
// limits that must work. The tests build their plans from this shared text, run them through the
// rig and inspect the message or the files left behind. One table covers impossible distributions,
// oversized counts and folders given as files; others cover quoting, a byte-order mark and the
// size of a job array. The last test completes a run first and then damages its map files one at a
// time for the maps tool to refuse.
constexpr const char* HEAD =
    "dataset = base.dat\nmembers = members.csv\noutput = runs\n[summary]\nthreshold = 1\n";

TEST_F(EnsembleRig, PlansThatCannotRunAreRefusedBeforeAnythingIsWritten) {
  put("members.csv", "BETA\n10\n");
  // A real folder, so that the last three cases can name it where a file is expected.
  fs::create_directories(dir_ / "folder");
  // An empty plan means that plan.txt is left as the case before wrote it; the case that uses this
  // passes the folder itself as the plan.
  struct Case {
    const char* what;
    std::string plan;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string s = std::string(HEAD) + "[sample]\nseed = 7\n";
  // The numbers sit just past a limit or far beyond it. A log-normal centred on e^1000 exceeds the
  // largest double, about 1.8e308, and so does the width 2e308 of the range from -1e308 to 1e308.
  // Bounds 100 standard deviations out have a probability of 1 at both ends in double precision.
  // At six digits 10.000001 is written as 10. Faulty values end with status 2, a folder in place
  // of a file with status 1.
  const std::vector<Case> cases = {
      {"a log-normal beyond the range of a number",
       s + "BETA = lognormal 1000 1\n",
       {"--sample", "5", "PLAN"},
       2,
       "plan.txt:8: BETA in [sample]: its draws would not all be finite numbers"},
      {"a uniform wider than a double",
       s + "BETA = uniform -1e308 1e308\n",
       {"--sample", "5", "PLAN"},
       2,
       "plan.txt:8: BETA in [sample]: its draws would not all be finite"},
      {"bounds out in the tail",
       s + "BETA = normal 0 1 100 101\n",
       {"--sample", "5", "PLAN"},
       2,
       "plan.txt:8: BETA in [sample]: the bounds leave no room"},
      {"bounds below six digits",
       s + "BETA = uniform 10 10.000001\n",
       {"--sample", "5", "PLAN"},
       2,
       "plan.txt:8: BETA in [sample]: every draw would be written 10"},
      // BETA is a REAL: draws near 1E39 are finite doubles the data set's reader refuses.
      {"draws the reader refuses",
       s + "BETA = uniform 1e38 1e39\n",
       {"--sample", "5", "PLAN"},
       2,
       "plan.txt:8: BETA in [sample]: a draw gives "},
      {"a block past every count",
       HEAD,
       {"--slurm", "--block", "18446744073709551615", "PLAN"},
       2,
       "--block takes a whole number from 1 to 1000000"},
      {"a draw too large for memory",
       s + "BETA = uniform 5 20\n",
       {"--sample", "100000000000", "PLAN"},
       2,
       "--sample takes a whole number from 1 to 1000000"},
      {"a folder as the plan",
       "",
       {(dir_ / "folder").string()},
       1,
       "folder: is a folder, not a plan"},
      {"a folder as the members file",
       "dataset = base.dat\nmembers = folder\noutput = runs\n[summary]\nthreshold = 1\n",
       {"PLAN"},
       1,
       "folder: is a folder, not a members file"},
      {"a folder as the base data set",
       "dataset = folder\nmembers = members.csv\noutput = runs\n[summary]\nthreshold = 1\n",
       {"PLAN"},
       1,
       "folder: is a folder, not the base data set"},
  };
  for (const Case& c : cases) {
    if (!c.plan.empty()) put("plan.txt", c.plan);
    EXPECT_EQ(run(c.args), c.status) << c.what << ": " << err_.str();
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << ": " << err_.str();
    EXPECT_EQ(err_.str().find("internal error"), std::string::npos) << c.what;
    // The cases share one scratch folder, so a runs folder left by one case would also fail those
    // after it.
    EXPECT_FALSE(fs::exists(dir_ / "runs")) << c.what;
  }
  // Needed because the last case left a plan whose base data set is the folder.
  put("plan.txt", HEAD);
  // Without quotes the comma splits the name, so the header reads as BETA, WELL(10 and 6). The
  // message must still show the whole name and its quoted form.
  put("members.csv", "BETA,WELL(10,6)\n10,1\n");
  EXPECT_EQ(run({"PLAN"}), 2);
  EXPECT_NE(
      err_.str().find(
          "members.csv:1: WELL(10,6): quote a column name that holds a comma: \"WELL(10,6)\""),
      std::string::npos)
      << err_.str();
}

// What was misread before now reads: a plan saved with a byte-order mark, and
// a file name holding '#' written in quotes.
TEST_F(EnsembleRig, AByteOrderMarkAndAQuotedHashRead) {
  fs::copy_file(dir_ / "base.dat", dir_ / "base#1.dat");
  put("members.csv", "BETA\n10\n");
  // The byte-order mark is a literal of its own because a hex escape takes every hex digit that
  // follows: joined to "dataset", \xBF would swallow the d and the a.
  put("plan.txt",
      "\xEF\xBB\xBF"
      "dataset = \"base#1.dat\"   # the '#' in quotes is the name's\nmembers = members.csv\n"
      "output = runs\n[summary]\nthreshold = 1\n");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  // The base writes 10. and the member 10, so equality shows that the members file's text goes in
  // as written and the rest of the data set is untouched.
  EXPECT_EQ(slurp(member(1, "member.dat")), base_with("0.3 10. 0.0005", "0.3 10 0.0005"));
}

// A job array stays within max_tasks of [slurm]: the members are blocked to fit.
TEST_F(EnsembleRig, AJobArrayIsBlockedToFitItsLargestSize) {
  put("members.csv", "BETA\n10\n11\n12\n13\n14\n");
  put("plan.txt", std::string(HEAD) + "[slurm]\nmax_tasks = 2\n");
  // Blocks of 1 would need five tasks. With at most 2, the block grows to 5 / 2 rounded up, which
  // is 3: task 0 takes members 1 to 3 and task 1 takes members 4 and 5.
  ASSERT_EQ(run({"--slurm", "--block", "1", "PLAN"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("5 members in 2 array tasks of 3 members (at most 2 tasks"),
            std::string::npos)
      << out_.str();
  const std::string array = slurp(dir_ / "runs/slurm/members.sbatch");
  EXPECT_NE(array.find("#SBATCH --array=0-1\n"), std::string::npos) << array;
  EXPECT_NE(array.find("--block 3 "), std::string::npos) << array;
  // A task past the array runs nothing; a huge index does not wrap round to a member.
  EXPECT_EQ(run({"--task", "1000000", "--block", "3", "PLAN"}), 0) << err_.str();
  EXPECT_FALSE(fs::exists(dir_ / "runs/member_001"));
  put("plan.txt", std::string(HEAD) + "[slurm]\nmax_tasks = 0\n");
  EXPECT_EQ(run({"--slurm", "PLAN"}), 2);
  EXPECT_NE(err_.str().find("max_tasks in [slurm]: expected a whole number from 1"),
            std::string::npos);
}

// Fields far out of an integer's range are refused by the maps tool, not
// converted (which the sanitizer build aborts on).
TEST_F(EnsembleRig, TheMapsToolRefusesFieldsBeyondAnIntegersRange) {
  put("members.csv", "BETA\n10\n12\n");
  put("plan.txt", HEAD);
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string base = (dir_ / "base.dat").string(), runs = (dir_ / "runs").string();
  // The intact contents are kept so that each file can be put back after its turn; only one is
  // damaged at a time.
  const std::string good = slurp(dir_ / "runs/maps/wells_band.csv");
  const std::string share = slurp(dir_ / "runs/maps/exceedance.csv.gz");
  // nan compares false with every bound, so a test for "too small or too large" alone would let it
  // pass; 2.5 is not a whole number.
  for (const char* bad : {"1e300", "nan", "inf", "-1e300", "2.5"}) {
    put("runs/maps/wells_band.csv",
        std::string("well,column,row,time_years,p10_mg_l,p50_mg_l,p90_mg_l\n") + bad +
            ",6,5,0,0,0,0\n");
    std::ostringstream out, err;
    EXPECT_EQ(maps::run_ensemble_maps({base, runs}, out, err), 2) << bad;
    EXPECT_NE(
        err.str().find("wells_band.csv:2: well: expected a whole number from 1 to 2, found '" +
                       std::string(bad)),
        std::string::npos)
        << err.str();
    // Restored before the second file is damaged, so that the next status 2 cannot come from this
    // one.
    put("runs/maps/wells_band.csv", good);
    put("runs/maps/exceedance.csv.gz",
        maps::gzip("time_s,time_days,row,2,3,4,5,6,7,8,9,10,11\n1,1," + std::string(bad) +
                   ",,,,,,,,,,\n"));
    EXPECT_EQ(maps::run_ensemble_maps({base, runs}, out, err), 2) << bad;
    EXPECT_NE(err.str().find("exceedance.csv.gz:2: row: expected a whole number"),
              std::string::npos)
        << err.str();
    put("runs/maps/exceedance.csv.gz", share);
  }
}

}  // namespace
}  // namespace tmx::ensemble::test
