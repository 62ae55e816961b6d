// The one way the input reader refuses a data set, and the refusals the first
// period's records share with the redefinition record of later periods.
#include <cstdio>
#include <string>
#include <string_view>

#include "input/steps.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "model/rules.hpp"
#include "report/channel.hpp"

namespace tmx::input {

// The notes must go out first, because the throw ends the reading and they would otherwise never
// reach the report.
void refuse(const Reader& r, int line, std::string_view item, const std::string& what) {
  report_notes(r);  // a value that went astray may be the refusal's cause
  throw_input_error(r.in.file_name(), line, 0, item, what);
}

void warn(const Reader& r, const std::string& text) {
  r.rep.line("'0',5X,'*** WARNING *** ',A", text);
  r.in.warned(text);
}

// Puts file name, line and item in front of the text, then hands it to the two-argument form, so
// reading goes on.
void warn(const Reader& r, int line, std::string_view item, const std::string& what) {
  warn(r, r.in.file_name() + ":" + std::to_string(line) + ": " + std::string(item) + ": " + what);
}

void report_notes(const Reader& r) {
  for (const std::string& n : r.in.take_notes()) warn(r, n);
}

// Cells count from 1 and both ends are allowed: with NX = 20, IX = 20 passes and IX = 0 or 21 is
// refused. IX is tested first, so a cell wrong in both is reported for its column.
void check_cell(const Reader& r, int line, int32_t ix, int32_t iy, const std::string& record) {
  const Model& m = r.m;
  if (ix < 1 || ix > m.NX) refuse(r, line, "IX in " + record, say(rules::COLUMN_OUTSIDE, ix, m.NX));
  if (iy < 1 || iy > m.NY) refuse(r, line, "IY in " + record, say(rules::ROW_OUTSIDE, iy, m.NY));
}

void check_ntim(const Reader& r, int line, std::string_view record) {
  if (r.m.NTIM < 1)
    refuse(r, line, "NTIM in " + std::string(record), say(rules::NTIM_FEW, r.m.NTIM));
  // TIM is read by step number up to NTIM, so the count must be bounded before the steps are
  // walked.
  if (r.m.NTIM > MAXTIM)
    refuse(r, line, "NTIM in " + std::string(record), say(rules::NTIM_MANY, r.m.NTIM, MAXTIM));
}

void check_nitp(const Reader& r, int line, std::string_view record) {
  const int32_t nitp = r.m.NITP;
  if (nitp < 1) refuse(r, line, "NITP in " + std::string(record), say(rules::NITP_FEW, nitp));
  // PARAM is a table of MAXPAR entries counted from 1, which caps the number of parameters.
  if (nitp > MAXPAR)
    refuse(r, line, "NITP in " + std::string(record), say(rules::NITP_MANY, nitp, MAXPAR));
}

void check_npnt(const Reader& r, int line, std::string_view record) {
  if (r.m.NPNT < 1)
    refuse(r, line, "NPNT in " + std::string(record), say(rules::NPNT_FEW, r.m.NPNT));
}

void check_npntmv(const Reader& r, int line, std::string_view record) {
  if (r.m.NPNTMV < 0)
    refuse(r, line, "NPNTMV in " + std::string(record), say(rules::NPNTMV_NEG, r.m.NPNTMV));
}

void check_itmax(const Reader& r, int line, std::string_view record) {
  if (r.m.ITMAX < 1)
    refuse(r, line, "ITMAX in " + std::string(record), say(rules::ITMAX_FEW, r.m.ITMAX));
}

void check_nrec(const Reader& r, int line, std::string_view record) {
  if (r.m.NREC < 0)
    refuse(r, line, "NREC in " + std::string(record), say(rules::NREC_NEG, r.m.NREC));
}

void check_pint(const Reader& r, int line, std::string_view record) {
  // Written as a negated comparison so that a NaN is refused along with zero and negative values.
  if (!(r.m.PINT > 0))
    refuse(r, line, "PINT in " + std::string(record), say(rules::PINT_POS, r.m.PINT));
}

void check_tinit(const Reader& r, int line, std::string_view record) {
  if (!(r.m.TINIT >= 0))
    refuse(r, line, "TINIT in " + std::string(record), say(rules::TINIT_NEG, r.m.TINIT));
}

void check_steps(const Reader& r, int line, std::string_view record) {
  const Model& m = r.m;
  if (m.S == 0) return;  // steady flow: PINTS / NTIM, positive
  // Only the steps before the period's end are taken; a step of 0 s or less
  // would leave the storage term S / TIM(N) without a value.
  double taken = 0;
  // With PINTS = 100 and steps of 60, 60 and -5, the sum reaches 120 after the second step, so the
  // third is never tested.
  for (int k = 1; k <= m.NTIM && taken < m.PINTS; ++k) {
    const double t = m.TIM[static_cast<std::size_t>(k)];
    if (!(t > 0)) {
      // The first step is blamed on TIINIT's record item and a later one on TIMX; refuse does not
      // return, so the second call serves only k > 1.
      if (k == 1)
        refuse(r, line, "TINIT in " + std::string(record), say(rules::FIRST_STEP, m.S, t));
      refuse(r, line, "TIMX in " + std::string(record), say(rules::LATER_STEP, k, t, k - 1));
    }
    taken += t;
  }
}

namespace {

std::string days(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", seconds / DAY);
  return buf;
}

}  // namespace

// Warns without stopping when the steps add up to less than the pumping period. Steps of 40 and 40
// in a period of 100 leave a gap of 20; steps that overshoot the end make the difference negative
// and give no warning.
void warn_short_period(const Reader& r, int line, std::string_view record) {
  const Model& m = r.m;
  if (m.S == 0) return;  // steady flow: the steps are PINTS / NTIM
  // The driver's clock: a step is cut to the time left in the period.
  double t = 0;
  for (int k = 1; k <= m.NTIM && t < m.PINTS; ++k) t += m.TIM[static_cast<std::size_t>(k)];
  // A last step short of the end by rounding alone is no gap.
  if (!(m.PINTS - t > 1e-9 * m.PINTS)) return;
  // A KPER below 2 is reported as period 1.
  const int32_t period = m.KPER < 2 ? 1 : m.KPER;
  const std::string gap = days(m.PINTS - t);
  if (period < m.NPMP)
    warn(r, line, record,
         say(rules::SHORT_PERIOD_NEXT, m.NTIM, period, days(t), days(m.PINTS), gap, period + 1,
             gap));
  else
    warn(r, line, record, say(rules::SHORT_PERIOD, m.NTIM, period, days(t), days(m.PINTS), gap));
}

// Upper bound on the mass that a concentration of 1 could represent: the thickest subgrid cell's
// volume, times the cell count, times RF where that exceeds 1. A thickness of 20, AREA 2500, 100
// cells and RF 2 give 1e7; RF 0.5 would count as 1 and give 5e6.
double mass_scale(const Model& m) {
  float thick = 0;
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys) {
      const float b = m.THCK(grid_ix(m, ixs), grid_iy(m, iys));
      if (b > thick) thick = b;
    }
  const int32_t cells = m.ISUB == 1 ? m.NCSUB : m.NCELLS;
  const double rf = m.RF > 1 ? static_cast<double>(m.RF) : 1.0;
  return static_cast<double>(thick) * m.AREA * cells * rf;
}

// Refuses a concentration whose product with the scale from mass_scale exceeds MASSMAX. Zero,
// negative and NaN values return at once, since their sign is the business of check_concentration.
void check_mass(const Reader& r, int line, std::string_view item, float c, double scale) {
  if (!(c > 0)) return;
  if (!(static_cast<double>(c) * scale > MASSMAX)) return;
  const auto short_number = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return std::string(buf);
  };
  refuse(r, line, item,
         say(rules::MASS, c, short_number(scale), short_number(static_cast<double>(c) * scale),
             MASSMAX));
}

void check_well(const Reader& r, const WellRecord& w, double scale) {
  const Model& m = r.m;
  // Only a warning: a well with a rate in a cell of zero thickness does not stop the reading.
  if (w.rate != 0 && m.THCK(w.ix, w.iy) == 0)
    warn(r, w.line, w.record, say(rules::WELL_INACTIVE, w.ix, w.iy));
  // A negative rate puts water into the aquifer, so only then do the well's concentrations bring
  // in mass, and only inside the transport subgrid are they tested.
  if (w.rate < 0 && in_subgrid(m, w.ix, w.iy)) {
    check_mass(r, w.line, "CONC in " + w.record, w.conc, scale);
    check_mass(r, w.line, "CONC(O2) in " + w.record, w.conco, scale);
  }
}

void check_concentration(const Reader& r, int line, std::string_view item, float c) {
  // Zero is allowed; the negated test also catches a NaN.
  if (!(c >= 0)) refuse(r, line, item, say(rules::CONC_NEG, c));
}

}  // namespace tmx::input
