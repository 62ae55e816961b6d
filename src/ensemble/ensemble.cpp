/*
 * Turns a plan into an Ensemble in a fixed order: first the members, from the plan's table, a
 * fresh draw or the kept table, then the base data set, then the match of each column to the
 * values it rewrites. Folder names and a trial build of each member's text come last, since text()
 * needs the base, columns and members in place. A problem leaves as an exception, so the caller
 * gets a complete Ensemble or none.
 */
#include "ensemble/ensemble.hpp"

#include "ensemble/sampling.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace {
// A plan-wide problem has no line of its own.
[[noreturn]] void refuse(const std::string& file, const std::string& item, const std::string& what) {
  throw InputError(file + ": " + item + ": " + what);
}
}  // namespace

Ensemble prepare(const Plan& plan, Source source, std::size_t sample) {
  Ensemble e;
  e.plan = plan;
  const std::string pf = plan.file.string();
  switch (source) {
    case Source::plan:
      if (plan.members.empty())
        refuse(pf, "members",
                          "the plan names no members file ('members = FILE'); give one, or draw members "
                          "from its [sample] section with --sample N");
      e.members = read_members_file(plan.members.string());
      break;
    case Source::draw:
      if (plan.sample.empty())
        refuse(pf, "[sample]", "--sample needs distributions in the plan's [sample] section");
      if (!plan.have_seed)
        refuse(pf, "seed in [sample]",
                          "a draw needs a seed ('seed = 12345') so that it can be repeated");
      if (sample == 0) refuse(pf, "--sample", "draw at least one member");
      e.members = latin_hypercube(plan.sample, sample, plan.seed);
      // The catch below looks for this path at the front of the message, so it must be set before
      // resolve() runs.
      e.members.file = pf;
      break;
    case Source::kept:
      e.members = read_members_file((plan.output / MEMBERS_USED).string());
      break;
  }
  e.base = read_base(plan.dataset);
  if (source == Source::draw) {
    // A column the draw cannot apply is the plan's fault: name its line there.
    try {
      e.columns = resolve(e.base, e.members);
    } catch (const InputError& err) {
      std::string what = err.what();
      for (const Distribution& d : plan.sample) {
        const std::string pre = pf + ":1: " + d.column + ": ";
        if (what.starts_with(pre))
          throw_input_error(pf, d.line, 0, d.column + " in [sample]", what.substr(pre.size()));
      }
      throw;
    }
  } else {
    e.columns = resolve(e.base, e.members);
  }
  const std::size_t n = e.members.rows.size();
  // At least three digits, more when the count needs them: 12 members end at member_012, 1000 at
  // member_1000 after starting at member_0001.
  const std::size_t width = std::max<std::size_t>(3, std::to_string(n).size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string num = std::to_string(i + 1);
    e.names.push_back("member_" + std::string(width - num.size(), '0') + num);
    (void)e.text(i);  // every member's text is made once here, so that none fails later
  }
  return e;
}

}  // namespace tmx::ensemble
