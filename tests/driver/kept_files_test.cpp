// What a run that fails, or a name that leads to a file already in use, leaves
// of the user's files: every case compares the bytes of the folder before and
// after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_rig.hpp"

namespace fs = std::filesystem;

namespace {

// Plays whole console dialogues in a scratch folder and checks which files survive when a typed
// name collides with one of the run's own files, an output cannot be opened, or the data set turns
// out to be bad. Most tests plant recognisable earlier files, run the program, and compare a
// snapshot of the folder, or the single files, with what stood there before. Tests that expect a
// successful run after a detour first call clean_run, whose report and results serve as the
// reference. These names are the result files the loops below plant, remove and compare.
const char* const RESULTS[] = {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"};

// The reference members are empty until clean_run has been called, so a test that compares with
// them must call it first.
class KeptFiles : public tmx::testing::ProgramRig {
 protected:
  // The files a clean run of minimal.dat writes, as the reference for runs
  // whose dialogue took a detour.
  void clean_run() {
    // A failed ASSERT leaves this helper but not the test that called it, which would go on with
    // an incomplete reference.
    ASSERT_EQ(run("minimal.dat\nref.rep\n"), 0) << shown();
    ref_report_ = slurp("ref.rep");
    // The results are taken into memory and then removed, so that a later comparison cannot
    // succeed on files left by this run.
    for (const char* r : RESULTS) {
      ref_[r] = slurp(r);
      fs::remove(r);
    }
    // A run without oxygen writes no oxygen maps.
    ASSERT_FALSE(ref_["HEADS.TMX"].empty());
    ASSERT_FALSE(ref_["HDRIFT.TMX"].empty());
    fs::remove("ref.rep");
  }
  // Earlier results of another run, which a failing run must leave alone.
  static void earlier_results() {
    // The text starts with "earlier", which a test can look for at position 0 to tell an untouched
    // file from a replaced one.
    for (const char* r : RESULTS) put(r, std::string("earlier ") + r + "\r\n");
  }
  static bool as_root() { return ::geteuid() == 0; }

  std::string ref_report_;
  // Looking up a name that was never stored gives an empty string rather than an error.
  std::map<std::string, std::string> ref_;
};

TEST_F(KeptFiles, ReportNamedAfterAResultFileOrTheDataSetUnderAnySpellingIsRefused) {
  clean_run();
  fs::create_directory("sub");
  fs::create_directory_symlink(".", "here");
  const std::string abs = fs::current_path().string();
  const std::string data = slurp("minimal.dat");
  struct Case {
    std::string spelling;
    std::string link_to;
  };
  for (const Case& c :
       {Case{"HEADS.TMX", ""}, Case{"./HEADS.TMX", ""}, Case{"./ODRIFT.TMX", ""},
        Case{abs + "/HDRIFT.TMX", ""}, Case{"sub/../HEADS.TMX", ""},
        Case{".//sub/..//HDRIFT.TMX", ""}, Case{"here/ODRIFT.TMX", ""},
        Case{"nosuch/../HEADS.TMX", ""},
        // a link whose target is not there yet: writing it creates the target
        Case{"alias.rep", "HDRIFT.TMX"}, Case{"alias.rep", "./sub/../ODRIFT.TMX"},
        Case{"./minimal.dat", ""}, Case{abs + "/minimal.dat", ""}, Case{"here/minimal.dat", ""}}) {
    SCOPED_TRACE(c.spelling + (c.link_to.empty() ? "" : " -> " + c.link_to));
    for (const char* r : RESULTS) fs::remove(r);
    fs::remove("run.rep");
    if (!c.link_to.empty()) fs::create_symlink(c.link_to, c.spelling);
    std::string shown_name = c.spelling;
    shown_name.resize(64, ' ');
    ASSERT_EQ(run("minimal.dat\n" + c.spelling + "\nrun.rep\n", {}, /*terminal=*/true), 0)
        << shown() << errors();
    EXPECT_NE(shown().find("Cannot use the input data set or a result file as report ...\n" +
                           shown_name + "\n"),
              std::string::npos);
    EXPECT_EQ(slurp("minimal.dat"), data);
    EXPECT_EQ(slurp("run.rep"), ref_report_);
    for (const char* r : RESULTS) EXPECT_EQ(slurp(r), ref_[r]) << r;
    if (!c.link_to.empty()) fs::remove(c.spelling);
  }
}

// A hard link shares the result file itself under another name, which no
// spelling of the path shows: the report may not be written through it.
TEST_F(KeptFiles, ReportNamedAfterAHardLinkToAResultFileIsRefused) {
  clean_run();
  for (const char* r : RESULTS) {
    SCOPED_TRACE(r);
    earlier_results();
    fs::remove("run.rep");
    fs::remove("alias.rep");
    fs::create_hard_link(r, "alias.rep");
    ASSERT_EQ(run("minimal.dat\nalias.rep\nrun.rep\n", {}, /*terminal=*/true), 0)
        << shown() << errors();
    std::string shown_name = "alias.rep";
    shown_name.resize(64, ' ');
    EXPECT_NE(shown().find("Cannot use the input data set or a result file as report ...\n" +
                           shown_name + "\n"),
              std::string::npos);
    EXPECT_EQ(slurp("run.rep"), ref_report_);
    for (const char* f : RESULTS) EXPECT_EQ(slurp(f), ref_[f]) << f;
    // The new result file takes the name's place when the run ends; the other
    // link keeps the earlier contents.
    EXPECT_EQ(slurp("alias.rep"), std::string("earlier ") + r + "\r\n");
  }
}

TEST_F(KeptFiles, DataSetNamedAfterAResultFileIsRefusedBeforeAnythingIsWritten) {
  const std::string data = slurp("minimal.dat");
  const std::string abs = fs::current_path().string();
  for (const std::string& spelling :
       std::vector<std::string>{"HEADS.TMX", "./HEADS.TMX", abs + "/HEADS.TMX"}) {
    SCOPED_TRACE(spelling);
    fs::remove_all("run.rep");
    put("HEADS.TMX", data);
    put("HDRIFT.TMX", "earlier HDRIFT.TMX\r\n");
    const auto before = folder();
    EXPECT_EQ(run(spelling + "\nrun.rep\n"), 1);
    EXPECT_EQ(folder(), before);
    EXPECT_NE(errors().find("would be replaced by the result file HEADS.TMX"), std::string::npos)
        << errors();
  }
}

TEST_F(KeptFiles, AnOutputThatCannotBeWrittenLeavesTheEarlierReportAndResultsWhole) {
  struct Case {
    std::string what;
    void (*spoil)();
    bool by_permission;  // permission bits do not stop root
    std::string named;   // the file the message names
  };
  const Case cases[] = {
      {"ODRIFT.TMX is a folder",
       [] {
         fs::remove("ODRIFT.TMX");
         fs::create_directory("ODRIFT.TMX");
       },
       false, "ODRIFT.TMX"},
      {"HDRIFT.TMX leads into a missing folder",
       [] {
         fs::remove("HDRIFT.TMX");
         fs::create_symlink("gone/HDRIFT.TMX", "HDRIFT.TMX");
       },
       false, "HDRIFT.TMX"},
      {"the report is a folder",
       [] {
         fs::remove("run.rep");
         fs::create_directory("run.rep");
       },
       false, "run.rep"},
      {"HEADS.TMX is read-only",
       [] { fs::permissions("HEADS.TMX", fs::perms::owner_write, fs::perm_options::remove); }, true,
       "HEADS.TMX"},
      {"the report is read-only",
       [] { fs::permissions("run.rep", fs::perms::owner_write, fs::perm_options::remove); }, true,
       "run.rep"},
      // The new files are made beside the earlier ones: the report, the first
      // output opened, is the one that cannot be.
      {"the folder is read-only and has no HEADS.TMX",
       [] {
         fs::remove("HEADS.TMX");
         fs::permissions(".", fs::perms::owner_write, fs::perm_options::remove);
       },
       true, "run.rep"},
  };
  for (const Case& c : cases) {
    if (c.by_permission && as_root()) continue;
    SCOPED_TRACE(c.what);
    fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename() != "minimal.dat") fs::remove_all(e.path());
    put("run.rep", "earlier report, 193 KB of it\r\n");
    earlier_results();
    c.spoil();
    const auto before = folder();
    EXPECT_EQ(run("minimal.dat\nrun.rep\ny\n"), 1) << shown();
    EXPECT_EQ(folder(), before);
    EXPECT_NE(errors().find("terramix: " + c.named + ": "), std::string::npos) << errors();
    EXPECT_NE(shown().find(c.named + ": "), std::string::npos);
  }
  fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(KeptFiles, DataSetRefusedAtInputLeavesTheEarlierResultsAsTheyWere) {
  clean_run();
  const std::string d = slurp("minimal.dat");
  const std::string title = d.substr(0, d.find('\n') + 1);
  const std::string control = d.substr(0, d.find('\n', title.size()) + 1);
  struct Case {
    std::string what, data;
  };
  const Case cases[] = {
      {"empty", ""},
      {"title only", title},
      {"control record cut", control.substr(0, control.size() - 8) + "\n"},
      {"the map file's header written, the next record missing", control},
      {"cut before the transmissivity map", d.substr(0, d.find("0 0.01"))},
      {"a letter in the thickness map", d.substr(0, d.find("0 10.")) + "0 x10.\n"},
  };
  for (const bool earlier : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (earlier ? ", earlier results" : ", no earlier results"));
      for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename() != "minimal.dat") fs::remove_all(e.path());
      put("cut.dat", c.data);
      if (earlier) earlier_results();
      auto before = folder();
      EXPECT_EQ(run("cut.dat\ncut.rep\n"), 2) << shown();
      const std::string rep = slurp("cut.rep");
      EXPECT_NE(rep.find("cut.dat:"), std::string::npos) << "the report keeps the message";
      auto after = folder();
      after.erase("cut.rep");
      EXPECT_EQ(after, before);
    }
  }
  // The same run with its data set whole replaces them.
  earlier_results();
  ASSERT_EQ(run("minimal.dat\nrun.rep\n"), 0);
  for (const char* r : RESULTS) EXPECT_EQ(slurp(r), ref_[r]) << r;
}

// The transient example as first bundled, kept in tests/data/readin: its
// second period's redefinition record is line 30.
TEST_F(KeptFiles, ALaterPeriodRefusedAtInputKeepsWhatTheRunWroteBeforeIt) {
  const std::string whole = slurp(fs::path(TERRAMIX_TEST_DATA) / "readin" / "plume_transient.dat");
  put("plume.dat", whole);
  ASSERT_EQ(run("plume.dat\nplume.rep\n"), 0);
  // The first line of the map file from the complete run, kept to recognise the cut run's own
  // output below.
  const std::string header = slurp("HDRIFT.TMX").substr(0, slurp("HDRIFT.TMX").find('\n') + 1);
  // The second period's block ends after its ICHK.
  const std::size_t redefinition = whole.rfind("\n12 5 5 300");
  ASSERT_NE(redefinition, std::string::npos);
  put("plume.dat", whole.substr(0, redefinition + 1));
  earlier_results();
  EXPECT_EQ(run("plume.dat\nplume.rep\ny\n"), 2);
  EXPECT_NE(errors().find("plume.dat:30"), std::string::npos) << errors();
  EXPECT_EQ(slurp("HDRIFT.TMX").rfind(header, 0), 0u);
  // Period 1 was computed before the error, so the earlier files have given way to this run's
  // output, unlike a refusal in the first period, which leaves them in place.
  for (const char* r : RESULTS) EXPECT_NE(slurp(r).find("earlier"), 0u) << r;
}

TEST_F(KeptFiles, PunchFileUnderAnySpellingOfTheRunsOwnFilesIsRefused) {
  std::string d = slurp("minimal.dat");
  d.replace(d.find("0 0 0 0 0 0 0\n"), 14, "0 0 0 0 0 1 0\n");  // NPNCHV = 1
  put("p.dat", d);
  fs::create_directory("sub");
  const std::string abs = fs::current_path().string();
  struct Case {
    std::vector<std::string> args;
    std::string typed, kept;
  };
  for (const Case& c :
       {Case{{"./p.rep"}, "", "p.rep"}, Case{{abs + "/p.dat"}, "", "p.dat"},
        Case{{"sub/../p.dat"}, "", "p.dat"}, Case{{"./HEADS.TMX"}, "", "HEADS.TMX"},
        Case{{"sub/../HDRIFT.TMX"}, "", "HDRIFT.TMX"},
        Case{{abs + "/ODRIFT.TMX"}, "", "ODRIFT.TMX"}, Case{{}, "./p.rep\n", "p.rep"},
        Case{{}, "sub/../HEADS.TMX\n", "HEADS.TMX"}}) {
    const std::string spelling = c.args.empty() ? c.typed : c.args[0];
    SCOPED_TRACE(spelling);
    for (const char* r : RESULTS) fs::remove(r);
    fs::remove("p.rep");
    EXPECT_EQ(run("p.dat\np.rep\n" + c.typed, c.args), 1) << shown();
    EXPECT_EQ(slurp("p.dat"), d);
    const std::string rep = slurp("p.rep");
    EXPECT_NE(rep.find("I N P U T"), std::string::npos) << "the report is kept";
    EXPECT_NE(rep.find("the velocity punch file would replace"), std::string::npos);
    EXPECT_EQ(slurp(c.kept).find("   5   5     100.0"), std::string::npos) << "no punch line";
    EXPECT_NE(errors().find("the velocity punch file would replace"), std::string::npos);
  }
  // A name longer than the old 81-character cut is used whole.
  const std::string longname = "sub/" + std::string(90, 'v') + ".pun";
  fs::remove("p.rep");
  EXPECT_EQ(run("p.dat\np.rep\n" + longname + "\n"), 0) << shown() << errors();
  EXPECT_EQ(slurp(longname).substr(0, 18), "   5   5     100.0");
  EXPECT_FALSE(fs::exists(longname.substr(0, 81)));
}

}  // namespace

namespace {

// A new file takes the earlier one's place at the end of the run: a report
// named through a link is written where the link leads, and the link stays;
// the earlier file's permissions pass to the new one; nothing else is left.
TEST_F(KeptFiles, ANewFileTakesTheEarlierOnesPlaceThroughLinksAndWithItsPermissions) {
  clean_run();
  fs::create_directory("sub");
  put("sub/real.rep", "earlier\r\n");
  fs::permissions("sub/real.rep",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::create_symlink("sub/real.rep", "run.rep");
  ASSERT_EQ(run("minimal.dat\nrun.rep\ny\n"), 0) << errors();
  EXPECT_TRUE(fs::is_symlink("run.rep"));
  EXPECT_EQ(slurp("sub/real.rep"), ref_report_);
  EXPECT_EQ(fs::status("sub/real.rep").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(".")) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"./HDRIFT.TMX", "./HEADS.TMX", "./ODRIFT.TMX",
                                      "./minimal.dat", "./run.rep", "./sub", "./sub/real.rep"}));
}

}  // namespace
