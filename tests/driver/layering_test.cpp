// Layers only look down: the driver is on top; flow and transport below it;
// the run context, model, input and report lines at the bottom. A subsystem
// never includes the driver, and the two physics subsystems never each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

TEST(Layering, NoSubsystemIncludesAHigherOne) {
  const fs::path src = fs::path(TERRAMIX_EXAMPLES).parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  // Folders each layer must not include.
  const std::vector<std::pair<std::string, std::vector<std::string>>> forbidden = {
      {"run", {"driver", "flow", "transport", "maps", "ensemble"}},
      {"model", {"driver", "flow", "transport", "maps", "ensemble", "run", "input"}},
      {"input", {"driver", "flow", "transport", "maps", "ensemble", "run"}},
      {"report", {"driver", "flow", "transport", "maps", "ensemble", "run", "input"}},
      {"flow", {"driver", "transport", "maps", "ensemble"}},
      {"transport", {"driver", "flow", "maps", "ensemble"}},
      {"maps", {"driver", "ensemble"}},
      {"driver", {"ensemble"}},
  };
  int files = 0;
  for (const auto& [layer, banned] : forbidden) {
    if (!fs::is_directory(src / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(src / layer)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      for (const std::string& folder : included_folders(entry.path()))
        for (const std::string& b : banned)
          EXPECT_NE(folder, b) << entry.path().filename() << " in src/" << layer << " includes " << b << "/";
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
