#pragma once
// An ensemble plan: the base data set, the members (a CSV file, or a draw
// from stated distributions), the summaries wanted and the scheduler's
// options. Every problem with a plan is an input error naming the file, the
// line and the item; nothing is run or written before the whole plan reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tmx::ensemble {

enum class Shape { uniform, loguniform, normal, lognormal };

// One sampled column: "BETA = uniform 5 20", "DK = normal 0.1 0.03 0 0.2".
struct Distribution {
  std::string column;
  Shape shape = Shape::uniform;
  double a = 0, b = 0;  // bounds (uniform, log-uniform); mean and sd (normal); mu and sigma of ln x
  bool bounded = false;  // normal and log-normal: cut to [low, high]
  double low = 0, high = 0;
  int line = 0;
};

struct Plan {
  std::filesystem::path file;     // the plan itself
  std::filesystem::path dataset;  // base data set
  std::filesystem::path members;  // members CSV; empty when only a draw is given
  int members_line = 0;
  std::filesystem::path output;  // folder of the members and summaries
  double threshold = 0;          // mg/l: plume area, share of members above it
  bool maps = true;              // probability and percentile maps
  uint64_t seed = 0;
  bool have_seed = false;
  std::vector<Distribution> sample;
  std::vector<std::string> slurm_options;  // "#SBATCH" lines, each "--name=value"
  std::size_t max_tasks = 1000;            // array tasks at most: members are blocked to fit
};

// The most members an ensemble takes (a draw, a block, a job array).
inline constexpr std::size_t MOST_MEMBERS = 1000000;

// Reads and checks the plan; paths in it are taken relative to its folder.
Plan read_plan(const std::filesystem::path& file);

// One "name = value" line of a plan, with the section it stands in ("" before
// the first section header).
struct PlanLine {
  int line = 0;
  std::string section, key, value;
};

// The lines of a plan file in this style, shared by the tools that read
// plans: "#" starts a comment (not within double quotes), "[name]" opens one
// of `sections`, blanks around names and values and one pair of double
// quotes around a value are removed. A name given twice in a section (other
// than the `repeatable` ones) is an input error, as is a line of no form.
std::vector<PlanLine> read_plan_lines(const std::filesystem::path& file,
                                      const std::vector<std::string>& sections,
                                      const std::vector<std::string>& repeatable = {});

// What every reader of a plan needs of its file: its name for messages, its
// folder for the paths it names, and numbers refused at their line.
class PlanFile {
 public:
  explicit PlanFile(const std::filesystem::path& file)
      : file_(file.string()), base_(file.parent_path()) {}

 protected:
  [[noreturn]] void fail(int line, const std::string& item, const std::string& what) const;
  std::filesystem::path path_of(const std::string& v) const;
  double number(int line, const std::string& item, const std::string& t) const;

  std::string file_;
  std::filesystem::path base_;
};

// A text with blanks and tabs removed at both ends; its blank-separated words.
std::string trim(const std::string& s);
std::vector<std::string> words(const std::string& s);

}  // namespace tmx::ensemble
