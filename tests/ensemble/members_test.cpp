// Members are ordinary runs: the same bytes as a data set written by hand and
// run through the simulator, every kind of override in the member's echo, a
// failing member among complete ones, and a re-run that keeps complete members.
#include <sys/wait.h>

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

// Runs the built simulator in `dir` as a user would, answering the dialogue.
int terramix_in(const fs::path& dir, const std::string& dataset) {
  const std::string cmd = "cd '" + dir.string() + "' && printf '" + dataset +
                          "\\nhand.rep\\n' | '" + TERRAMIX_EXE + "' > console.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(EnsembleRig, MembersDifferingInBetaMatchDataSetsWrittenByHand) {
  put("members.csv", "BETA\n15\n2.5E1\n");
  plan();
  ASSERT_EQ(run({"-j", "2", "PLAN"}), 0) << err_.str();
  const std::string beta[] = {"15", "2.5E1"};
  for (int k = 1; k <= 2; ++k) {
    const fs::path hand = dir_ / ("hand" + std::to_string(k));
    fs::create_directories(hand);
    const std::string text = base_with("0.3 10. 0.0005", "0.3 " + beta[k - 1] + " 0.0005");
    std::ofstream(hand / "hand.dat", std::ios::binary) << text;
    ASSERT_EQ(terramix_in(hand, "hand.dat"), 0);
    EXPECT_EQ(slurp(member(k, "member.dat")), text) << k;
    EXPECT_EQ(slurp(member(k, "member.rep")), slurp(hand / "hand.rep")) << k;
    for (const char* f : {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"})
      EXPECT_EQ(slurp(member(k, f)), slurp(hand / f)) << k << " " << f;
  }
  EXPECT_NE(slurp(member(1, "member.rep")).find("BETA    (LONGITUDINAL DISPERSIVITY) =     15.0"),
            std::string::npos);
  EXPECT_NE(slurp(member(2, "member.rep")).find("BETA    (LONGITUDINAL DISPERSIVITY) =     25.0"),
            std::string::npos);
  // A member re-run by hand in its own folder gives the same bytes.
  const std::string rep = slurp(member(2, "member.rep"));
  ASSERT_EQ(terramix_in(member(2, "").parent_path(), "member.dat"), 0);
  EXPECT_EQ(slurp(member(2, "hand.rep")), rep);
}

// Each kind of column, with the line it must leave in the member's data set
// and the echo it must leave in the member's report.
TEST_F(EnsembleRig, EveryKindOfOverrideShowsInTheEcho) {
  put("members.csv",
      "DLTRAT,THALF,CELDIS,TMRX*,THCK*,WT*,\"WELL(10,6)\",\"OSRC(4,4)\",\"CSRC(4,4)*\",CSRC(1),"
      "LEAK(1),"
      "RECH(2)*,OSRC(1),CONCO*\n"
      "0.25,3600,0.4,2,1.5,1.01,0.3,6.5,3,40,2E-7,0.5,1.5,1.5\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string dat = slurp(member(1, "member.dat"));
  const std::string rep = slurp(member(1, "member.rep"));
  const std::pair<std::string, std::string> expected[] = {
      // data set line, report echo
      {"0.5 0.0001 0.3 10. 0.0005 1.5 86400. 200. 200. 0.25 0.4 1.\n",
       "LONGITUDINAL DISPERSIVITY)  =      0.25"},
      {"0.1 1.6 3600 0.01 0.\n", "THALF   (HALF LIFE OF DECAY,IN SEC)=  0.36000E+04"},
      {"0.1 1.6 3600 0.01 0.\n", "OF PARTICLES - M.O.C.)    =    0.400"},
      {"0 0.1\n", "  1.00E-01  1.00E-01"},          // transmissivity 0.05 x 2
      {"0 45\n", "   0.0 45.0 45.0"},               // thickness 30 x 1.5
      {"0 101\n", "    0. 101. 101. 101."},         // water table 100 x 1.01
      {"10 6 0.3 0. 0.\n", "10   6     0.30E+00"},  // both periods' supply well
      {"4 4 -0.02 0 6.5\n", "4   4    -0.20E-01      0.00       6.50"},
      {"1 2E-7 40 1.5 0. 0\n", "1        0.200E-06         40.00          1.50"},
      // The initial oxygen, 2 mg/l x 1.5, in the first oxygen map.
      {"0 3\n", "1CONCENTRATION OF OXYGEN\r\n"},
  };
  for (const auto& [line, echo] : expected) {
    EXPECT_NE(dat.find(line), std::string::npos) << line;
    EXPECT_NE(rep.find(echo), std::string::npos) << echo;
  }
  // The supply well is changed in both periods; the factor on code 2's
  // recharge halves it, and the one on the injected 0 leaves 0.
  EXPECT_EQ(dat.find("10 6 0.1 0. 0."), std::string::npos);
  EXPECT_NE(dat.find("2 0. 0. 0. -5e-09 1\n"), std::string::npos);
  EXPECT_NE(rep.find("-0.500E-08"), std::string::npos);
  EXPECT_NE(rep.find("2.00E-07"), std::string::npos);  // LEAK(1) in the leakance map
  const auto oxygen = rep.find("1CONCENTRATION OF OXYGEN\r\n");
  EXPECT_NE(rep.find("\r\n0    3    3    3    3    3    3    3    3    3    3\r\n", oxygen),
            std::string::npos);
}

TEST_F(EnsembleRig, RepeatedValuesAreWrittenOutAroundTheOneReplaced) {
  put("base.dat",
      base_with("0.3 10. 0.0005 1.5 86400. 200. 200.", "0.3 10. 0.0005 1.5 86400. 2*200."));
  put("members.csv", "YDEL,XDEL*\n150,1.5\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string dat = slurp(member(1, "member.dat"));
  EXPECT_NE(dat.find("0.3 10. 0.0005 1.5 86400. 300 150 0.3 0.5 1."), std::string::npos) << dat;
  const std::string rep = slurp(member(1, "member.rep"));
  EXPECT_NE(rep.find("XDEL  (X-DISTANCE IN FEET) =   300.0"), std::string::npos);
  EXPECT_NE(rep.find("YDEL  (Y-DISTANCE IN FEET) =   150.0"), std::string::npos);

  put("members.csv", "YDEL\n150\n");
  fs::remove_all(dir_ / "runs");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  EXPECT_NE(slurp(member(1, "member.dat")).find("86400. 200. 150 0.3"), std::string::npos);
}

TEST_F(EnsembleRig, AFailingMemberIsReportedAndTheOthersGoOn) {
  put("members.csv", "POROS,BETA\n0.3,10\n0,10\n0.25,12\n");
  plan();
  EXPECT_EQ(run({"-j", "3", "PLAN"}), EXIT_MEMBERS_FAILED);
  EXPECT_NE(out_.str().find(
                "member_002 failed, status 2: member.dat:4: POROS in the parameter record: the "
                "porosity must be positive"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("3 members, 2 complete, 1 failed"), std::string::npos);
  const std::string sum = slurp(dir_ / "runs" / "summary.csv");
  EXPECT_NE(
      sum.find(
          "\nmember_002,0,10,2,member.dat:4: POROS in the parameter record: the porosity must be "
          "positive,,,"),
      std::string::npos)
      << sum;
  EXPECT_NE(sum.find("\nmember_003,0.25,12,0,,"), std::string::npos);
  // The failed member's report keeps everything up to the refused value.
  EXPECT_NE(slurp(member(2, "member.rep")).find("POROS   (EFFECTIVE POROSITY)"), std::string::npos);
}

TEST_F(EnsembleRig, ResumeKeepsCompleteMembersAndRunsChangedOnes) {
  put("members.csv", "BETA\n10\n12\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string summary = slurp(dir_ / "runs" / "summary.csv");

  // Without --resume an earlier ensemble is left untouched.
  EXPECT_EQ(run({"PLAN"}), 1);
  EXPECT_NE(err_.str().find("holds an earlier ensemble; run with --resume"), std::string::npos);

  // Member 1's folder marked, member 2 changed in the table.
  put("runs/member_001/marker", "x");
  put("members.csv", "BETA\n10\n14\n");
  ASSERT_EQ(run({"--resume", "PLAN"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("member_001 kept: complete from an earlier run"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("member_002 complete in"), std::string::npos);
  EXPECT_TRUE(fs::exists(member(1, "marker")));
  EXPECT_NE(slurp(member(2, "member.rep")).find("DISPERSIVITY) =     14.0"), std::string::npos);

  // A member whose run was cut short is run again.
  put("members.csv", "BETA\n10\n12\n");
  ASSERT_EQ(run({"--resume", "PLAN"}), 0);
  fs::remove(member(1, "member.status"));
  ASSERT_EQ(run({"--resume", "PLAN"}), 0);
  EXPECT_NE(out_.str().find("member_001 complete in"), std::string::npos) << out_.str();
  EXPECT_EQ(slurp(dir_ / "runs" / "summary.csv"), summary);
}

}  // namespace
}  // namespace tmx::ensemble::test

namespace tmx::ensemble::test {
namespace {

// A repeat count far beyond the record's items is written back as one repeat,
// not expanded; a velocity punch file lands in the member's folder.
TEST_F(EnsembleRig, HugeRepeatsStayRepeatsAndThePunchFileStaysInTheFolder) {
  put("base.dat", base_with("0.1 1.6 0. 0.01 0.", "0.1 1.6 4000000000*0."));
  put("base.dat", base_with("2 4 2 0 1 1 0 0 1", "2 4 2 0 1 1 0 1 1"));  // NPNCHV = 1
  put("members.csv", "DEC1\n0.02\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str() << out_.str();
  EXPECT_NE(slurp(member(1, "member.dat")).find("\n0.1 1.6 0. 0.02 3999999998*0.\n"),
            std::string::npos);
  EXPECT_NE(slurp(member(1, "member.rep")).find("DEC1  (ANAEROBIC DECAY COEFF. ) =  0.20000E-01"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(member(1, "member.pun")));
  EXPECT_FALSE(fs::exists("member.pun"));
}

// A factor's result is written with twelve significant digits, so that the
// member reads the value the factor made, not one rounded to six: BETA 10 by
// 1.23456789012 is 12.3456789012.
TEST_F(EnsembleRig, FactorResultIsWrittenWithTwelveDigits) {
  put("members.csv", "BETA*\n1.23456789012\n");
  plan();
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string dat = slurp(member(1, "member.dat"));
  EXPECT_NE(dat.find("0.5 0.0001 0.3 12.3456789012 0.0005 "), std::string::npos) << dat;
}

// A repeat with exactly one copy past the record's last item keeps that copy
// in the text: the reaction record's five items end in 3*0.01, of which DEC2
// is the second and one copy is never read.
TEST_F(EnsembleRig, OneCopyPastTheRecordIsWrittenBack) {
  put("base.dat", base_with("0.1 1.6 0. 0.01 0.", "0.1 1.6 0. 3*0.01"));
  struct Case {
    const char* members;
    const char* line;
  };
  for (const Case& c : {Case{"DEC2\n0.03\n", "\n0.1 1.6 0. 0.01 0.03 0.01\n"},
                        Case{"DEC1\n0.02\n", "\n0.1 1.6 0. 0.02 2*0.01\n"}}) {
    SCOPED_TRACE(c.members);
    fs::remove_all(dir_ / "runs");
    put("members.csv", c.members);
    plan();
    ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
    const std::string dat = slurp(member(1, "member.dat"));
    EXPECT_NE(dat.find(c.line), std::string::npos) << dat;
  }
}

}  // namespace
}  // namespace tmx::ensemble::test
