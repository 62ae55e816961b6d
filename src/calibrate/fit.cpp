/*
 * Fits the plan's parameters to the observations by weighted least squares within bounds, with the
 * model runs supplying both simulated values and derivatives. The search works in q, the logarithm
 * of a log parameter and the plain value of any other, while runs and reports use p. Ceres asks
 * Residuals for values and derivatives, Residuals has the points run in batches by Runner, and
 * Watch records each iteration and decides when to stop. Residuals and Watch write into the same
 * Fit. The start run must be remembered before the solve, and statistics() needs the estimate,
 * objective and Jacobian that fit() stores first.
 */
#include "calibrate/fit.hpp"

#include <ceres/ceres.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <boost/math/distributions/students_t.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <streambuf>
#include <thread>

#include "maps/draw.hpp"
#include "maps/maps.hpp"
#include "model/errors.hpp"

namespace tmx::calibrate {

namespace fs = std::filesystem;

namespace {

// Marks a statistic that could not be computed; readers test for it with isfinite.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A value as a member's data set gets it: the shortest text that reads back
// as the same double.
std::string text_of(double v) { return maps::num(v); }

// Without a buffer each character reaches overflow(), and not_eof() makes even an end-of-file
// value count as success, so the stream never goes bad.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

}  // namespace

// For messages only, since digits are lost: 1234567 becomes 1.23457e+06. Values meant for a data
// set go through text_of().
std::string six_digits(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// A log parameter needs a start and bounds above 0. Its equal steps in q are equal ratios in p:
// from p = 100, adding 0.01 to q gives about 101.005.
double to_q(const Parameter& p, double v) { return p.log ? std::log(v) : v; }
double to_p(const Parameter& p, double q) { return p.log ? std::exp(q) : q; }

// Builds in memory the ensemble that a members file would otherwise describe, with one column per
// parameter in the plan's order. Every point given to text() or run() must list its values in that
// order.
Runner::Runner(const Plan& plan, const ensemble::Base& base,
               const std::vector<ensemble::Column>& columns, const maps::Observed& observed,
               const ensemble::Program& program, unsigned jobs, const fs::path& folder)
    : observed_(observed), program_(program), jobs_(std::max(1u, jobs)) {
  e_.plan.file = plan.file;
  e_.plan.dataset = plan.dataset;
  e_.plan.output = folder;
  e_.base = base;
  e_.columns = columns;
  e_.members.file = plan.file.string();
  for (const Parameter& p : plan.parameters) e_.members.columns.push_back(p.name);
}

std::string Runner::text(const std::vector<double>& p) const {
  ensemble::MemberRow row;
  for (double v : p) row.values.push_back(text_of(v));
  return ensemble::member_text(e_.base, e_.columns, e_.members, row);
}

// Runs one member per point and returns the results in the order of the points. A run that fails
// or cannot be read does not throw from the reading stage: its Evaluation keeps ok unset and
// carries the message.
std::vector<Evaluation> Runner::run(const std::vector<std::vector<double>>& points) {
  const std::size_t k = points.size();
  e_.members.rows.assign(k, {});
  // Slot names are only ever added, and each call starts again at slot_00, so the folders number
  // no more than the largest batch. A single trial run followed by a batch of 3 uses slot_00, then
  // slot_00 to slot_02. The results must therefore be read before the next call reuses the
  // folders.
  while (e_.names.size() < k) {
    char name[32];
    std::snprintf(name, sizeof name, "slot_%02zu", e_.names.size());
    e_.names.push_back(name);
  }
  std::vector<std::size_t> which;
  for (std::size_t i = 0; i < k; ++i) {
    for (double v : points[i]) e_.members.rows[i].values.push_back(text_of(v));
    which.push_back(i);
  }
  Discard none;
  std::ostream quiet(&none);
  const std::vector<ensemble::Outcome> done =
      ensemble::run_members(program_, e_, which, jobs_, false, quiet, false);
  // Failed runs count as well.
  runs_ += k;
  // Each finished run is read as terramix-maps reads it, on as many threads.
  std::vector<Evaluation> out(k);
  // Threads claim the next unread index from this counter and write only to the element of that
  // index, so the results need no lock.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < k;) {
      Evaluation& ev = out[i];
      if (done[i].status != EXIT_COMPLETE) {
        ev.message = "status " + std::to_string(done[i].status) +
                     (done[i].message.empty() ? std::string() : ": " + done[i].message);
        continue;
      }
      const fs::path dir = e_.folder(i);
      try {
        maps::FinishedRun fr =
            maps::read_finished_run((dir / ensemble::MEMBER_DATASET).string(),
                                    (dir / ensemble::MEMBER_REPORT).string(), dir.string());
        // The member is the plan's data set with other values: messages name that.
        fr.ds.file = e_.plan.dataset.string();
        // The residuals pair sim[i] with observation row i, so the values must stay in the order
        // of the rows.
        ev.sim = maps::simulated(observed_, fr.ds, fr.maps());
        ev.ok = true;
      } catch (const InputError& x) {
        // This handler has to precede the general one, which would otherwise catch the input error
        // and lose the mark that tells a refusal from another failure.
        ev.refused = true;
        ev.message = x.what();
      } catch (const std::exception& x) {
        ev.message = x.what();
      }
    }
  };
  {
    // This thread reads too: a trial step's single run starts no thread.
    std::vector<std::jthread> threads;
    // No more threads than points are used, and the loop starts at 1 because this thread is one of
    // them. The jthreads join at the end of the block, before the results are returned.
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(jobs_, k));
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
    work();
  }
  return out;
}

namespace {

// The residuals sqrt(w) (sim - obs) and their Jacobian in q, from the runs.
// Ceres asks for the residuals alone at a trial step and for both at the
// point it accepts; the trial's runs are kept, so only the n perturbed runs
// are made then, all at once.
class Residuals : public ceres::CostFunction {
 public:
  Residuals(const Plan& plan, const maps::Observed& obs, Runner& runner, Fit& log,
            const std::function<void(const std::string&)>& progress)
      : plan_(plan), obs_(obs), runner_(runner), log_(log), progress_(progress) {
    // Ceres sees one residual per observation and a single parameter block holding all of q.
    set_num_residuals(static_cast<int>(obs.rows.size()));
    mutable_parameter_block_sizes()->push_back(static_cast<int>(plan.parameters.size()));
  }

  // Keeps the latest eight points, failed ones included. Adding one may move or drop entries, so a
  // pointer from cached() is valid only until the next call here.
  void remember(const std::vector<double>& q, const Evaluation& ev) const {
    if (cache_.size() >= 8) cache_.erase(cache_.begin());
    cache_.emplace_back(q, ev);
  }

  // Exact comparison is enough because a hit is wanted only when the very same vector comes back;
  // a miss costs one more run, not a wrong result.
  const Evaluation* cached(const std::vector<double>& q) const {
    for (const auto& [at, ev] : cache_)
      if (at == q) return &ev;
    return nullptr;
  }

  std::vector<double> p_of(const std::vector<double>& q) const {
    std::vector<double> p(q.size());
    for (std::size_t j = 0; j < q.size(); ++j) p[j] = to_p(plan_.parameters[j], q[j]);
    return p;
  }

  // Forward differences; backward where the forward point leaves the bounds
  // or its run fails. A column whose runs both fail stays 0 and is reported.
  double increment(std::size_t j, double q) const {
    // A step of 0.01 adds 0.01 to the q of a log parameter, about 1 % of p. Another parameter at
    // 20 moves by 0.2, and one at 0 takes 0.01 of its range, since a relative step there would be
    // zero.
    const Parameter& par = plan_.parameters[j];
    const double s = plan_.solver.derivative_step;
    if (par.log) return s;
    return q != 0 ? s * std::fabs(q) : s * (par.upper - par.lower);
  }

  // Returns false only when the run at q itself failed, which Ceres treats as a step it cannot
  // evaluate. Failed derivative runs do not make the call fail. Either level of the Jacobian
  // pointer may be null when residuals alone are wanted.
  bool Evaluate(double const* const* x, double* residuals, double** jacobians) const override {
    const std::size_t n = plan_.parameters.size(), m = obs_.rows.size();
    const std::vector<double> q(x[0], x[0] + n);
    const bool jac = jacobians != nullptr && jacobians[0] != nullptr;
    const Evaluation* hit = cached(q);
    // The cached run is needed besides the stored Jacobian, because the residuals are rebuilt from
    // its simulated values. The stored matrix already includes the weights.
    if (jac && q == jacobian_at_ && hit) {
      // The estimate's Jacobian is asked for again after the last step.
      for (std::size_t i = 0; i < m; ++i)
        residuals[i] = std::sqrt(obs_.rows[i].weight) * (hit->sim[i] - obs_.rows[i].value);
      std::copy(jacobian_.begin(), jacobian_.end(), jacobians[0]);
      return true;
    }
    // The point itself goes first if it is not cached, followed by one perturbed point per
    // parameter, so that a single batch covers them all.
    std::vector<std::vector<double>> points;
    if (!hit) points.push_back(p_of(q));
    std::vector<double> h(n);
    if (jac)
      for (std::size_t j = 0; j < n; ++j) {
        const Parameter& par = plan_.parameters[j];
        h[j] = increment(j, q[j]);
        // With q = 0.99, a step of 0.02 and an upper bound of 1, the run is made at 0.97 instead.
        // The sign stays in h, so the quotient below needs no separate case.
        if (q[j] + h[j] > to_q(par, par.upper)) h[j] = -h[j];
        std::vector<double> qj = q;
        qj[j] += h[j];
        points.push_back(p_of(qj));
      }
    std::vector<Evaluation> ev = points.empty() ? std::vector<Evaluation>{} : runner_.run(points);
    Evaluation base;
    if (hit) {
      base = *hit;
    } else {
      base = ev.front();
      // Dropping the base run lines ev up with the parameters: ev[j] is now the run with parameter
      // j perturbed.
      ev.erase(ev.begin());
      remember(q, base);
    }
    if (!base.ok) {
      failed("at " + point_text(p_of(q)) + ": " + base.message, "the step is shortened");
      return false;
    }
    for (std::size_t i = 0; i < m; ++i)
      residuals[i] = std::sqrt(obs_.rows[i].weight) * (base.sim[i] - obs_.rows[i].value);
    if (!jac) return true;
    // Failed perturbed runs: the other side, all at once.
    std::vector<std::size_t> retry;
    std::vector<std::vector<double>> again;
    for (std::size_t j = 0; j < n; ++j)
      if (!ev[j].ok) {
        log_.failures.push_back("derivative of " + plan_.parameters[j].name + " at " +
                                point_text(p_of(q)) + ": " + ev[j].message);
        const Parameter& par = plan_.parameters[j];
        // The mirrored point is tried only inside the bounds; otherwise the failed run stays in
        // ev[j] and its column becomes zero.
        if (q[j] - h[j] < to_q(par, par.lower) || q[j] - h[j] > to_q(par, par.upper)) continue;
        h[j] = -h[j];
        std::vector<double> qj = q;
        qj[j] += h[j];
        retry.push_back(j);
        again.push_back(p_of(qj));
      }
    if (!again.empty()) {
      const std::vector<Evaluation> ev2 = runner_.run(again);
      for (std::size_t k = 0; k < retry.size(); ++k) {
        // The second result replaces the first even if it failed too, and h already has the sign
        // of the second point.
        ev[retry[k]] = ev2[k];
        if (!ev2[k].ok)
          log_.failures.push_back("derivative of " + plan_.parameters[retry[k]].name +
                                  " (other side): " + ev2[k].message);
      }
    }
    double* J = jacobians[0];
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t i = 0; i < m; ++i) {
        // A simulated value going from 10.0 to 10.3 over h = 0.2 gives 1.5, and a weight of 4
        // doubles it to 3. Rows are observations and columns parameters, stored row by row as
        // Ceres expects. A zero column later leaves the parameter marked unidentifiable.
        const double d = ev[j].ok ? (ev[j].sim[i] - base.sim[i]) / h[j] : 0.0;
        J[i * n + j] = std::sqrt(obs_.rows[i].weight) * d;
      }
    // Point and matrix are stored together, and only after a complete evaluation, so the early
    // return above never pairs a point with another point's derivatives.
    jacobian_at_ = q;
    jacobian_.assign(J, J + m * n);
    return true;
  }

  // Takes values in p, so callers holding q convert them first.
  std::string point_text(const std::vector<double>& p) const {
    std::string s;
    for (std::size_t j = 0; j < p.size(); ++j)
      s += (j ? ", " : "") + plan_.parameters[j].name + " = " + six_digits(p[j]);
    return s;
  }

 private:
  // For failures at the point itself, which are reported at once; failed derivative runs go into
  // the log alone.
  void failed(const std::string& what, const std::string& then) const {
    log_.failures.push_back(what);
    progress_("failed run " + what + "; " + then);
  }

  // The references must outlive this object; fit() holds or receives all of them for the whole
  // solve.
  const Plan& plan_;
  const maps::Observed& obs_;
  Runner& runner_;
  Fit& log_;
  const std::function<void(const std::string&)>& progress_;
  mutable std::vector<std::pair<std::vector<double>, Evaluation>>
      cache_;  // the latest points run, oldest first
  // Mutable because Evaluate() is const in the Ceres interface. The caches have no lock and rely
  // on Ceres evaluating with one thread.
  mutable std::vector<double> jacobian_at_, jacobian_;
};

// Records each iteration and applies the plan's stopping rules after every
// accepted step.
class Watch : public ceres::IterationCallback {
 public:
  Watch(const Plan& plan, const Residuals& res, const double* x, Fit& fit,
        const std::function<void(const std::string&)>& progress)
      : plan_(plan), res_(res), x_(x), fit_(fit), progress_(progress) {}

  ceres::CallbackReturnType operator()(const ceres::IterationSummary& s) override {
    const std::size_t n = plan_.parameters.size();
    // x_ points at the block that Ceres solves in, which is current here only because the solver
    // is told to update it at every iteration.
    const std::vector<double> p = res_.p_of(std::vector<double>(x_, x_ + n));
    // Ceres' cost is half the sum of squares, so doubling it gives the objective as fit() computes
    // it.
    Iteration it{s.iteration, 2 * s.cost, s.iteration == 0 || s.step_is_successful, p};
    fit_.iterations.push_back(it);
    char line[160];
    std::snprintf(line, sizeof line, "iteration %2d: objective %.6g%s", s.iteration, it.objective,
                  s.iteration == 0       ? " (start)"
                  : s.step_is_successful ? ""
                                         : " (step refused, shortened)");
    progress_(line + std::string(s.step_is_successful || s.iteration == 0
                                     ? "; " + res_.point_text(p)
                                     : ""));
    // A refused step leaves the point where it was; without this return it would be compared with
    // itself and taken for convergence. The start only sets the reference for the first accepted
    // step.
    if (s.iteration == 0 || !s.step_is_successful) {
      if (s.iteration == 0) prev_ = p;
      return ceres::SOLVER_CONTINUE;
    }
    // The change is the old cost minus the new one, so the sum restores the old: 50 after a drop
    // of 2 means 52 before, a relative change of about 0.038.
    const double before = s.cost + s.cost_change;
    if (s.cost == 0) return done(Stop::objective, "converged: the objective is 0");
    const double tol = plan_.solver.objective_tolerance;
    if (before > 0 && std::fabs(s.cost_change) <= tol * before)
      return done(Stop::objective, "converged: the objective changed by less than " + text_of(tol) +
                                       " of itself (objective_tolerance)");
    const double ptol = plan_.solver.parameter_tolerance;
    bool small = true;
    for (std::size_t j = 0; j < n; ++j) {
      const Parameter& par = plan_.parameters[j];
      // Changes are measured in p against the previous accepted value, or against the range if
      // that value was 0. With a tolerance of 0.01, going from 20 to 20.1 is small, as 0.1 is
      // below 0.2; one larger change keeps the fit going.
      const double ref = prev_[j] != 0 ? std::fabs(prev_[j]) : par.upper - par.lower;
      small = small && std::fabs(p[j] - prev_[j]) <= ptol * ref;
    }
    prev_ = p;
    if (small)
      return done(Stop::parameters, "converged: every parameter changed by less than " +
                                        text_of(ptol) + " of its value (parameter_tolerance)");
    return ceres::SOLVER_CONTINUE;
  }

 private:
  // Reason and text must be set here, because the resulting USER_SUCCESS makes fit() leave them as
  // they are.
  ceres::CallbackReturnType done(Stop why, const std::string& text) {
    fit_.stop = why;
    fit_.stop_text = text;
    return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
  }

  const Plan& plan_;
  const Residuals& res_;
  const double* x_;
  Fit& fit_;
  const std::function<void(const std::string&)>& progress_;
  std::vector<double> prev_;
};

}  // namespace

// The start must be a successful run at the plan's start values, since its simulated values become
// the first residuals without being checked against the plan.
Fit fit(const Plan& plan, const maps::Observed& observed, Runner& runner, const Evaluation& start,
        const std::function<void(const std::string&)>& progress) {
  const std::size_t n = plan.parameters.size(), m = observed.rows.size();
  Fit f;
  f.m = m;
  f.n = n;
  std::vector<double> x(n);
  for (std::size_t j = 0; j < n; ++j) x[j] = to_q(plan.parameters[j], plan.parameters[j].start);
  // The problem does not own the cost function: it is asked for the Jacobian
  // at the estimate afterwards.
  Residuals res(plan, observed, runner, f, progress);
  // Stored under exactly the vector Ceres begins with, so the first evaluation finds it and makes
  // only the derivative runs.
  res.remember(x, start);
  ceres::Problem::Options po;
  po.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(po);
  problem.AddResidualBlock(&res, nullptr, x.data());
  for (std::size_t j = 0; j < n; ++j) {
    const Parameter& par = plan.parameters[j];
    // The bounds are converted like the values; the logarithm keeps their order.
    problem.SetParameterLowerBound(x.data(), static_cast<int>(j), to_q(par, par.lower));
    problem.SetParameterUpperBound(x.data(), static_cast<int>(j), to_q(par, par.upper));
  }
  ceres::Solver::Options so;
  so.minimizer_type = ceres::TRUST_REGION;
  so.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  so.linear_solver_type = ceres::DENSE_QR;
  so.max_num_iterations = plan.solver.max_iterations;
  // The plan's rules stop the fit (the callback); Ceres' own are left at
  // their floor, where only an exact optimum meets them.
  so.function_tolerance = 0;
  so.parameter_tolerance = 0;
  so.gradient_tolerance = 0;
  so.max_num_consecutive_invalid_steps = 10;
  // Within bounds Ceres would search along a projected step, asking for the
  // gradient (n + 1 runs) at every trial point; the projected step alone is
  // tried instead, at the cost of one run.
  so.max_num_line_search_step_size_iterations = 0;
  so.logging_type = ceres::SILENT;
  so.minimizer_progress_to_stdout = false;
  // Watch reads the parameters through x, which Ceres would otherwise bring up to date only at the
  // end.
  so.update_state_every_iteration = true;
  // The parallel work lies inside Runner, and the caches in Residuals are not made for concurrent
  // calls.
  so.num_threads = 1;
  Watch watch(plan, res, x.data(), f, progress);
  so.callbacks.push_back(&watch);
  ceres::Solver::Summary summary;
  ceres::Solve(so, &problem, &summary);
  switch (summary.termination_type) {
    case ceres::USER_SUCCESS:
      break;
    case ceres::CONVERGENCE:
      f.stop = Stop::ceres;
      f.stop_text = "converged: " + summary.message;
      break;
    case ceres::NO_CONVERGENCE:
      f.stop = Stop::iterations;
      f.stop_text = "stopped at the iteration limit, max_iterations = " +
                    std::to_string(plan.solver.max_iterations);
      break;
    default:
      f.stop = Stop::failed;
      f.stop_text = "stopped without converging: " + summary.message;
      break;
  }
  f.estimate = res.p_of(x);
  // The Jacobian at the estimate (its residuals are known: only the n
  // perturbed runs are made).
  std::vector<double> r(m), J(m * n);
  double* jac[1] = {J.data()};
  const double* xs[1] = {x.data()};
  // No run is made if the last Jacobian already belongs to this point. When false comes back,
  // failures is not empty, because that path records its message first.
  if (!res.Evaluate(xs, r.data(), jac))
    throw FileError("the runs at the estimate failed: " + f.failures.back());
  f.sim.resize(m);
  f.phi = 0;
  f.jacobian.resize(m * n);
  for (std::size_t i = 0; i < m; ++i) {
    // Takes the weight out again, which needs it to be above 0: an observation of 10 with weight 4
    // and residual 3 gives a simulated 11.5. The stored Jacobian is then unweighted but still a
    // derivative by q.
    const double sw = std::sqrt(observed.rows[i].weight);
    f.sim[i] = observed.rows[i].value + r[i] / sw;
    f.phi += r[i] * r[i];
    for (std::size_t j = 0; j < n; ++j) f.jacobian[i * n + j] = J[i * n + j] / sw;
  }
  statistics(plan, observed, f);
  return f;
}

// Expects m, n, estimate, phi and jacobian to be filled in. Sensitivities come first because they
// choose the parameters that enter the covariance; the others keep NaN.
void statistics(const Plan& plan, const maps::Observed& observed, Fit& f) {
  const std::size_t m = f.m, n = f.n;
  Eigen::MatrixXd Jw(m, n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j)
      Jw(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
          std::sqrt(observed.rows[i].weight) * f.jacobian[i * n + j];
  // Composite scaled sensitivity: d sim / d p scaled by p, i.e. d sim / d ln p.
  f.css.assign(n, 0);
  double most = 0;
  for (std::size_t j = 0; j < n; ++j) {
    // The derivative by ln p is already scaled, so only plain parameters are multiplied by their
    // value. A column with squared norm 16 at p = 0.5 over 4 observations gives sqrt(16 * 0.25 /
    // 4) = 1.
    const double scale = plan.parameters[j].log ? 1.0 : f.estimate[j];
    f.css[j] = std::sqrt(Jw.col(static_cast<Eigen::Index>(j)).squaredNorm() * scale * scale /
                         static_cast<double>(m));
    most = std::max(most, f.css[j]);
  }
  f.unidentifiable.assign(n, false);
  std::vector<Eigen::Index> seen;
  for (std::size_t j = 0; j < n; ++j) {
    // Written as a negated comparison so that a NaN, or the case where every sensitivity is 0,
    // also counts as unidentifiable.
    f.unidentifiable[j] = !(f.css[j] > UNIDENTIFIABLE_CSS * most);
    if (!f.unidentifiable[j]) seen.push_back(static_cast<Eigen::Index>(j));
  }
  // An objective of 18 from 12 observations and 3 parameters gives 18 / 9 = 2.
  f.s2 = m > n ? f.phi / static_cast<double>(m - n) : NaN;
  f.se.assign(n, NaN);
  f.ci_low.assign(n, NaN);
  f.ci_high.assign(n, NaN);
  f.correlation.assign(n * n, NaN);
  const Eigen::Index k = static_cast<Eigen::Index>(seen.size());
  if (k == 0 || !(m > n)) return;
  // s^2 (J'WJ)^-1 over the parameters the observations see, inverted in
  // correlation form so that parameters of different units weigh alike.
  Eigen::MatrixXd A(k, k);
  for (Eigen::Index a = 0; a < k; ++a)
    for (Eigen::Index b = 0; b < k; ++b)
      A(a, b) =
          Jw.col(seen[static_cast<std::size_t>(a)]).dot(Jw.col(seen[static_cast<std::size_t>(b)]));
  // The entries are above 0, because a parameter with a zero column was left out; dividing by them
  // gives B a unit diagonal.
  const Eigen::VectorXd d = A.diagonal().cwiseSqrt();
  const Eigen::MatrixXd B = d.cwiseInverse().asDiagonal() * A * d.cwiseInverse().asDiagonal();
  Eigen::FullPivLU<Eigen::MatrixXd> lu(B);
  lu.setThreshold(1e-12);
  // Two parameters with proportional columns make B singular. All standard errors, intervals and
  // correlations then stay NaN, while the estimates and sensitivities remain.
  if (!lu.isInvertible()) return;
  const Eigen::MatrixXd C =
      f.s2 * (d.cwiseInverse().asDiagonal() * lu.inverse() * d.cwiseInverse().asDiagonal());
  const boost::math::students_t t_dist(static_cast<double>(m - n));
  // 2.5 % in each tail makes the 95 % interval; 9 degrees of freedom give about 2.262.
  const double t = boost::math::quantile(boost::math::complement(t_dist, 0.025));
  for (Eigen::Index a = 0; a < k; ++a) {
    const std::size_t j = static_cast<std::size_t>(seen[static_cast<std::size_t>(a)]);
    const Parameter& par = plan.parameters[j];
    // The interval is symmetric in q and not cut at the bounds. For a log parameter at 100 with
    // se_q = 0.1 and t = 2, it runs from about 81.9 to 122.1, with a standard error of 10 in p.
    const double q = to_q(par, f.estimate[j]), se_q = std::sqrt(C(a, a));
    // A log parameter's interval is the back-transformed one; its standard
    // error the first-order one in p.
    f.se[j] = par.log ? f.estimate[j] * se_q : se_q;
    f.ci_low[j] = to_p(par, q - t * se_q);
    f.ci_high[j] = to_p(par, q + t * se_q);
    // a and b count only the parameters kept, so both are mapped back to plan positions in the
    // full n by n table.
    for (Eigen::Index b = 0; b < k; ++b) {
      const std::size_t l = static_cast<std::size_t>(seen[static_cast<std::size_t>(b)]);
      f.correlation[j * n + l] = C(a, b) / std::sqrt(C(a, a) * C(b, b));
    }
  }
}

}  // namespace tmx::calibrate
