// Twin experiments: observations computed by the program itself from known
// values (a transmissivity factor of 1.7, a lagoon concentration of 60 mg/l),
// heads and concentrations at four wells at five times, and the calibration
// started from (1.0, 40).
#include "calibrate/calibrate_rig.hpp"
#include "maps/maps.hpp"

namespace tmx::calibrate::test {
namespace {

class Twin : public CalibrateRig {};

const char* const TWO = "TMRX* = 1.0 0.2 5 log\nCSRC(1) = 40 1 200\n";

double estimate(const std::map<std::string, std::map<std::string, std::string>>& t,
                const std::string& name, const std::string& column = "estimate") {
  const auto row = t.find(name);
  if (row == t.end() || !row->second.count(column) || row->second.at(column).empty())
    return std::nan("");
  return std::stod(row->second.at(column));
}

// Heads are weighted for a standard deviation of 0.01 ft, concentrations
// for 0.5 mg/l, each 1/sigma^2, as a consultant would weigh field data.
std::vector<double> weights(const std::vector<Site>& sites) {
  std::vector<double> w;
  for (const Site& s : sites) w.push_back(std::string(s.kind) == "head" ? 1e4 : 4);
  return w;
}

TEST_F(Twin, NoiseFreeObservationsGiveTheTruthBack) {
  const std::vector<Site> sites = four_wells_five_times();
  observations(sites, simulate({"TMRX*", "CSRC(1)"}, {1.7, 60}, sites), weights(sites));
  plan(TWO);
  ASSERT_EQ(calibrate(), 0) << err_.str() << out_.str();
  EXPECT_NE(out_.str().find("converged: "), std::string::npos) << out_.str();
  const auto t = table(dir_ / "fit" / "parameters.csv");
  EXPECT_NEAR(estimate(t, "TMRX*"), 1.7, 0.005 * 1.7);
  EXPECT_NEAR(estimate(t, "CSRC(1)"), 60, 0.005 * 60);
  // The final run is an ordinary run of the estimate, beside the tables,
  // which terramix-maps draws.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "fit" / "final" / "member.rep"));
  {
    const fs::path here = fs::current_path();
    fs::current_path(dir_ / "fit" / "final");
    std::ostringstream out, err;
    EXPECT_EQ(maps::run_maps({"member.dat", "member.rep"}, out, err), 0) << err.str();
    fs::current_path(here);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "fit" / "final" / "maps" / "index.html"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "fit" / "runs"));
  for (const char* f :
       {"correlation.csv", "sensitivities.csv", "residuals.csv", "iterations.csv", "index.html",
        "observed_vs_simulated.svg", "residuals.svg", "objective.svg"})
    EXPECT_TRUE(fs::is_regular_file(dir_ / "fit" / f)) << f;
}

TEST_F(Twin, WithSeededNoiseTheTruthLiesInsideTheIntervals) {
  // Heads with a standard deviation of 0.01 ft, concentrations of 0.5 mg/l,
  // each weighted 1/sigma^2; seed 2029.
  const std::vector<Site> sites = four_wells_five_times();
  std::vector<double> v = simulate({"TMRX*", "CSRC(1)"}, {1.7, 60}, sites), w;
  Noise noise(2029);
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const double sigma = std::string(sites[i].kind) == "head" ? 0.01 : 0.5;
    v[i] += sigma * noise();
    w.push_back(1 / (sigma * sigma));
  }
  observations(sites, v, w);
  plan(TWO);
  ASSERT_EQ(calibrate(), 0) << err_.str() << out_.str();
  const auto t = table(dir_ / "fit" / "parameters.csv");
  for (const auto& [name, truth] :
       {std::pair<std::string, double>{"TMRX*", 1.7}, {"CSRC(1)", 60.0}}) {
    const double lo = estimate(t, name, "ci_low"), hi = estimate(t, name, "ci_high");
    EXPECT_LT(lo, truth) << name;
    EXPECT_GT(hi, truth) << name;
    // The interval is a statement about the noise, not a blanket: it is
    // narrower than a tenth of the value.
    EXPECT_LT(hi - lo, 0.1 * truth) << name;
    EXPECT_GT(estimate(t, name, "standard_error"), 0) << name;
  }
  // With weights 1/sigma^2 the objective is about m - n.
  const std::string out = out_.str();
  EXPECT_NE(out.find("(95 % interval"), std::string::npos) << out;
}

TEST_F(Twin, AHalfLifeTheHeadsCannotSeeIsNamedUnidentifiable) {
  const std::vector<Site> sites = four_wells_five_times(/*concentrations=*/false);
  observations(sites, simulate({"TMRX*"}, {1.7}, sites));
  plan("TMRX* = 1.0 0.2 5 log\nTHALF = 3E8 1E7 1E10 log\n");
  ASSERT_EQ(calibrate(), 0) << err_.str() << out_.str();
  const auto t = table(dir_ / "fit" / "parameters.csv");
  EXPECT_NEAR(estimate(t, "TMRX*"), 1.7, 0.005 * 1.7);
  EXPECT_EQ(t.at("THALF").at("identifiable"), "no");
  EXPECT_EQ(t.at("TMRX*").at("identifiable"), "yes");
  EXPECT_EQ(estimate(t, "THALF", "css"), 0);
  EXPECT_TRUE(std::isnan(estimate(t, "THALF", "standard_error")));
  EXPECT_GT(estimate(t, "TMRX*", "standard_error"), 0);
  const std::string page = read("fit/index.html");
  EXPECT_NE(page.find("THALF is unidentifiable"), std::string::npos);
  EXPECT_EQ(page.find("TMRX* is unidentifiable"), std::string::npos);
  EXPECT_NE(out_.str().find("THALF = 3e+08  unidentifiable"), std::string::npos) << out_.str();
}

TEST_F(Twin, TheIterationLimitIsStatusFive) {
  const std::vector<Site> sites = four_wells_five_times();
  observations(sites, simulate({"TMRX*", "CSRC(1)"}, {1.7, 60}, sites), weights(sites));
  plan(TWO, "max_iterations = 1\n");
  EXPECT_EQ(calibrate(), EXIT_NOT_CONVERGED) << err_.str() << out_.str();
  EXPECT_NE(out_.str().find("stopped at the iteration limit, max_iterations = 1"),
            std::string::npos)
      << out_.str();
  // Everything is written all the same.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "fit" / "parameters.csv"));
  EXPECT_EQ(table(dir_ / "fit" / "iterations.csv").size(), 2u);
}

TEST_F(Twin, AnEstimateAgainstItsBoundIsSaidToBe) {
  const std::vector<Site> sites = four_wells_five_times();
  observations(sites, simulate({"TMRX*", "CSRC(1)"}, {1.7, 60}, sites), weights(sites));
  plan("TMRX* = 1.0 0.2 1.5 log\nCSRC(1) = 40 1 200\n");
  const int status = calibrate();
  EXPECT_TRUE(status == 0 || status == EXIT_NOT_CONVERGED) << err_.str() << out_.str();
  const auto t = table(dir_ / "fit" / "parameters.csv");
  EXPECT_NEAR(estimate(t, "TMRX*"), 1.5, 1e-9);
  EXPECT_EQ(t.at("TMRX*").at("at_bound"), "yes");
  EXPECT_EQ(t.at("CSRC(1)").at("at_bound"), "no");
  EXPECT_NE(read("fit/index.html").find("at its bound"), std::string::npos);
}

// A member that fails shortens the step. The model here refuses a lagoon
// concentration above 70 mg/l as a solver stop would; the first full step
// from the start goes beyond it.
TEST_F(Twin, AFailedRunShortensTheStep) {
  const std::vector<Site> sites = four_wells_five_times();
  observations(sites, simulate({"TMRX*", "CSRC(1)"}, {1.7, 60}, sites), weights(sites));
  plan(TWO);
  int refused = 0;
  const ensemble::Program picky = [&](Console& con, const std::vector<std::string>& args,
                                      const fs::path& dir, int most_threads) {
    std::istringstream in(slurp(dir / "member.dat"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("1 0.1 ", 0) == 0 && std::stod(line.substr(6)) > 70) {
        ++refused;
        return 3;
      }
    return run_program(con, args, dir, most_threads);
  };
  ASSERT_EQ(calibrate({"PLAN", "-j", "1"}, picky), 0) << err_.str() << out_.str();
  EXPECT_GT(refused, 0);
  EXPECT_NE(out_.str().find("failed run at TMRX* = "), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("; the step is shortened"), std::string::npos) << out_.str();
  const auto t = table(dir_ / "fit" / "parameters.csv");
  EXPECT_NEAR(estimate(t, "TMRX*"), 1.7, 0.005 * 1.7);
  EXPECT_NEAR(estimate(t, "CSRC(1)"), 60, 0.005 * 60);
  EXPECT_NE(read("fit/index.html").find("Runs that failed"), std::string::npos);
}

}  // namespace
}  // namespace tmx::calibrate::test
