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

// One reader serves one plan: read() fills plan_ line by line and hands back a copy. The checks
// here and in the handlers below count on fail() not returning, because the statements after it
// use the value just refused.
class PlanReader : ensemble::PlanFile {
 public:
  explicit PlanReader(const fs::path& file) : PlanFile(file) { plan_.file = file; }

  Plan read() {
    for (const ensemble::PlanLine& l :
         ensemble::read_plan_lines(plan_.file, {"parameters", "solver"})) {
      // A line before the first section header has an empty section. The last branch takes
      // whatever is left, so a section name added to the list above needs its own branch, or its
      // lines would be read as solver settings.
      if (l.section.empty())
        top(l.line, l.key, l.value);
      else if (l.section == "parameters")
        parameter(l.line, l.key, l.value);
      else
        solver(l.line, l.key, l.value);
    }
    // What is missing can be known only after the last line, so these three checks follow the
    // loop. An absent [solver] is no error: the defaults in Solver stand.
    if (plan_.dataset.empty())
      throw InputError(file_ + ": dataset: the plan names no data set ('dataset = FILE')");
    if (plan_.observed.empty())
      throw InputError(file_ +
                       ": observed: the plan names no observations ('observed = FILE.csv')");
    if (plan_.parameters.empty())
      throw InputError(
          file_ +
          ": [parameters]: the plan names no parameter to estimate ('BETA = 10 1 100 log')");
    // stem() drops the last extension, so a plan site.plan without an output line gets
    // site_calibration under base_.
    if (plan_.output.empty()) plan_.output = base_ / (plan_.file.stem().string() + "_calibration");
    return plan_;
  }

 private:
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
    // "1.0 0.2 5 log" splits into four words: start 1.0, bounds 0.2 and 5, log on. Three words
    // leave log off.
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
    // The comparisons are written negated so that a NaN fails them too. Equal bounds are refused,
    // while a start value lying on a bound passes.
    if (!(p.lower < p.upper)) fail(line, item, "the lower bound must lie below the upper bound");
    if (!(p.start >= p.lower && p.start <= p.upper))
      fail(line, item, "the start value must lie within the bounds");
    // With the order of the three values already checked, a positive lower bound makes all of them
    // positive, so each has a logarithm.
    if (p.log && !(p.lower > 0))
      fail(line, item, "a log parameter is positive: the lower bound must be above 0");
    plan_.parameters.push_back(p);
  }

  void solver(int line, const std::string& key, const std::string& value) {
    const std::string item = key + " in [solver]";
    Solver& s = plan_.solver;
    if (key == "max_iterations") {
      int n = 0;
      // from_chars stops at the first character it cannot use, so the end pointer must be compared
      // as well: "3.5" yields 3 but leaves ".5" and is refused. A number too large for int comes
      // back as an error code.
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
    // Both ends are excluded: 0 and 1 are refused. The setting is stored only after this test.
    if (!(v > 0 && v < 1))
      fail(line, item, "expected a number above 0 and below 1, found '" + value + "'");
    *target = v;
  }

  Plan plan_;
};

}  // namespace

Plan read_plan(const fs::path& file) { return PlanReader(file).read(); }

}  // namespace tmx::calibrate
