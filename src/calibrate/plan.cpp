// The plan file in the ensemble plan's style: "[parameters]" and "[solver]"
// open its sections.
#include "calibrate/plan.hpp"

#include <charconv>
#include <cmath>

#include "ensemble/members.hpp"
#include "ensemble/plan.hpp"
#include "model/errors.hpp"

namespace tmx::calibrate {

namespace fs = std::filesystem;

namespace {

class PlanReader {
 public:
  explicit PlanReader(const fs::path& file) : file_(file.string()) {
    plan_.file = file;
    base_ = file.parent_path();
  }

  Plan read() {
    for (const ensemble::PlanLine& l :
         ensemble::read_plan_lines(plan_.file, {"parameters", "solver"})) {
      if (l.section.empty())
        top(l.line, l.key, l.value);
      else if (l.section == "parameters")
        parameter(l.line, l.key, l.value);
      else
        solver(l.line, l.key, l.value);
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
    const std::vector<std::string> w = ensemble::words(value);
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
};

}  // namespace

Plan read_plan(const fs::path& file) { return PlanReader(file).read(); }

}  // namespace tmx::calibrate
