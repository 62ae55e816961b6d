// The output folder: the ensemble removes or replaces only what it wrote.
// Each case lays out a folder, runs the ensemble and compares every byte of
// the folder before and after.
#include "ensemble/output.hpp"

#include <map>

#include "ensemble_rig.hpp"

namespace tmx::ensemble::test {
namespace {

// Every file and folder under `root`, with a file's bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> t;
  if (!fs::exists(root)) return t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory())
      t[rel + "/"] = "";
    else {
      std::ifstream f(e.path(), std::ios::binary);
      t[rel] = std::string(std::istreambuf_iterator<char>(f), {});
    }
  }
  return t;
}

TEST_F(EnsembleRig, AFolderTheEnsembleDidNotWriteIsLeftAsItWas) {
  put("table.csv", "BETA\n15\n");
  struct Case {
    const char* what;
    std::string output;                                      // the plan's output line
    std::vector<std::pair<std::string, std::string>> files;  // laid out under dir_ ("x/" a folder)
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the plan's own folder with the user's maps",
       ".",
       {{"maps/mine.svg", "mine"}},
       {"PLAN"},
       "holds files the ensemble did not write"},
      {"a file named maps", "runs", {{"runs/maps", "mine"}}, {"PLAN"}, "maps"},
      {"a folder maps.tmp", "runs", {{"runs/maps.tmp/x", "mine"}}, {"PLAN"}, "maps.tmp"},
      {"members.csv.tmp", "runs", {{"runs/members.csv.tmp", "mine"}}, {"PLAN"}, "members.csv.tmp"},
      {"summary.csv.tmp", "runs", {{"runs/summary.csv.tmp", "mine"}}, {"PLAN"}, "summary.csv.tmp"},
      {"the user's slurm scripts",
       "runs",
       {{"runs/slurm/submit.sh", "mine"}},
       {"--slurm", "PLAN"},
       "slurm"},
      {"a file as the output folder",
       "runs",
       {{"runs", "mine"}},
       {"PLAN"},
       "the output folder is a file"},
      {"a member folder of the user's",
       "runs",
       {{"runs/member_001/notes.txt", "mine"}},
       {"--resume", "PLAN"},
       "member_001"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "runs");
    fs::remove_all(dir_ / "maps");
    put("plan.txt", "dataset = base.dat\nmembers = table.csv\noutput = " + c.output +
                        "\n[summary]\nthreshold = 1.0\n");
    for (const auto& [name, text] : c.files) {
      fs::create_directories((dir_ / name).parent_path());
      put(name, text);
    }
    const auto before = tree(dir_);
    EXPECT_EQ(run(c.args), 1) << c.what;
    EXPECT_EQ(tree(dir_), before) << c.what;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << c.what << ": " << err_.str();
    for (const auto& [name, text] : c.files)
      fs::remove_all(dir_ / fs::path(name).begin()->string());
  }
}

// In an earlier ensemble's folder only recorded names are replaced: a name
// the user put there since is in the way, a file of the user's beside them
// stays, and a name the ensemble will write is refused before anything is.
TEST_F(EnsembleRig, AnEarlierEnsembleIsReplacedOnlyWhereItWrote) {
  put("members.csv", "BETA\n15\n");
  plan("maps = no\n");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "runs" / MANIFEST));
  put("runs/notes.txt", "mine");
  fs::create_directories(dir_ / "runs" / "maps");
  put("runs/maps/site.svg", "mine");
  plan();  // maps now wanted: maps/ is the user's
  auto before = tree(dir_);
  EXPECT_EQ(run({"--resume", "PLAN"}), 1);
  EXPECT_EQ(tree(dir_), before);
  EXPECT_NE(err_.str().find("maps is in the way"), std::string::npos) << err_.str();
  EXPECT_EQ(run({"PLAN"}), 1);  // without --resume an earlier ensemble is not touched
  EXPECT_EQ(tree(dir_), before);
  EXPECT_NE(err_.str().find("run with --resume"), std::string::npos) << err_.str();

  fs::remove_all(dir_ / "runs" / "maps");
  ASSERT_EQ(run({"--resume", "PLAN"}), 0) << err_.str();
  EXPECT_EQ(slurp(dir_ / "runs" / "notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(dir_ / "runs" / "maps" / "exceedance.csv.gz"));
  // Nothing is left under a scratch name.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "runs"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A folder that exists and is empty is taken; so is a folder of an ensemble
// written before the manifest was kept, which holds nothing but its names.
TEST_F(EnsembleRig, AnEmptyFolderAndAnOlderEnsembleAreTaken) {
  put("members.csv", "BETA\n15\n");
  plan();
  fs::create_directories(dir_ / "runs");
  ASSERT_EQ(run({"PLAN"}), 0) << err_.str();
  const std::string summary = slurp(dir_ / "runs" / "summary.csv");
  // What an ensemble wrote before it kept a manifest and a page.
  for (const char* f : {MANIFEST, "index.html", "sensitivity.csv"}) fs::remove(dir_ / "runs" / f);
  EXPECT_EQ(run({"PLAN"}), 1);
  ASSERT_EQ(run({"--resume", "PLAN"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("member_001 kept"), std::string::npos) << out_.str();
  EXPECT_EQ(slurp(dir_ / "runs" / "summary.csv"), summary);
}

}  // namespace
}  // namespace tmx::ensemble::test
