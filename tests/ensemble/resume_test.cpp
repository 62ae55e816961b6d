// --resume keeps only complete members: every other kind runs again, and the
// gather never shows status 0 for a member whose files it cannot trust.
#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

// Runs seven members, damages the files of six in different ways, and checks first what the gather
// reports and then what --resume runs again. The seventh stays whole as the control that must be
// kept. The first run's summary and reports are held in memory and must come back byte for byte.
// This helper shortens a file from its end, and short_by must not exceed the file's size, or the
// unsigned subtraction wraps.
void cut(const fs::path& p, std::size_t short_by) {
  fs::resize_file(p, fs::file_size(p) - short_by);
}

TEST_F(EnsembleRig, ResumeRunsEveryIncompleteMemberAgain) {
  put("members.csv", "BETA\n10\n11\n12\n13\n14\n15\n16\n");
  plan();
  ASSERT_EQ(run({"-j", "3", "PLAN"}), 0) << err_.str();
  const std::string summary = slurp(dir_ / "runs/summary.csv");
  std::vector<std::string> rep;
  for (int k = 1; k <= 7; ++k) rep.push_back(slurp(member(k, "member.rep")));

  struct Case {
    const char* what;
    std::function<void(int)> spoil;
  };
  // The entry at index i spoils member i + 1, so a new entry also needs another member and wider
  // loops. put() takes a path relative to the scratch folder, hence lexically_relative.
  const Case cases[] = {
      {"the contaminant map file missing", [&](int k) { fs::remove(member(k, "HDRIFT.TMX")); }},
      {"the head file emptied", [&](int k) { fs::resize_file(member(k, "HEADS.TMX"), 0); }},
      {"the report cut short", [&](int k) { cut(member(k, "member.rep"), 2219); }},
      {"the oxygen map file changed",
       [&](int k) { put(member(k, "ODRIFT.TMX").lexically_relative(dir_).string(), "x"); }},
      {"the status missing", [&](int k) { fs::remove(member(k, "member.status")); }},
      {"a status that never marked the files",
       [&](int k) { put(member(k, "member.status").lexically_relative(dir_).string(), "0\n\n"); }},
  };
  for (int k = 1; k <= 6; ++k) cases[k - 1].spoil(k);
  // The gather alone reads the spoiled folders: none says status 0, none gives values.
  ASSERT_EQ(run({"--gather", "PLAN"}), 5) << err_.str();
  {
    std::istringstream rows(slurp(dir_ / "runs/summary.csv"));
    std::string line;
    std::getline(rows, line);
    for (int k = 1; k <= 7; ++k) {
      ASSERT_TRUE(std::getline(rows, line));
      // BETA runs from 10 for member 1 to 16 for member 7, hence 9 + k; the field after this
      // prefix is the status.
      const std::string head = "member_00" + std::to_string(k) + "," + std::to_string(9 + k) + ",";
      ASSERT_TRUE(line.starts_with(head)) << line;
      const bool spoiled = k <= 6 && k != 6;  // a status without marks is read as before
      if (spoiled)
        EXPECT_FALSE(line.starts_with(head + "0,")) << cases[k - 1].what << ": " << line;
      else
        EXPECT_TRUE(line.starts_with(head + "0,")) << line;
    }
  }
  ASSERT_EQ(run({"--resume", "PLAN"}), 0) << err_.str();
  for (int k = 1; k <= 6; ++k) {
    // "complete in" is printed for a member that ran now, "kept" for one that was left alone.
    EXPECT_NE(out_.str().find("member_00" + std::to_string(k) + " complete in"), std::string::npos)
        << cases[k - 1].what << "\n"
        << out_.str();
    EXPECT_EQ(slurp(member(k, "member.rep")), rep[static_cast<std::size_t>(k - 1)]) << k;
  }
  EXPECT_NE(out_.str().find("member_007 kept: complete from an earlier run"), std::string::npos)
      << out_.str();
  // The gather above had rewritten the summary with the failures, so equality shows that the
  // resumed run wrote it anew.
  EXPECT_EQ(slurp(dir_ / "runs/summary.csv"), summary);
}

}  // namespace
}  // namespace tmx::ensemble::test
