// The plan file: "key = value" lines, "#" starts a comment, "[parameters]"
// and "[solver]" open their sections.
#include "calibrate/plan.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>

#include "ensemble/members.hpp"
#include "model/errors.hpp"

namespace tmx::calibrate {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& s) {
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
    if (e > p) w.push_back(s.substr(p, e - p));
    p = e;
  }
  return w;
}

class PlanReader {
 public:
  explicit PlanReader(const fs::path& file) : file_(file.string()) {
    plan_.file = file;
    base_ = file.parent_path();
  }

  Plan read() {
    std::error_code ec;
    if (fs::is_directory(plan_.file, ec)) throw FileError(file_ + ": is a folder, not the plan");
    std::ifstream in(plan_.file, std::ios::binary);
    if (!in) throw FileError(file_ + ": cannot open the plan for reading");
    std::string raw, section;
    int line = 0;
    while (std::getline(in, raw)) {
      ++line;
      const auto hash = raw.find('#');
      const std::string text = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
      if (text.empty()) continue;
      if (text.front() == '[') {
        if (text.back() != ']')
          fail(line, "a section header", "expected ']' at the end of '" + text + "'");
        section = trim(text.substr(1, text.size() - 2));
        if (section != "parameters" && section != "solver")
          fail(line, "section [" + section + "]",
               "unknown section; the plan knows [parameters] and [solver]");
        continue;
      }
      const auto eq = text.find('=');
      if (eq == std::string::npos) fail(line, "'" + text + "'", "expected 'name = value'");
      const std::string key = trim(text.substr(0, eq));
      const std::string value = trim(text.substr(eq + 1));
      if (key.empty()) fail(line, "'" + text + "'", "expected a name before '='");
      const std::string where = section.empty() ? key : key + " in [" + section + "]";
      if (value.empty()) fail(line, where, "expected a value after '='");
      if (!seen_.insert(section + "/" + key).second) fail(line, where, "given twice");
      if (section.empty())
        top(line, key, value);
      else if (section == "parameters")
        parameter(line, key, value);
      else
        solver(line, key, value);
    }
    if (plan_.dataset.empty())
      throw InputError(file_ + ": dataset: the plan names no data set ('dataset = FILE')");
    if (plan_.observed.empty())
      throw InputError(file_ +
                       ": observed: the plan names no observations ('observed = FILE.csv')");
    if (plan_.parameters.empty())
      throw InputError(
          file_ +
          ": [parameters]: the plan names no parameter to estimate ('BETA = 10 1 100 log')");
    if (plan_.output.empty()) plan_.output = base_ / (plan_.file.stem().string() + "_calibration");
    return plan_;
  }

 private:
  [[noreturn]] void fail(int line, const std::string& item, const std::string& what) const {
    throw_input_error(file_, line, 0, item, what);
  }

  fs::path path_of(const std::string& v) const {
    return fs::path(v).is_absolute() ? fs::path(v) : base_ / v;
  }

  double number(int line, const std::string& item, const std::string& t) const {
    double v = 0;
    if (!ensemble::plain_number(t, v)) fail(line, item, "expected a number, found '" + t + "'");
    return v;
  }

  void top(int line, const std::string& key, const std::string& value) {
    if (key == "dataset")
      plan_.dataset = path_of(value);
    else if (key == "observed")
      plan_.observed = path_of(value);
    else if (key == "output")
      plan_.output = path_of(value);
    else
      fail(line, key, "unknown name; the plan's first part knows dataset, observed and output");
  }

  void parameter(int line, const std::string& key, const std::string& value) {
    const std::string item = key + " in [parameters]";
    const std::vector<std::string> w = words(value);
    if (w.size() != 3 && !(w.size() == 4 && w[3] == "log"))
      fail(line, item,
           w.size() == 4
               ? "expected 'log' after the bounds, found '" + w[3] + "'"
               : "expected the start value, the lower and the upper bound, then optionally 'log'");
    Parameter p;
    p.name = key;
    p.line = line;
    p.start = number(line, item, w[0]);
    p.lower = number(line, item, w[1]);
    p.upper = number(line, item, w[2]);
    p.log = w.size() == 4;
    if (!(p.lower < p.upper)) fail(line, item, "the lower bound must lie below the upper bound");
    if (!(p.start >= p.lower && p.start <= p.upper))
      fail(line, item, "the start value must lie within the bounds");
    if (p.log && !(p.lower > 0))
      fail(line, item, "a log parameter is positive: the lower bound must be above 0");
    plan_.parameters.push_back(p);
  }

  void solver(int line, const std::string& key, const std::string& value) {
    const std::string item = key + " in [solver]";
    Solver& s = plan_.solver;
    if (key == "max_iterations") {
      int n = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 1)
        fail(line, item, "expected a whole number of 1 or more, found '" + value + "'");
      s.max_iterations = n;
      return;
    }
    double* target = key == "objective_tolerance"   ? &s.objective_tolerance
                     : key == "parameter_tolerance" ? &s.parameter_tolerance
                     : key == "derivative_step"     ? &s.derivative_step
                                                    : nullptr;
    if (!target)
      fail(line, key,
           "unknown name in [solver]; it knows max_iterations, objective_tolerance, "
           "parameter_tolerance and "
           "derivative_step");
    const double v = number(line, item, value);
    if (!(v > 0 && v < 1))
      fail(line, item, "expected a number above 0 and below 1, found '" + value + "'");
    *target = v;
  }

  std::string file_;
  fs::path base_;
  Plan plan_;
  std::set<std::string> seen_;
};

}  // namespace

Plan read_plan(const fs::path& file) { return PlanReader(file).read(); }

}  // namespace tmx::calibrate
