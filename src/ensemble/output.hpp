#pragma once
// The output folder and what the ensemble may do in it. The ensemble writes
// only names it records first in the folder's manifest, and removes or
// replaces only recorded names: a folder that holds anything else of its own
// is a user's, and is refused before anything is written.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tmx::ensemble {

inline constexpr const char* MANIFEST = "ensemble.manifest";

class Output {
 public:
  explicit Output(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Checks that the ensemble may write `names` (top-level entries of the
  // folder) and records them: a missing or empty folder is taken, an earlier
  // ensemble's folder only with `resume`, and then only where every name
  // that exists is recorded. Throws FileError saying what is in the way.
  void claim(const std::vector<std::string>& names, bool resume);

  // For the scheduler's tasks and the gather step, which run beside each
  // other and record nothing: every name must be recorded already.
  void check_recorded(const std::vector<std::string>& names) const;

  bool recorded(const std::string& name) const { return names_.count(name) > 0; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  bool read_manifest();
  void write_manifest() const;

  std::filesystem::path folder_;
  std::set<std::string> names_;
};

// A name beside `target` for writing it whole before it is renamed into
// place: one that does not exist, so no file of anyone else is cut.
std::filesystem::path scratch_name(const std::filesystem::path& target);

// Writes `text` to `p` whole, in place of what is there.
void write_file(const std::filesystem::path& p, const std::string& text);

// Writes `text` to `target` through a scratch name and a rename.
void replace_file(const std::filesystem::path& target, const std::string& text);

}  // namespace tmx::ensemble
