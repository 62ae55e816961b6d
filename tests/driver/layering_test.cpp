// Layers only look down. The source folders stand in tiers, from the bottom:
// the model state with the free-format reader and the run's failures; the
// report-line notation and channels; the input reader's stages and the run
// context beside each other; the two physics subsystems; the maps tool; the
// ensemble tool, which runs the maps tool's readers; calibration, which runs
// ensemble members against observations; the driver on top, with
// the programs' entry points (the ensemble's members are the simulator's
// program, handed down from there). A folder includes its own headers and
// those of lower tiers only, never a folder of its own tier or above.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::vector<std::string>> TIERS = {
    {"model"}, {"report"},   {"input", "run"}, {"flow", "transport"},
    {"maps"},  {"ensemble"}, {"calibrate"},    {"driver"},
};

// The project folders a source file includes from ("model", "run", ...).
std::vector<std::string> included_folders(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  std::string line;
  const std::string key = "#include \"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto slash = line.find('/', key.size());
    if (slash != std::string::npos) out.push_back(line.substr(key.size(), slash - key.size()));
  }
  return out;
}

fs::path source_root() { return fs::path(TERRAMIX_EXAMPLES).parent_path() / "src"; }

TEST(Layering, EverySourceFolderHasItsTier) {
  std::set<std::string> placed;
  for (const auto& tier : TIERS) placed.insert(tier.begin(), tier.end());
  ASSERT_TRUE(fs::is_directory(source_root())) << source_root();
  for (const auto& entry : fs::directory_iterator(source_root())) {
    if (entry.is_directory()) {
      EXPECT_TRUE(placed.count(entry.path().filename().string()))
          << "src/" << entry.path().filename().string() << " has no tier in the layering";
    }
  }
}

TEST(Layering, EveryFolderIncludesOnlyItselfAndLowerTiers) {
  std::map<std::string, std::size_t> tier_of;
  for (std::size_t t = 0; t < TIERS.size(); ++t)
    for (const std::string& f : TIERS[t]) tier_of[f] = t;
  int files = 0;
  for (const auto& [folder, tier] : tier_of) {
    const fs::path dir = source_root() / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      for (const std::string& inc : included_folders(entry.path())) {
        if (inc == folder) continue;
        const auto it = tier_of.find(inc);
        ASSERT_NE(it, tier_of.end())
            << entry.path() << " includes the unknown folder " << inc << "/";
        EXPECT_LT(it->second, tier) << entry.path().filename().string() << " in src/" << folder
                                    << " includes " << inc << "/, which is not below it";
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
