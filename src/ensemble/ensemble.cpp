/*
 * Builds a ready Ensemble from a plan and throws on the first problem found. The members come from
 * a file, a fresh draw or the kept table; then the base data set is read, the columns are resolved
 * against it, and each member gets a folder name. For a draw, check_draws also tries the extreme
 * values of each column. The order matters: columns can be resolved only once both members and
 * base are loaded, and the member texts need the resolved columns.
 */
#include "ensemble/ensemble.hpp"

#include <filesystem>

#include "ensemble/sampling.hpp"
#include "model/errors.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {
// A plan-wide problem has no line of its own.
[[noreturn]] void refuse(const std::string& file, const std::string& item,
                         const std::string& what) {
  throw InputError(file + ": " + item + ": " + what);
}
// The reader's verdict on a drawn value, at each column's smallest and
// largest draw, each with the column alone on the base data set so that the
// column named is the one at fault.
void check_draws(const Ensemble& e) {
  for (std::size_t c = 0; c < e.columns.size(); ++c) {
    // Both start at row 0 and move only on a strict comparison, so ties keep the earliest row.
    // Draws of 3, 1, 5, 1 end with lo = 1 and hi = 2.
    std::size_t lo = 0, hi = 0;
    std::vector<double> v(e.members.rows.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      plain_number(e.members.rows[i].values[c], v[i]);
      if (v[i] < v[lo]) lo = i;
      if (v[i] > v[hi]) hi = i;
    }
    Members one;
    one.file = e.members.file;
    one.columns = {e.members.columns[c]};
    for (std::size_t i : {lo, hi}) {
      const MemberRow row{e.members.rows[i].line, {e.members.rows[i].values[c]}};
      const Distribution& d = e.plan.sample[c];
      try {
        read_base_text(member_text(e.base, {e.columns[c]}, one, row), e.base.file);
      } catch (const InputError& err) {
        throw_input_error(e.plan.file.string(), d.line, 0, d.column + " in [sample]",
                          "a draw gives " + row.values[0] +
                              ", which the data set's reader refuses (" + err.what() + ")");
      }
    }
  }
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
      if (sample > MOST_MEMBERS)
        refuse(pf, "--sample",
               "an ensemble takes at most " + std::to_string(MOST_MEMBERS) + " members");
      e.members = latin_hypercube(plan.sample, sample, plan.seed);
      e.members.file = pf;
      break;
    case Source::kept:
      e.members = read_members_file((plan.output / MEMBERS_USED).string());
      break;
  }
  // With an error code, is_directory returns false for a path that does not exist instead of
  // throwing, which leaves that case to read_base.
  std::error_code ec;
  if (fs::is_directory(plan.dataset, ec))
    throw FileError(plan.dataset.string() + ": is a folder, not the base data set");
  // rows[MOST_MEMBERS] is the first row past the limit, and it exists because the size is greater,
  // so the message points at that row's line.
  if (e.members.rows.size() > MOST_MEMBERS)
    throw_input_error(e.members.file, e.members.rows[MOST_MEMBERS].line, 0, "a member row",
                      "an ensemble takes at most " + std::to_string(MOST_MEMBERS) + " members");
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
    check_draws(e);
  } else {
    e.columns = resolve(e.base, e.members);
  }
  const std::size_t n = e.members.rows.size();
  // At least three digits, more when the count needs them: 12 members give member_001 to
  // member_012, and 1000 give member_0001 to member_1000, so the names sort in member order.
  const std::size_t width = std::max<std::size_t>(3, std::to_string(n).size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string num = std::to_string(i + 1);
    e.names.push_back("member_" + std::string(width - num.size(), '0') + num);
    (void)e.text(i);  // every member's text is made once here, so that none fails later
  }
  return e;
}

}  // namespace tmx::ensemble
