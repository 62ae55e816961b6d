// Bad plans and observations: each gives status 2 (a file error 1) with its
// message naming the file, the line and the item, and writes nothing: no
// output folder, no scratch folder left behind.
#include <sys/wait.h>

#include "calibrate/calibrate_rig.hpp"

namespace tmx::calibrate::test {
namespace {

const char* const GOOD_PARAMETERS = "TMRX* = 1.0 0.2 5 log\nCSRC(1) = 40 1 200\n";

// Eight head rows against the two good parameters, so the count of observations cannot be what
// refuses a case that uses them. Days 60 and 365 both lie within the reported head maps, 10 to
// 365.25 days.
std::string good_observations() {
  std::string csv = "well,time_days,kind,value\n";
  for (int w = 1; w <= 4; ++w)
    csv += std::to_string(w) + ",60,head,100\n" + std::to_string(w) + ",365,head,99\n";
  return csv;
}

// When plan is set, parameters and solver are ignored. When it is null, parameters must not be,
// since it is turned into a std::string; a null solver leaves the [solver] section out.
struct Case {
  const char* name;
  const char* plan;  // the whole plan; null: the good one with `parameters`
  const char* parameters;
  const char* solver;
  const char* observed;  // null: the good observations
  int status;
  const char*
      message;  // the message after "terramix-calibrate: " with PLAN and OBS for the two files
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name where it
// would otherwise dump the bytes of the struct, which are mostly pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case CASES[] = {
    {"UnknownSection", "dataset = twin.dat\nobserved = observed.csv\n[sample]\n", nullptr, nullptr,
     nullptr, 2,
     "PLAN:3: section [sample]: unknown section; the plan knows [parameters] and [solver]"},
    {"NoDataset", "observed = observed.csv\n[parameters]\nBETA = 10 1 100\n", nullptr, nullptr,
     nullptr, 2, "PLAN: dataset: the plan names no data set ('dataset = FILE')"},
    {"NoObservations", "dataset = twin.dat\n[parameters]\nBETA = 10 1 100\n", nullptr, nullptr,
     nullptr, 2, "PLAN: observed: the plan names no observations ('observed = FILE.csv')"},
    {"NoParameters", "dataset = twin.dat\nobserved = observed.csv\n", nullptr, nullptr, nullptr, 2,
     "PLAN: [parameters]: the plan names no parameter to estimate ('BETA = 10 1 100 log')"},
    {"UnknownTopName", "dataset = twin.dat\nmembers = m.csv\n", nullptr, nullptr, nullptr, 2,
     "PLAN:2: members: unknown name; the plan's first part knows dataset, observed and output"},
    {"TwoNumbers", nullptr, "BETA = 10 1\n", nullptr, nullptr, 2,
     "PLAN:6: BETA in [parameters]: expected the start value, the lower and the upper bound, then "
     "optionally 'log'"},
    {"NotLog", nullptr, "BETA = 10 1 100 ln\n", nullptr, nullptr, 2,
     "PLAN:6: BETA in [parameters]: expected 'log' after the bounds, found 'ln'"},
    {"NotANumber", nullptr, "BETA = 10 one 100\n", nullptr, nullptr, 2,
     "PLAN:6: BETA in [parameters]: expected a number, found 'one'"},
    {"BoundsReversed", nullptr, "BETA = 10 100 1\n", nullptr, nullptr, 2,
     "PLAN:6: BETA in [parameters]: the lower bound must lie below the upper bound"},
    {"StartOutside", nullptr, "TMRX* = 1.0 0.2 5 log\nBETA = 200 1 100\n", nullptr, nullptr, 2,
     "PLAN:7: BETA in [parameters]: the start value must lie within the bounds"},
    {"LogOfZero", nullptr, "DLTRAT = 0.3 0 1 log\n", nullptr, nullptr, 2,
     "PLAN:6: DLTRAT in [parameters]: a log parameter is positive: the lower bound must be above "
     "0"},
    {"GivenTwice", nullptr, "BETA = 10 1 100\nBETA = 12 1 100\n", nullptr, nullptr, 2,
     "PLAN:7: BETA in [parameters]: given twice"},
    {"UnknownItem", nullptr, "TMRX* = 1.0 0.2 5 log\nPORO = 0.3 0.1 0.5\n", nullptr, nullptr, 2,
     "PLAN:7: PORO in [parameters]: unknown item"},
    {"MapWithoutFactor", nullptr, "TMRX = 1.0 0.2 5\n", nullptr, nullptr, 2,
     "PLAN:6: TMRX in [parameters]: a map takes a factor: name the column TMRX*"},
    {"NoSuchNodeCode", nullptr, "CSRC(7) = 40 1 200\n", nullptr, nullptr, 2,
     "PLAN:6: CSRC(7) in [parameters]: no node-code record of the base data set"},
    {"NotAnItemName", nullptr, "BETA(1 = 10 1 100\n", nullptr, nullptr, 2,
     "PLAN:6: BETA(1 in [parameters]: not an item name; expected NAME, NAME(K) or NAME(IX,IY), "
     "perhaps followed by '*'"},
    {"ControlItemAfterOthers", nullptr, "TMRX* = 1.0 0.2 5 log\nCSRC(1) = 40 1 200\nNTIM = 2 1 5\n",
     nullptr, nullptr, 2,
     "PLAN:8: NTIM in [parameters]: an item of the control record shapes the records that follow "
     "and cannot be varied"},
    {"NoSuchWellCell", nullptr, "WELL(1,1) = 10 1 100\n", nullptr, nullptr, 2,
     "PLAN:6: WELL(1,1) in [parameters]: no pumping-well record of the base data set DIR/twin.dat "
     "names the cell (1,1)"},
    // The message escapes the control character and still names the plan's line.
    {"ControlCharacterInName", nullptr, "BETA\x01 = 10 1 100\n", nullptr, nullptr, 2,
     "PLAN:6: BETA\\x01 in [parameters]: not an item name; expected NAME, NAME(K) or NAME(IX,IY), "
     "perhaps followed by '*'"},
    {"TheSameValueTwice", nullptr, "CSRC(1) = 40 1 200\nCSRC(1)* = 1 0.5 2\n", nullptr, nullptr, 2,
     "PLAN:7: CSRC(1)* in [parameters]: changes the same value as CSRC(1) (line 6)"},
    {"UnknownSolverName", nullptr, GOOD_PARAMETERS, "tolerance = 0.01\n", nullptr, 2,
     "PLAN:10: tolerance: unknown name in [solver]; it knows max_iterations, objective_tolerance, "
     "parameter_tolerance and derivative_step"},
    {"NoIterations", nullptr, GOOD_PARAMETERS, "max_iterations = 0\n", nullptr, 2,
     "PLAN:10: max_iterations in [solver]: expected a whole number of 1 or more, found '0'"},
    {"ToleranceOfOne", nullptr, GOOD_PARAMETERS, "objective_tolerance = 1\n", nullptr, 2,
     "PLAN:10: objective_tolerance in [solver]: expected a number above 0 and below 1, found '1'"},
    {"ObservedHeader", nullptr, GOOD_PARAMETERS, nullptr, "well,days,kind,value\n1,60,head,100\n",
     2,
     "OBS:1:6: the header: expected the columns well (or x and y), time_days, kind, value and an "
     "optional weight, "
     "found 'days'"},
    {"ObservedKind", nullptr, GOOD_PARAMETERS, nullptr,
     "well,time_days,kind,value\n1,60,head,100\n2,60,level,1\n", 2,
     "OBS:3:6: kind: expected head, drawdown, contaminant or oxygen, found 'level'"},
    {"TooFewObservations", nullptr, GOOD_PARAMETERS, nullptr,
     "well,time_days,kind,value\n1,60,head,100\n1,90,head,100\n", 2,
     "OBS: 2 observations cannot fix 2 parameters: give more observations than parameters"},
    {"UnknownWell", nullptr, GOOD_PARAMETERS, nullptr,
     "well,time_days,kind,value\n1,60,head,100\n2,60,head,100\n5,60,head,100\n", 2,
     "OBS:4: well: the data set DIR/twin.dat has 4 observation wells, not 5"},
    {"OutsideTheGrid", nullptr, GOOD_PARAMETERS, nullptr,
     "x,y,time_days,kind,value\n300,300,60,head,100\n300,300,90,head,100\n2500,300,90,head,100\n",
     2, "OBS:4: x, y: (2500 ft, 300 ft) lies outside the grid, 0 to 2400 ft by 0 to 2000 ft"},
    {"OutsideTheSubgrid", nullptr, GOOD_PARAMETERS, nullptr,
     "x,y,time_days,kind,value\n300,300,60,head,100\n300,300,90,head,100\n100,300,90,contaminant,"
     "1\n",
     2,
     "OBS:4: x, y: (100 ft, 300 ft) lies outside the transport subgrid (columns 2 to 11, rows 2 to "
     "9), which the "
     "contaminant maps cover"},
    {"AfterTheLastMap", nullptr, GOOD_PARAMETERS, nullptr,
     "well,time_days,kind,value\n1,60,head,100\n2,60,head,100\n3,400,head,100\n", 2,
     "OBS:4: time_days: 400 days lies outside the reported head maps, 10 to 365.25 days"},
};

// CalibrateRig already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Refusal : public CalibrateRig, public ::testing::WithParamInterface<Case> {};

// Runs once per entry of CASES, in a folder of its own, because the rig builds the folder's name
// from the test's name and that includes the case's name.
TEST_P(Refusal, NamesFileLineAndItemAndWritesNothing) {
  const Case& c = GetParam();
  if (c.plan)
    put("plan.txt", c.plan);
  else
    plan(c.parameters, c.solver ? c.solver : "");
  // Written for whole plans too, so a case that expects a complaint about its plan does not meet a
  // missing observations file instead.
  put("observed.csv", c.observed ? c.observed : good_observations());
  EXPECT_EQ(calibrate(), c.status) << out_.str() << err_.str();
  std::string want = std::string("terramix-calibrate: ") + c.message;
  // The first element spells out the pair type because the element type of the braced list is
  // deduced from it alone; the other two are then converted to it.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"DIR", dir_.string()},
                                   {"PLAN", (dir_ / "plan.txt").string()},
                                   {"OBS", (dir_ / "observed.csv").string()}}) {
    // The search restarts at the front after each replacement, so it ends only if no path contains
    // one of the keys. The scratch folder carries the case's name, so a case name must not contain
    // DIR, PLAN or OBS in capitals.
    for (std::size_t p; (p = want.find(key)) != std::string::npos;)
      want.replace(p, key.size(), value);
  }
  // Only the beginning is compared, so whatever follows the expected message, its line end
  // included, is left open. An output shorter than the message still fails, as substr then returns
  // all of it.
  const std::string got = err_.str();
  EXPECT_EQ(got.substr(0, want.size()), want) << got;
  EXPECT_FALSE(fs::exists(dir_ / "fit"));
  // The calibration runs inside the test process, so getpid() here gives the same number it would
  // get for a folder of this name.
  EXPECT_FALSE(
      fs::exists(fs::temp_directory_path() / ("terramix-calibrate-" + std::to_string(::getpid()))));
}

INSTANTIATE_TEST_SUITE_P(Plans, Refusal, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           // GoogleTest takes only letters, digits and underscores in this name
                           // and needs it to be unique within the suite.
                           return std::string(i.param.name);
                         });

class Command : public CalibrateRig {};

// The steps share one folder and depend on their order: each missing file is put back before the
// next is taken away, so every failure has a single cause. calibrate() empties out_ and err_
// first, so each check sees the latest run alone.
TEST_F(Command, FileErrorsAndTheCommandLine) {
  plan(GOOD_PARAMETERS);
  put("observed.csv", good_observations());
  const fs::path p = dir_ / "plan.txt";
  // A missing data set or observations file is a file error.
  fs::rename(dir_ / "twin.dat", dir_ / "away.dat");
  EXPECT_EQ(calibrate(), 1);
  EXPECT_NE(err_.str().find("twin.dat: cannot open the base data set for reading"),
            std::string::npos)
      << err_.str();
  fs::rename(dir_ / "away.dat", dir_ / "twin.dat");
  fs::rename(dir_ / "observed.csv", dir_ / "away.csv");
  EXPECT_EQ(calibrate(), 1);
  EXPECT_NE(err_.str().find("observed.csv: cannot open for reading"), std::string::npos)
      << err_.str();
  fs::rename(dir_ / "away.csv", dir_ / "observed.csv");
  // An earlier calibration is not replaced.
  fs::create_directories(dir_ / "fit");
  // put() creates no folders, so fit has to exist before this line. The text is a marker that is
  // read back below to show the file was left as it was.
  put("fit/parameters.csv", "kept\n");
  EXPECT_EQ(calibrate(), 1);
  EXPECT_NE(err_.str().find("fit: holds an earlier calibration (parameters.csv)"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(read("fit/parameters.csv"), "kept\n");

  // A start that does not run is the plan's fault, and nothing is written.
  fs::remove_all(dir_ / "fit");
  // Stands in for the simulation: it computes nothing and reports status 3. That 3 must turn up in
  // the message, while the calibration itself returns 2.
  const ensemble::Program stops = [](Console&, const std::vector<std::string>&, const fs::path&,
                                     int) { return 3; };
  EXPECT_EQ(calibrate({"PLAN"}, stops), 2);
  EXPECT_EQ(err_.str(), "terramix-calibrate: " + p.string() +
                            ": [parameters]: the run at the start values failed, status 3\n");
  EXPECT_FALSE(fs::exists(dir_ / "fit"));

  // The empty list is passed explicitly, because calibrate() without arguments would fall back on
  // the good plan.
  EXPECT_EQ(calibrate({}), 2);
  EXPECT_EQ(err_.str(), "terramix-calibrate: the plan is missing; see --help\n");
  EXPECT_EQ(calibrate({"-j", "0", "PLAN"}), 2);
  EXPECT_NE(err_.str().find("-j: expected a whole number of 1 or more, found '0'"),
            std::string::npos);
  EXPECT_EQ(calibrate({"PLAN", "PLAN"}), 2);
  EXPECT_EQ(calibrate({"--frobnicate", "PLAN"}), 2);
  EXPECT_EQ(calibrate({"--help"}), 0);
  EXPECT_NE(out_.str().find("Exit status: 0 converged"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this tests that the output begins
  // with the usage line.
  EXPECT_EQ(out_.str().rfind("Usage: terramix-calibrate [-j N] PLAN\n", 0), 0u);
}

// The program itself follows the command-line rules every program follows.
TEST_F(Command, TheProgramsCommandLine) {
  // Runs the built executable through the shell from inside the scratch folder, so relative plan
  // names and both output files belong there. The quotes keep paths with spaces whole, while args
  // stays unquoted so that the shell splits it. Each run overwrites out.txt and err.txt.
  const auto program = [&](const std::string& args) {
    const std::string cmd = "cd '" + dir_.string() + "' && '" + TERRAMIX_CALIBRATE_EXE + "' " +
                            args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit status, so it has to be decoded. A shell
    // that did not exit normally gives -1, which matches none of the expected values.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  // This test writes no plan.txt, so status 2 instead of the file error's 1 shows that the option
  // is refused before the plan is opened.
  EXPECT_EQ(program("-x plan.txt"), 2);
  EXPECT_EQ(read("err.txt"), "terramix-calibrate: unknown option '-x'; see --help\n");
  EXPECT_EQ(program(""), 2);
  EXPECT_EQ(read("err.txt"), "terramix-calibrate: the plan is missing; see --help\n");
  // Neither file exists here, so 2 again means that the arguments were refused before any file was
  // tried.
  EXPECT_EQ(program("a.plan b.plan"), 2);
  EXPECT_EQ(program("--jobs=0 a.plan"), 2);
  EXPECT_EQ(
      read("err.txt"),
      "terramix-calibrate: -j: expected a whole number of 1 or more, found '0'; see --help\n");
  // After "--" a name that begins with '-' is a plan.
  EXPECT_EQ(program("-j2 -- -odd.plan"), 1);
  // No such plan exists, so the file error proves the name was taken as a plan and not as an
  // option. The message shows it with ./ in front.
  EXPECT_EQ(read("err.txt"), "terramix-calibrate: ./-odd.plan: cannot open the plan for reading\n");
  EXPECT_EQ(program("-h"), 0);
  EXPECT_EQ(read("out.txt").rfind("Usage: terramix-calibrate", 0), 0u);
  EXPECT_EQ(program("--version"), 0);
  // Only the fixed beginning is compared, so the test does not depend on the version text after
  // it.
  EXPECT_EQ(read("out.txt").rfind("terramix-calibrate (TERRAMIX II) ", 0), 0u);
}

}  // namespace
}  // namespace tmx::calibrate::test
