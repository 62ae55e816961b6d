#pragma once
// terramix --check: a data set read as a run reads it, every period's block
// included, with every refusal and warning, but nothing computed beyond the
// input and no file written.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "ensemble/check.hpp"

namespace tmx {

struct CheckResult {
  int status = 0;  // 0 accepted, else the run's exit status (2: refused)
  int nx = 0, ny = 0;
  std::vector<int> steps;  // NTIM of every period read
  int wells = 0;           // cells with a pumping or injection well in some period
  int warnings = 0;
};

// Reads `in` under the name `name` (for messages); warnings and the error go
// to `err` as a run writes them.
CheckResult check_text(std::istream& in, const std::string& name, std::ostream& err);

// "site.dat: 30 x 20 cells, 2 periods of 8 steps, 3 wells, 2 warnings"
std::string check_summary(const std::string& name, const CheckResult& c);

// The whole check of the file at `path`: the summary on `out`, warnings and
// the error on `err`; returns the exit status, 0 or the run's (2 refused,
// 1 the file cannot be read).
int check_dataset(const std::string& path, std::ostream& out, std::ostream& err);

// An ensemble member's data set checked the same way, its summary on `out`
// when it is accepted: the check terramix-ensemble --check hands down.
ensemble::MemberCheck member_check(std::istream& text, const std::string& name, std::ostream& out,
                                   std::ostream& err);

}  // namespace tmx
