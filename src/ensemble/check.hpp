#pragma once
// terramix-ensemble --check PLAN: every member's data set made and read as
// the member's run would read it; nothing is run or written.
#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace tmx::ensemble {

struct MemberCheck {
  int status = 0;  // the run's exit status for this data set: 0 accepted
  int warnings = 0;
};
// Checks one member's data set, read from `text` under the name `name`; its
// summary goes to `out`, its warnings and error to `err`. The simulator's
// check, handed down by the program.
using Checker = std::function<MemberCheck(std::istream& text, const std::string& name,
                                          std::ostream& out, std::ostream& err)>;

// The members of the plan's members file, or a draw of `sample` members when
// `sample` > 0. A last line on `out` counts the members, the refused and the
// warnings. Returns 0 when every member is accepted, 2 when one is refused,
// or the status of a plan that cannot be read.
int check_plan(const std::string& plan, std::size_t sample, const Checker& check, std::ostream& out,
               std::ostream& err);

}  // namespace tmx::ensemble
