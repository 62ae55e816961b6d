#pragma once
// The files the gather step writes into the ensemble's maps/ folder and
// terramix-maps --ensemble reads back: one spelling for both sides.
#include <string>

namespace tmx::ensemble {

// Per-cell statistics of the final contaminant map, each written as .csv.gz,
// .vti and .pvd: the share of members above the threshold, and percentiles.
inline const std::string EXCEEDANCE = "exceedance";
inline const std::string CONTAMINANT_P10 = "contaminant_p10";
inline const std::string CONTAMINANT_P50 = "contaminant_p50";
inline const std::string CONTAMINANT_P90 = "contaminant_p90";
// P10, P50 and P90 at each observation well over time.
inline const std::string WELLS_BAND = "wells_band.csv";
// The threshold and the number of members counted.
inline const std::string ENSEMBLE_COUNTS = "ensemble.csv";
inline const std::string THRESHOLD_KEY = "threshold_mg_l";

}  // namespace tmx::ensemble
