#pragma once
// Weighted least squares by Levenberg-Marquardt within the bounds (Ceres
// Solver), over the transformed parameters q (ln p for a log parameter, p
// otherwise). Every model run is an ensemble member in a slot folder of its
// own: the n + 1 runs of a Jacobian (forward differences) run in parallel,
// and Ceres is handed the residuals and the Jacobian they give.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibrate/plan.hpp"
#include "ensemble/ensemble.hpp"
#include "ensemble/runner.hpp"
#include "maps/observed.hpp"

namespace tmx::calibrate {

// A value as the console and messages show it: six significant digits.
std::string six_digits(double v);

double to_q(const Parameter& p, double v);
double to_p(const Parameter& p, double q);

// The simulated equivalents at one parameter vector, or why there are none.
struct Evaluation {
  bool ok = false;
  bool refused = false;  // the run is complete but the observations do not fit it (an input error)
  std::string message;   // the member's failure
  std::vector<double> sim;  // one per observation
};

// Runs the model at parameter vectors (values p, as the plan writes them),
// each in a slot folder under `folder`, `jobs` at a time.
class Runner {
 public:
  Runner(const Plan& plan, const ensemble::Base& base, const std::vector<ensemble::Column>& columns,
         const maps::Observed& observed, const ensemble::Program& program, unsigned jobs,
         const std::filesystem::path& folder);
  std::vector<Evaluation> run(const std::vector<std::vector<double>>& points);
  // The member's data set at p, as run.
  std::string text(const std::vector<double>& p) const;
  std::size_t runs() const { return runs_; }

 private:
  ensemble::Ensemble e_;
  const maps::Observed& observed_;
  const ensemble::Program& program_;
  unsigned jobs_;
  std::size_t runs_ = 0;
};

struct Iteration {
  int number = 0;
  double objective = 0;  // Phi at the iteration's point
  bool accepted = true;  // the step was taken
  std::vector<double> p;
};

enum class Stop { objective, parameters, ceres, iterations, failed };

struct Fit {
  std::vector<double> estimate;  // p
  std::vector<Iteration> iterations;
  Stop stop = Stop::iterations;
  std::string stop_text;              // said to the user
  std::vector<std::string> failures;  // members that failed on the way, with their messages
  std::vector<double> sim;            // at the estimate
  double phi = 0;
  std::size_t m = 0, n = 0;
  double s2 = 0;  // Phi / (m - n); NaN when m <= n
  // Sensitivities d sim_i / d q_j at the estimate, unweighted, row-major m by n.
  std::vector<double> jacobian;
  std::vector<double> se, ci_low, ci_high;  // NaN where the parameter cannot be estimated
  std::vector<double> correlation;          // n by n, NaN where undefined
  std::vector<double> css;                  // composite scaled sensitivities
  std::vector<bool> unidentifiable;
  bool converged() const {
    return stop == Stop::objective || stop == Stop::parameters || stop == Stop::ceres;
  }
};

// A share of the largest composite scaled sensitivity below which a parameter
// is named unidentifiable: the observations hardly see it.
inline constexpr double UNIDENTIFIABLE_CSS = 0.01;

// `start` holds the evaluation at the plan's start values (already run).
// `progress` gets one line per iteration.
Fit fit(const Plan& plan, const maps::Observed& observed, Runner& runner, const Evaluation& start,
        const std::function<void(const std::string&)>& progress);

// The statistics of a fit from its Jacobian, residuals and weights (filled
// into `f`: s2, se, ci, correlation, css, unidentifiable).
void statistics(const Plan& plan, const maps::Observed& observed, Fit& f);

}  // namespace tmx::calibrate
