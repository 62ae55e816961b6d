// Bad input: each broken run gives its message naming the file and line, a
// non-zero status, and leaves maps/ as it was; a run without oxygen simply
// has no oxygen maps.
#include <unistd.h>

#include <functional>

#include "maps/maps_rig.hpp"

namespace tmx::test {
namespace {

using Lines = std::vector<std::string>;

Lines lines_of(const fs::path& p) { return split(slurp(p), '\n'); }

void write_lines(const fs::path& p, const Lines& l) {
  std::ofstream f(p, std::ios::binary);
  for (const std::string& s : l) f << s << "\r\n";
}

void edit(const fs::path& p, const std::function<void(Lines&)>& change) {
  Lines l = lines_of(p);
  change(l);
  write_lines(p, l);
}

struct Case {
  const char* name;
  std::function<void(HandRun&)> before;        // changes to the run before it is written
  std::function<void(const fs::path&)> after;  // changes to the written files
  const char* args;
  int status;
  std::vector<std::string> message;  // fragments of the message, in order
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void none(HandRun&) {}
void nothing(const fs::path&) {}

// The last `n` bytes of a file cut off, as a full disk or an interrupted copy leaves it.
std::function<void(const fs::path&)> cut(const char* file, std::size_t n) {
  return [file, n](const fs::path& d) { fs::resize_file(d / file, fs::file_size(d / file) - n); };
}

std::function<void(const fs::path&)> folder_for(const char* file) {
  return [file](const fs::path& d) {
    fs::remove(d / file);
    fs::create_directory(d / file);
  };
}

const Case CASES[] = {
    {"MissingHeadFile",
     none,
     [](const fs::path& d) { fs::remove(d / "HEADS.TMX"); },
     "asym.dat asym.rep",
     1,
     {"HEADS.TMX: cannot open for reading"}},
    // 6 maps of 5 rows of 7 heads, 3 a line: the last line (90) holds HK(7,5).
    {"HeadFileCutShort",
     none,
     [](const fs::path& d) { edit(d / "HEADS.TMX", [](Lines& l) { l.pop_back(); }); },
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:90: HK(7,5) of head map 6: expected 1 value, found the end of the file"}},
    {"HeadFileWithAMapTooMany",
     none,
     [](const fs::path& d) {
       edit(d / "HEADS.TMX", [](Lines& l) { l.insert(l.end(), l.begin(), l.begin() + 15); });
     },
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:91: head map 7: the report asym.rep shows only 6 head maps"}},
    {"ContaminantFileOfAnotherGrid",
     none,
     [](const fs::path& d) {
       edit(d / "HDRIFT.TMX", [](Lines& l) { l[0].replace(l[0].find("-7"), 2, "-8"); });
     },
     "asym.dat asym.rep",
     2,
     {"HDRIFT.TMX:1: NX in the file header: is -8 but the data set asym.dat has -7"}},
    // A row of five values where the subgrid has four columns.
    {"ContaminantRowTooLong",
     none,
     [](const fs::path& d) { edit(d / "HDRIFT.TMX", [](Lines& l) { l[2] += " 1.0"; }); },
     "asym.dat asym.rep",
     2,
     {"HDRIFT.TMX:3: CONC(1..4,1) of contaminant map 1: expected 4 values, found 5"}},
    // Map 2's header (line 6) names step 2, its report page step 3.
    {"BlockHeaderOfAnotherStep",
     none,
     [](const fs::path& d) {
       edit(d / "HDRIFT.TMX", [](Lines& l) { l[5].replace(l[5].rfind("3"), 1, "2"); });
     },
     "asym.dat asym.rep",
     2,
     {"HDRIFT.TMX:6: the block header (KPER, N, IMOV) of contaminant map 2: N is 2 but its page "
      "asym.rep:",
      "shows step 3"}},
    // Oxygen 6.75 in cell (1,1) of map 1 starts in column 9 of line 2.
    {"LetterInOxygenFile",
     none,
     [](const fs::path& d) {
       edit(d / "ODRIFT.TMX", [](Lines& l) { l[1].replace(l[1].find("6.750000"), 8, "6.7x0000"); });
     },
     "asym.dat asym.rep",
     2,
     {"ODRIFT.TMX:2:9: CONCO(1,1) of oxygen map 1: expected a number, found '6.7x0000'"}},
    {"ReportWithoutObservationTables",
     [](HandRun& r) { r.tables = false; },
     nothing,
     "asym.dat asym.rep",
     2,
     {"asym.rep:",
      ": the observation-well table: the data set asym.dat names 2 observation wells but the "
      "report has no page"}},
    {"ReportWithAWellElsewhere",
     none,
     [](const fs::path& d) {
       edit(d / "asym.rep", [](Lines& l) {
         for (std::string& s : l)
           if (s == std::string(24, ' ') + "  2" + std::string(9, ' ') + " 2" + "   " + " 3") {
             s[s.size() - 1] = '4';
             break;
           }
       });
     },
     "asym.dat asym.rep",
     2,
     {"well 2 is at X = 2, Y = 4 but the data set asym.dat puts it at 2, 3"}},
    {"MissingDataSet",
     none,
     nothing,
     "nosuch.dat asym.rep",
     1,
     {"nosuch.dat: cannot open the data set for reading"}},
    {"DataSetCutShort",
     none,
     [](const fs::path& d) { edit(d / "asym.dat", [](Lines& l) { l.resize(9); }); },
     "asym.dat asym.rep",
     2,
     {"asym.dat:", "end of file"}},
    {"NoArguments", none, nothing, "", 2, {"usage: terramix-maps [OPTIONS] DATASET REPORT"}},
    // The head file's last line holds HK(7,5) of map 6, 9.706000000000000E+01,
    // then CR LF: one byte cut leaves the CR, three leave 9.706000000000000E+0,
    // which still reads as a number, 9.706.
    {"HeadFileLastLineEndCut",
     none,
     cut("HEADS.TMX", 1),
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:90: the last record: the file ends inside a line, without its line end: it was "
      "cut short"}},
    {"HeadFileLastLineEndGone",
     none,
     cut("HEADS.TMX", 2),
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:90: the last record"}},
    {"HeadFileLastDigitCut",
     none,
     cut("HEADS.TMX", 3),
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:90: the last record"}},
    // 1 file header line and 4 blocks of a header and 3 rows.
    {"ContaminantFileLastDigitCut",
     none,
     cut("HDRIFT.TMX", 3),
     "asym.dat asym.rep",
     2,
     {"HDRIFT.TMX:17: the last record"}},
    {"OxygenFileLastDigitCut",
     none,
     cut("ODRIFT.TMX", 3),
     "asym.dat asym.rep",
     2,
     {"ODRIFT.TMX:16: the last record"}},
    {"DataSetIsAFolder",
     none,
     folder_for("asym.dat"),
     "asym.dat asym.rep",
     1,
     {"asym.dat: is a folder, not the data set"}},
    {"ReportIsAFolder",
     none,
     folder_for("asym.rep"),
     "asym.dat asym.rep",
     1,
     {"asym.rep: is a folder, not a file"}},
    {"HeadFileIsAFolder",
     none,
     folder_for("HEADS.TMX"),
     "asym.dat asym.rep",
     1,
     {"HEADS.TMX: is a folder, not a file"}},
    {"ContaminantFileIsAFolder",
     none,
     folder_for("HDRIFT.TMX"),
     "asym.dat asym.rep",
     1,
     {"HDRIFT.TMX: is a folder, not a file"}},
    {"OxygenFileIsAFolder",
     none,
     folder_for("ODRIFT.TMX"),
     "asym.dat asym.rep",
     1,
     {"ODRIFT.TMX: is a folder, not a file"}},
    // A report cut short ends before the closing tables of the last period,
    // contaminant then oxygen, four rows a well (the start and three steps):
    // cut inside its last line (4 and 44 bytes of a 104-byte row), by whole
    // rows, into the oxygen table (2 KB) and before it (2.7 KB).
    {"ReportCutInItsLastLine",
     none,
     cut("asym.rep", 4),
     "asym.dat asym.rep",
     2,
     {"asym.rep:",
      ": the end of the report: the file ends inside a line, without its line end: the report was "
      "cut short"}},
    {"ReportCutInItsLastRow",
     none,
     cut("asym.rep", 44),
     "asym.dat asym.rep",
     2,
     {": the end of the report: the file ends inside a line"}},
    {"ReportWithoutItsLastRows",
     none,
     [](const fs::path& d) { edit(d / "asym.rep", [](Lines& l) { l.resize(l.size() - 2); }); },
     "asym.dat asym.rep",
     2,
     {"asym.rep:",
      ": the oxygen observation-well table of period 2: well 2 lists 2 rows where the run lists 4",
      "the report was cut short"}},
    {"ReportCutBy2K",
     none,
     cut("asym.rep", 2048),
     "asym.dat asym.rep",
     2,
     {"asym.rep:", ": the end of the report: ", "cut short"}},
    {"ReportCutBeforeTheOxygenTable",
     none,
     [](const fs::path& d) {
       edit(d / "asym.rep", [](Lines& l) {
         std::size_t k = l.size();
         while (k > 0 && l[k - 1].rfind("1", 0) != 0) --k;
         l.resize(k - 1);
       });
     },
     "asym.dat asym.rep",
     2,
     {"asym.rep:",
      ": the end of the report: expected the closing tables of period 2 after the last map page: "
      "the "
      "report was cut short"}},
    {"ReportCutBy2700",
     none,
     cut("asym.rep", 2765),
     "asym.dat asym.rep",
     2,
     {"asym.rep:", "cut short"}},
    // Contaminant 13.875 in cell (1,1) of map 1 prints as 14 on its page; a
    // file of another run holds 20 there.
    {"ContaminantFileOfAnotherRun",
     none,
     [](const fs::path& d) {
       edit(d / "HDRIFT.TMX", [](Lines& l) {
         std::vector<std::string> w = words(l[2]);
         l[2] = "  2.000000E+01";
         for (std::size_t k = 1; k < w.size(); ++k) l[2] += "  " + w[k];
       });
     },
     "asym.dat asym.rep",
     2,
     {"HDRIFT.TMX:3: CONC(1,1) of contaminant map 1: is 20 but the page asym.rep:",
      " prints 14 for this cell: the file belongs to another run"}},
    // Line 4 of the head file holds HK(1..3,2) of map 1; (2,2) is active. The
    // contour steps used to be counted for ever up to this head, until memory
    // ran out.
    {"HeadTooLargeForAScale",
     none,
     [](const fs::path& d) {
       edit(d / "HEADS.TMX", [](Lines& l) {
         std::vector<std::string> w = words(l[3]);
         l[3] = "  " + w[0] + "  1.7976931348623157E+308  " + w[2];
       });
     },
     "asym.dat asym.rep",
     2,
     {"HEADS.TMX:4: HK(2,2) of head map 1: is 1.7976931348623157e+308: a head this large cannot be "
      "drawn on a "
      "colour scale"}},
    // The water table is the constant map of line 18, the drawdown's reference. The reader
    // refuses the largest double itself (the head file could not read it back); 1E+308 it
    // takes, and that is still too large to tick.
    {"WaterTableTooLargeForAScale",
     none,
     [](const fs::path& d) { edit(d / "asym.dat", [](Lines& l) { l[17] = "0 1E+308"; }); },
     "asym.dat asym.rep",
     2,
     {"asym.dat:18: WT(2,2) in the water-table map: is 1e+308: an initial head this large"}},
};

class Refusal : public RunFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(Refusal, NamesFileAndLineAndLeavesMapsAsItWas) {
  const Case& c = GetParam();
  HandRun run;
  c.before(run);
  run.write(dir_);
  c.after(dir_);
  fs::create_directory(dir_ / "maps");
  put("maps/keep.txt", "earlier maps");

  const std::string args = c.args;
  const std::string cmd =
      std::string("timeout 120 '") + TERRAMIX_MAPS_EXE + "' " + args + " > maps.out 2> maps.err";
  EXPECT_EQ(shell(cmd), c.status);
  const std::string err = read("maps.err");
  std::size_t at = 0;
  for (const std::string& m : c.message) {
    const std::size_t p = err.find(m, at);
    EXPECT_NE(p, std::string::npos) << "expected '" << m << "' in:\n" << err;
    at = p == std::string::npos ? at : p + m.size();
  }
  // The earlier maps/ is untouched and no scratch folder is left behind.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_ / "maps"))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(read("maps/keep.txt"), "earlier maps");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind(".maps-", 0), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Maps, Refusal, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.name);
                         });

// A maps/ whose owner made it, or a folder in it, read-only is not replaced:
// its maps cannot be removed, so the run is refused before anything is
// written, and nothing is left beside it. Root may write anywhere, so the
// tool then runs as the unprivileged user.
class ReadOnlyMaps : public RunFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(ReadOnlyMaps, IsRefusedAndLeftAsItWasWithNothingBeside) {
  HandRun run;
  run.write(dir_);
  const fs::path locked = dir_ / GetParam();
  fs::create_directories(dir_ / "maps" / "old");
  put("maps/keep.txt", "earlier maps");
  put("maps/old/keep.txt", "earlier maps");
  for (const char* d : {"", "maps", "maps/old"}) fs::permissions(dir_ / d, fs::perms::all);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::string as =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const int rc = shell(as + "'" + TERRAMIX_MAPS_EXE + "' asym.dat asym.rep > maps.out 2> maps.err");
  fs::permissions(locked, fs::perms::owner_all, std::filesystem::perm_options::add);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(read("maps.err").find(std::string(GetParam()) + ": the folder is read-only"),
            std::string::npos)
      << read("maps.err");
  EXPECT_EQ(read("maps/keep.txt"), "earlier maps");
  EXPECT_EQ(read("maps/old/keep.txt"), "earlier maps");
  int entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "maps"))
    entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 3);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind(".maps-", 0), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Maps, ReadOnlyMaps, ::testing::Values("maps", "maps/old"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "maps" ? std::string("MapsItself")
                                                                 : std::string("AFolderInMaps");
                         });

// The result files of another run of the same grid and steps (the time
// steps halved) were taken without a word: the maps then showed that run's
// plume at this run's times.
class AnotherRun : public RunFolder {};

TEST_F(AnotherRun, ItsConcentrationMapsAreRefusedAtTheFirstCellThatDisagrees) {
  const fs::path example = fs::path(TERRAMIX_EXAMPLES) / "plume_transient.dat";
  ASSERT_EQ(simulate(example, "plume.rep"), 0) << read("console.txt");
  ASSERT_EQ(maps("plume_transient.dat", "plume.rep"), 0) << read("maps.err");
  // The same run with its first steps (TINIT, in both periods) halved: as
  // many steps and maps, the plume elsewhere at each.
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  std::string text = slurp(example);
  for (std::size_t at; (at = text.find(" 864000.")) != std::string::npos;)
    text.replace(at, 8, " 432000.");
  std::ofstream(other / "plume_transient.dat", std::ios::binary) << text;
  std::ofstream(other / "typed.txt") << "plume_transient.dat\nplume.rep\ny\n";
  ASSERT_EQ(shell("cd other && '" + std::string(TERRAMIX_EXE) + "' < typed.txt > console.txt 2>&1"),
            0);
  for (const char* f : {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"})
    fs::copy_file(other / f, dir_ / f, fs::copy_options::overwrite_existing);
  put("maps/keep.txt", "these maps");
  EXPECT_EQ(maps("plume_transient.dat", "plume.rep"), 2);
  const std::string err = read("maps.err");
  EXPECT_NE(err.find("terramix-maps: HDRIFT.TMX:"), std::string::npos) << err;
  EXPECT_NE(err.find(" of contaminant map "), std::string::npos) << err;
  EXPECT_NE(err.find(" but the page plume.rep:"), std::string::npos) << err;
  EXPECT_NE(err.find(" for this cell: the file belongs to another run"), std::string::npos) << err;
  EXPECT_EQ(read("maps/keep.txt"), "these maps");
}

// A run stopped at the iteration limit ends with its final head report, not
// with closing tables: that report is whole, and cut by its last line it is not.
TEST_F(AnotherRun, IterationLimitStopIsWholeUntilItsFinalHeadReportIsCut) {
  ASSERT_EQ(simulate(fs::path(TERRAMIX_TEST_DATA) / "driver" / "itmax.dat", "itmax.rep"), 3)
      << read("console.txt");
  ASSERT_EQ(maps("itmax.dat", "itmax.rep"), 0) << read("maps.err");
  std::string rep = read("itmax.rep");
  rep.resize(rep.rfind('\n', rep.size() - 2) + 1);
  put("itmax.rep", rep);
  EXPECT_EQ(maps("itmax.dat", "itmax.rep"), 2);
  EXPECT_NE(read("maps.err").find("the run stopped at the iteration limit (line "),
            std::string::npos)
      << read("maps.err");
  EXPECT_NE(read("maps.err").find("'NET WITHDRAWAL   (TPUM)': the report was cut short"),
            std::string::npos);
}

class Oxygen : public RunFolder {};

TEST_F(Oxygen, RunWithoutOxygenHasNoOxygenMapsAndReplacesEarlierMaps) {
  HandRun run;
  run.oxygen = false;
  run.write(dir_);
  fs::create_directory(dir_ / "maps");
  put("maps/stale.svg", "from an earlier run");
  ASSERT_EQ(maps("asym.dat", "asym.rep"), 0) << read("maps.err");
  EXPECT_EQ(slurp(dir_ / "ODRIFT.TMX"), "");
  for (const auto& e : fs::directory_iterator(dir_ / "maps"))
    EXPECT_EQ(e.path().filename().string().find("oxygen"), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(dir_ / "maps/stale.svg"));
  EXPECT_TRUE(fs::exists(dir_ / "maps/contaminant_004.svg"));
  const std::string html = read("maps/index.html");
  EXPECT_EQ(html.find("Oxygen"), std::string::npos);
  EXPECT_EQ(read("maps/wells.csv").find("oxygen"), std::string::npos);
  EXPECT_NE(read("maps.out").find("0 oxygen maps"), std::string::npos);
}

}  // namespace
}  // namespace tmx::test
