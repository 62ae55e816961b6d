/*
 * Reads a data set through READIN, the input routine of a real run, period by period, and turns
 * the outcome into a status, counts and a one-line summary. check_text does the reading on a Run
 * that has no console input and no output files; check_dataset opens a path for it, member_check
 * passes on a stream, and both print the summary only on acceptance. A RunError ends in check_text
 * as a message and a status.
 */
#include "driver/check.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "driver/readin.hpp"
#include "model/errors.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace tmx {

namespace {

// Indices start at 1. A cell counts for either sign of WELL, and the set keeps a cell that is
// pumped in several periods from counting twice.
void add_wells(const Model& m, std::set<std::pair<int, int>>& cells) {
  for (int ix = 1; ix <= m.NX; ++ix)
    for (int iy = 1; iy <= m.NY; ++iy)
      if (m.WELL(ix, iy) != 0) cells.insert({ix, iy});
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

CheckResult check_text(std::istream& in, const std::string& name, std::ostream& err) {
  CheckResult c;
  // No console dialogue: what READIN would show is not shown.
  std::istringstream no_input;
  std::ostringstream screen;
  Console con(no_input, screen);
  Run run(in, name, con);
  run.in.warn_to(&err);
  Model& m = run.m;
  std::set<std::pair<int, int>> wells;
  try {
    // The report and the result files are not attached: their writes are
    // discarded, so the stages run exactly as in a run.
    m.KPER = 0;
    // This call, made with KPER at 0, covers the first period and sets NPMP, so the loop starts at
    // 2: with NPMP = 3, READIN runs three times.
    READIN(run);
    c.nx = m.NX;
    c.ny = m.NY;
    c.steps.push_back(m.NTIM);
    add_wells(m, wells);
    for (m.KPER = 2; m.KPER <= m.NPMP; ++m.KPER) {
      READIN(run);
      c.steps.push_back(m.NTIM);
      add_wells(m, wells);
    }
  } catch (const RunError& e) {
    err << "terramix: " << (e.reason.empty() ? e.what() : e.reason.c_str()) << '\n';
    c.status = e.status;
  }
  // Set after the catch, so a refused data set still reports the wells and warnings found up to
  // the error.
  c.wells = static_cast<int>(wells.size());
  c.warnings = run.in.warnings();
  return c;
}

std::string check_summary(const std::string& name, const CheckResult& c) {
  std::string s = name + ": " + std::to_string(c.nx) + " x " + std::to_string(c.ny) + " cells, " +
                  counted(static_cast<long>(c.steps.size()), "period", "periods") + " of ";
  bool same = true;
  for (int n : c.steps) same = same && n == c.steps.front();
  if (same) {
    s += counted(c.steps.empty() ? 0 : c.steps.front(), "step", "steps");
  } else {
    // Periods of 8, 10 and 12 steps give "8, 10 and 12 steps"; equal ones took the branch above,
    // which names the number once.
    for (std::size_t k = 0; k < c.steps.size(); ++k)
      s += (k == 0 ? "" : k + 1 == c.steps.size() ? " and " : ", ") + std::to_string(c.steps[k]);
    s += " steps";
  }
  s += ", " + counted(c.wells, "well", "wells") + ", " + counted(c.warnings, "warning", "warnings");
  return s;
}

int check_dataset(const std::string& path, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  if (!in) {
    err << "terramix: " << path << ": cannot open for reading\n";
    return EXIT_FILE;
  }
  const CheckResult c = check_text(in, path, err);
  if (c.status == EXIT_COMPLETE) out << check_summary(path, c) << '\n';
  out.flush();
  err.flush();
  return c.status;
}

ensemble::MemberCheck member_check(std::istream& text, const std::string& name, std::ostream& out,
                                   std::ostream& err) {
  const CheckResult c = check_text(text, name, err);
  if (c.status == EXIT_COMPLETE) out << check_summary(name, c) << '\n';
  return {c.status, c.warnings};
}

}  // namespace tmx
