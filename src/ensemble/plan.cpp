// The plan file: "key = value" lines, "#" starts a comment, "[sample]",
// "[summary]" and "[slurm]" open their sections.
#include "ensemble/plan.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <string_view>

#include "ensemble/members.hpp"
#include "ensemble/sampling.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

// "#SBATCH" options are read by the scheduler, not by a shell; a plain
// "--name" or "--name=value" without blanks, quotes or shell characters is
// all they need, and all that is let through.
bool safe_option(const std::string& o) {
  // The shortest option that passes is two dashes and one letter, so "--" alone is refused and
  // o[2] below exists.
  if (o.size() < 3 || o.compare(0, 2, "--") != 0) return false;
  std::size_t i = 2;
  // The cast to unsigned char matters here and below: the character tests of <cctype> are
  // undefined for a negative char, which a byte of UTF-8 text can be.
  if (!std::isalpha(static_cast<unsigned char>(o[i]))) return false;
  for (; i < o.size() && o[i] != '='; ++i)
    if (!std::isalnum(static_cast<unsigned char>(o[i])) && o[i] != '-') return false;
  // Without a '=' the loop above has already reached the end and this one does nothing. With one
  // it starts on the '=' itself, which is why '=' is among the characters let through: of
  // "--time=01:00:00" the name is checked above and "=01:00:00" here.
  for (; i < o.size(); ++i) {
    const char c = o[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("=_.:,/@+%-").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// A '#' starts a comment unless it stands between double quotes, so that a
// value written "base#1.dat" keeps it.
std::size_t comment_at(const std::string& raw) {
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Each double quote flips the state, so the line a "b#c" # d is cut at the second '#'. A quote
    // left open hides the '#' characters after it, but only on its own line, as the state starts
    // afresh with each call.
    if (raw[i] == '"') quoted = !quoted;
    if (raw[i] == '#' && !quoted) return i;
  }
  return raw.size();
}

// Turns the flat list from read_plan_lines into one Plan, sending each line to the handler of its
// section. The handlers fill plan_ as they go and a bad line leaves by an exception, so a
// half-filled plan is never returned. An object is meant for one read(), since plan_ and seen_ are
// not reset.
class PlanReader : PlanFile {
 public:
  explicit PlanReader(const fs::path& file) : PlanFile(file) { plan_.file = file; }

  Plan read() {
    for (const PlanLine& l :
         read_plan_lines(plan_.file, {"sample", "summary", "slurm"}, {"slurm"})) {
      if (l.section.empty())
        top(l.line, l.key, l.value);
      else if (l.section == "summary")
        summary(l.line, l.key, l.value);
      else if (l.section == "sample")
        sample(l.line, l.key, l.value);
      else
        slurm(l.line, l.key, l.value);
    }
    // What must be present is checked only after the last line, because the names may come in any
    // order.
    if (plan_.dataset.empty())
      throw InputError(file_ + ": dataset: the plan names no base data set ('dataset = FILE')");
    // A threshold of 0 is allowed and is also the default, so the value cannot tell whether one
    // was given; the flag does.
    if (!have_threshold_)
      throw InputError(
          file_ +
          ": threshold in [summary]: the plan gives no concentration threshold for the plume "
          "area and the maps ('threshold = 1.0')");
    // With no output named, the plan "site/wells.txt" gets "site/wells_runs", next to the plan.
    if (plan_.output.empty()) {
      const std::string stem = plan_.file.stem().string();
      plan_.output = base_ / (stem + "_runs");
    }
    return plan_;
  }

 private:
  void top(int line, const std::string& key, const std::string& value) {
    if (key == "dataset") {
      plan_.dataset = path_of(value);
    } else if (key == "members") {
      plan_.members = path_of(value);
      plan_.members_line = line;
    } else if (key == "output") {
      plan_.output = path_of(value);
    } else {
      fail(line, key, "unknown name; the plan's first part knows dataset, members and output");
    }
  }

  void summary(int line, const std::string& key, const std::string& value) {
    const std::string item = key + " in [summary]";
    if (key == "threshold") {
      plan_.threshold = number(line, item, value);
      if (plan_.threshold < 0) fail(line, item, "a concentration threshold must not be negative");
      have_threshold_ = true;
    } else if (key == "maps") {
      if (value == "yes")
        plan_.maps = true;
      else if (value == "no")
        plan_.maps = false;
      else
        fail(line, item, "expected yes or no, found '" + value + "'");
    } else {
      fail(line, key, "unknown name in [summary]; it knows threshold and maps");
    }
  }

  void sample(int line, const std::string& key, const std::string& value) {
    // Taken before anything else in the section, so a column called "seed" cannot be sampled.
    if (key == "seed") {
      uint64_t s = 0;
      // For an unsigned type from_chars takes no sign, and it reports a value beyond 64 bits in
      // ec. Comparing r.ptr with the end refuses a tail: "12x" would otherwise read as 12.
      const auto r = std::from_chars(value.data(), value.data() + value.size(), s);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size())
        fail(line, "seed in [sample]",
             "expected a whole number of 0 or more, found '" + value + "'");
      plan_.seed = s;
      plan_.have_seed = true;
      return;
    }
    Distribution d;
    d.column = key;
    d.line = line;
    const std::string item = key + " in [sample]";
    const std::vector<std::string> w = words(value);
    const std::string& shape = w[0];
    if (shape == "uniform")
      d.shape = Shape::uniform;
    else if (shape == "loguniform")
      d.shape = Shape::loguniform;
    else if (shape == "normal")
      d.shape = Shape::normal;
    else if (shape == "lognormal")
      d.shape = Shape::lognormal;
    else
      fail(line, item,
           "unknown distribution '" + shape +
               "'; expected uniform, loguniform, normal or lognormal");
    const bool bounds_only = d.shape == Shape::uniform || d.shape == Shape::loguniform;
    // The count includes the name of the shape: "uniform 5 20" has 3 words, "normal 0.1 0.03 0
    // 0.2" has 5. Four words, which would be a single cut-off bound, are refused for every shape.
    // This must stand before w[1] to w[4] are read.
    if (bounds_only ? w.size() != 3 : (w.size() != 3 && w.size() != 5))
      fail(line, item,
           bounds_only ? shape + " takes two numbers, the lower and the upper bound"
                       : shape + " takes two numbers (" +
                             (d.shape == Shape::normal ? "mean and standard deviation"
                                                       : "mean and standard deviation of ln x") +
                             "), then optionally the lower and the upper bound");
    d.a = number(line, item, w[1]);
    d.b = number(line, item, w[2]);
    if (w.size() == 5) {
      d.bounded = true;
      d.low = number(line, item, w[3]);
      d.high = number(line, item, w[4]);
      // Written as a negated "less than" so that equal bounds are refused as well, and so would be
      // a NaN, for which the comparison is false. The checks below follow the same form.
      if (!(d.low < d.high)) fail(line, item, "the lower bound must lie below the upper bound");
      // Only the upper bound has to be above 0: a lower bound of 0 or less cuts nothing off a
      // value that is positive anyway.
      if (d.shape == Shape::lognormal && !(d.high > 0))
        fail(line, item, "a log-normal value is positive: the upper bound must be above 0");
    }
    // For the two uniform shapes a and b are themselves the bounds; bounded stays false and low
    // and high stay unset.
    if (bounds_only && !(d.a < d.b))
      fail(line, item, "the lower bound must lie below the upper bound");
    if (d.shape == Shape::loguniform && !(d.a > 0))
      fail(line, item, "log-uniform bounds must be above 0");
    if (!bounds_only && !(d.b > 0)) fail(line, item, "the standard deviation must be above 0");
    // Asked last, when the numbers and bounds already fit the shape. A text that is not empty is
    // the reason for refusing the distribution.
    const std::string why = drawable(d);
    if (!why.empty()) fail(line, item, why);
    plan_.sample.push_back(d);
  }

  void slurm(int line, const std::string& key, const std::string& value) {
    if (key == "max_tasks") {
      // Repeats in [slurm] are let through by read_plan_lines, because option may stand there many
      // times, so max_tasks needs its own check.
      if (!seen_.insert("slurm/max_tasks").second)
        fail(line, "max_tasks in [slurm]", "given twice");
      std::size_t n = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 1 || n > MOST_MEMBERS)
        fail(line, "max_tasks in [slurm]",
             "expected a whole number from 1 to " + std::to_string(MOST_MEMBERS) + ", found '" +
                 value + "'");
      plan_.max_tasks = n;
      return;
    }
    if (key != "option") fail(line, key, "unknown name in [slurm]; it knows option and max_tasks");
    if (!safe_option(value))
      fail(
          line, "option in [slurm]",
          "expected one sbatch option written '--name' or '--name=value' without blanks, quotes or "
          "shell characters, found '" +
              value + "'");
    plan_.slurm_options.push_back(value);
  }

  Plan plan_;
  std::set<std::string> seen_;
  bool have_threshold_ = false;
};

}  // namespace

std::string trim(const std::string& s) {
  // The carriage return counts as a blank, so a plan with Windows line ends reads the same. For "
  // ab " b is 1 and the last kept position is 2, which leaves 2 characters.
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
    // The two positions are equal only when the text ends in blanks; without the test an empty
    // last word would be added.
    if (e > p) w.push_back(s.substr(p, e - p));
    p = e;
  }
  return w;
}

std::vector<PlanLine> read_plan_lines(const fs::path& file,
                                      const std::vector<std::string>& sections,
                                      const std::vector<std::string>& repeatable) {
  const std::string name = file.string();
  const auto fail = [&](int line, const std::string& item, const std::string& what) {
    throw_input_error(name, line, 0, item, what);
  };
  std::error_code ec;
  // Asked first because on some platforms a folder opens as a stream without an error. With ec a
  // missing file does not throw here and is reported by the open below.
  if (fs::is_directory(file, ec)) throw FileError(name + ": is a folder, not a plan");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError(name + ": cannot open the plan for reading");
  std::string known;
  // Builds the list for the message on an unknown section, such as "[sample], [summary] and
  // [slurm]".
  for (std::size_t k = 0; k < sections.size(); ++k)
    known += (k == 0 ? "" : k + 1 == sections.size() ? " and " : ", ") + ("[" + sections[k] + "]");
  std::vector<PlanLine> out;
  std::set<std::string> seen;
  std::string raw, section;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (line == 1 && raw.starts_with("\xEF\xBB\xBF"))
      raw.erase(0, 3);  // an editor's byte-order mark
    // The comment is cut off before trimming, so blanks in front of the '#' go too and a line
    // holding only a comment becomes empty and is skipped.
    const std::string text = trim(raw.substr(0, comment_at(raw)));
    if (text.empty()) continue;
    if (text.front() == '[') {
      if (text.back() != ']')
        fail(line, "a section header", "expected ']' at the end of '" + text + "'");
      // The section holds until the next header, and "[]" is no way back to the part before the
      // first one: its empty name is not among those read_plan asks for.
      section = trim(text.substr(1, text.size() - 2));
      if (std::find(sections.begin(), sections.end(), section) == sections.end())
        fail(line, "section [" + section + "]", "unknown section; the plan knows " + known);
      continue;
    }
    // Only the first '=' separates name and value, so "option = --mem=4G" gives the name "option"
    // and the value "--mem=4G".
    const auto eq = text.find('=');
    if (eq == std::string::npos) fail(line, "'" + text + "'", "expected 'name = value'");
    const std::string key = trim(text.substr(0, eq));
    std::string value = trim(text.substr(eq + 1));
    // The length test keeps a single '"' from counting as both ends. A value of two quotes with
    // nothing between them becomes empty here and is refused below.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (key.empty()) fail(line, "'" + text + "'", "expected a name before '='");
    const std::string where = section.empty() ? key : key + " in [" + section + "]";
    if (value.empty()) fail(line, where, "expected a value after '='");
    const bool again = std::find(repeatable.begin(), repeatable.end(), section) != repeatable.end();
    // The section is part of the entry, so the same name may stand once in each of two sections.
    if (!again && !seen.insert(section + "/" + key).second) fail(line, where, "given twice");
    out.push_back({line, section, key, value});
  }
  return out;
}

void PlanFile::fail(int line, const std::string& item, const std::string& what) const {
  throw_input_error(file_, line, 0, item, what);
}

fs::path PlanFile::path_of(const std::string& v) const {
  // For a plan named without a folder base_ is empty, and the path stays relative to the current
  // folder.
  return fs::path(v).is_absolute() ? fs::path(v) : base_ / v;
}

double PlanFile::number(int line, const std::string& item, const std::string& t) const {
  double v = 0;
  if (!plain_number(t, v)) fail(line, item, "expected a number, found '" + t + "'");
  return v;
}

Plan read_plan(const fs::path& file) { return PlanReader(file).read(); }

}  // namespace tmx::ensemble
