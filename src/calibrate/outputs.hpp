#pragma once
// What a calibration writes into its output folder: parameters.csv,
// correlation.csv, sensitivities.csv, residuals.csv, iterations.csv, the
// three pictures and index.html, which shows them all without anything
// fetched from elsewhere.
#include <filesystem>
#include <string>

#include "calibrate/fit.hpp"

namespace tmx::calibrate {

std::string parameters_csv(const Plan& plan, const Fit& f);
std::string correlation_csv(const Plan& plan, const Fit& f);
std::string sensitivities_csv(const Plan& plan, const Fit& f);
std::string residuals_csv(const maps::Observed& obs, const Fit& f);
std::string iterations_csv(const Plan& plan, const Fit& f);

std::string fit_svg(const maps::Observed& obs,
                    const Fit& f);  // observed against simulated, 1:1 line
std::string residuals_svg(const maps::Observed& obs, const Fit& f);  // at each well over time
std::string objective_svg(const Fit& f);                             // by iteration

std::string index_html(const Plan& plan, const maps::Observed& obs, const Fit& f);

// Writes every file above into `folder`.
void write_outputs(const std::filesystem::path& folder, const Plan& plan, const maps::Observed& obs,
                   const Fit& f);

}  // namespace tmx::calibrate
