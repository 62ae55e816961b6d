#pragma once
// An ensemble made ready to run: the plan, the base data set, the members
// with their columns resolved, and every member's data set text. Making it
// ready checks everything, so a bad plan stops before anything is written.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ensemble/members.hpp"
#include "ensemble/overrides.hpp"
#include "ensemble/plan.hpp"

namespace tmx::ensemble {

// The files of a member's folder.
inline constexpr const char* MEMBER_DATASET = "member.dat";
inline constexpr const char* MEMBER_REPORT = "member.rep";
inline constexpr const char* MEMBER_STATUS = "member.status";
inline constexpr const char* MEMBER_PUNCH =
    "member.pun";  // only when the data set punches velocities
// The members actually run, kept beside them: a draw can be repeated from it,
// and the scheduler's tasks and the gather step read it.
inline constexpr const char* MEMBERS_USED = "members.csv";
// What the gather step writes beside them.
inline constexpr const char* SUMMARY = "summary.csv";
inline constexpr const char* MAPS = "maps";
inline constexpr const char* PAGE = "index.html";
inline constexpr const char* SENSITIVITY = "sensitivity.csv";
// What it writes into maps/, and terramix-maps --ensemble reads back: the
// per-cell statistics of the final contaminant map, each as .csv.gz, .vti and
// .pvd (the share of members above the threshold, percentiles), the P10, P50
// and P90 at each observation well over time, and the threshold with the
// number of members counted.
inline constexpr const char* EXCEEDANCE = "exceedance";
inline constexpr const char* CONTAMINANT_P10 = "contaminant_p10";
inline constexpr const char* CONTAMINANT_P50 = "contaminant_p50";
inline constexpr const char* CONTAMINANT_P90 = "contaminant_p90";
inline constexpr const char* WELLS_BAND = "wells_band.csv";
inline constexpr const char* ENSEMBLE_COUNTS = "ensemble.csv";
inline constexpr const char* THRESHOLD_KEY = "threshold_mg_l";

struct Ensemble {
  Plan plan;
  Base base;
  Members members;
  std::vector<Column> columns;
  std::vector<std::string> names;  // folder of each member: member_001, ...

  std::filesystem::path folder(std::size_t i) const { return plan.output / names[i]; }
  // The member's data set, made when it is needed: memory then follows the
  // workers, not the members.
  std::string text(std::size_t i) const {
    return member_text(base, columns, members, members.rows[i]);
  }
};

// From the plan's members file, or a draw of `sample` members, or (for the
// scheduler's tasks and the gather step) the members file kept in the output.
enum class Source { plan, draw, kept };
Ensemble prepare(const Plan& plan, Source source, std::size_t sample = 0);

}  // namespace tmx::ensemble
