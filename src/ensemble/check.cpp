/*
 * Makes each member's data set in memory and passes it to the checker it was given, adding up
 * refusals and warnings for one closing line. A refused member does not stop the loop, while an
 * error in the plan itself ends the check with that error's own status.
 */
#include "ensemble/check.hpp"

#include <filesystem>
#include <sstream>

#include "ensemble/ensemble.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

int check_plan(const std::string& plan, std::size_t sample, const Checker& check, std::ostream& out,
               std::ostream& err) {
  try {
    const Ensemble e = prepare(read_plan(plan), sample ? Source::draw : Source::plan, sample);
    int refused = 0, warnings = 0;
    for (std::size_t i = 0; i < e.names.size(); ++i) {
      std::istringstream text(e.text(i));
      // The name the member's own run gives its data set, in its folder.
      const MemberCheck c = check(text, e.names[i] + "/" + MEMBER_DATASET, out, err);
      warnings += c.warnings;
      if (c.status != EXIT_COMPLETE) ++refused;
    }
    out << plan << ": " << e.names.size() << " member" << (e.names.size() == 1 ? "" : "s") << ", "
        << refused << " refused, " << warnings << " warning" << (warnings == 1 ? "" : "s") << '\n';
    // Warnings alone leave the status at 0: three warnings and no refusal still count as accepted.
    return refused == 0 ? EXIT_COMPLETE : EXIT_INPUT;
  } catch (const RunError& x) {
    err << "terramix-ensemble: " << x.what() << '\n';
    return x.status;
  } catch (const std::filesystem::filesystem_error& x) {
    err << "terramix-ensemble: " << x.what() << '\n';
    return EXIT_FILE;
  }
}

}  // namespace tmx::ensemble
