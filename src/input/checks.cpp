// The one way the input reader refuses a data set, and the refusals the first
// period's records share with the redefinition record of later periods.
#include <string>
#include <string_view>

#include "input/steps.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx::input {

void refuse(const Reader& r, int line, std::string_view item, const std::string& what) {
  report_notes(r);  // a value that went astray may be the refusal's cause
  throw_input_error(r.in.file_name(), line, 0, item, what);
}

void warn(const Reader& r, const std::string& text) {
  r.rep.line("'0',5X,'*** WARNING *** ',A", text);
  r.in.warned(text);
}

void report_notes(const Reader& r) {
  for (const std::string& n : r.in.take_notes()) warn(r, n);
}

void check_cell(const Reader& r, int line, int32_t ix, int32_t iy, const std::string& record) {
  const Model& m = r.m;
  if (ix < 1 || ix > m.NX)
    refuse(r, line, "IX in " + record,
           "column " + std::to_string(ix) + " lies outside the grid of " + std::to_string(m.NX) +
               " columns");
  if (iy < 1 || iy > m.NY)
    refuse(r, line, "IY in " + record,
           "row " + std::to_string(iy) + " lies outside the grid of " + std::to_string(m.NY) +
               " rows");
}

void check_ntim(const Reader& r, int line, std::string_view record) {
  if (r.m.NTIM < 1)
    refuse(r, line, "NTIM in " + std::string(record),
           "a pumping period needs at least 1 time step, found " + std::to_string(r.m.NTIM));
  if (r.m.NTIM > MAXTIM)
    refuse(r, line, "NTIM in " + std::string(record),
           std::to_string(r.m.NTIM) + " time steps exceed the limit of " +
               std::to_string(MAXTIM));
}

void check_nitp(const Reader& r, int line, std::string_view record) {
  const int32_t nitp = r.m.NITP;
  if (nitp < 1)
    refuse(r, line, "NITP in " + std::string(record),
           "the flow solver needs at least 1 iteration parameter, found " + std::to_string(nitp));
  if (nitp > MAXPAR)
    refuse(r, line, "NITP in " + std::string(record),
           std::to_string(nitp) + " iteration parameters exceed the limit of " +
               std::to_string(MAXPAR));
}

void check_npnt(const Reader& r, int line, std::string_view record) {
  if (r.m.NPNT < 1)
    refuse(r, line, "NPNT in " + std::string(record),
           "the printout interval must be at least 1 time step, found " +
               std::to_string(r.m.NPNT));
}

void check_npntmv(const Reader& r, int line, std::string_view record) {
  if (r.m.NPNTMV < 0)
    refuse(r, line, "NPNTMV in " + std::string(record),
           "the printout interval must not be negative, found " + std::to_string(r.m.NPNTMV));
}

void check_itmax(const Reader& r, int line, std::string_view record) {
  if (r.m.ITMAX < 1)
    refuse(r, line, "ITMAX in " + std::string(record),
           "the flow solver needs at least 1 iteration, found " + std::to_string(r.m.ITMAX));
}

void check_nrec(const Reader& r, int line, std::string_view record) {
  if (r.m.NREC < 0)
    refuse(r, line, "NREC in " + std::string(record),
           "the number of pumping-well records must not be negative, found " +
               std::to_string(r.m.NREC));
}

void check_pint(const Reader& r, int line, std::string_view record) {
  if (!(r.m.PINT > 0))
    refuse(r, line, "PINT in " + std::string(record),
           "a pumping period must last longer than 0 years, found " + message_number(r.m.PINT));
}

void check_tinit(const Reader& r, int line, std::string_view record) {
  if (!(r.m.TINIT >= 0))
    refuse(r, line, "TINIT in " + std::string(record),
           "the initial time step must not be negative, found " + message_number(r.m.TINIT));
}

void check_steps(const Reader& r, int line, std::string_view record) {
  const Model& m = r.m;
  if (m.S == 0) return;  // steady flow: PINTS / NTIM, positive
  // Only the steps before the period's end are taken; a step of 0 s or less
  // would leave the storage term S / TIM(N) without a value.
  double taken = 0;
  for (int k = 1; k <= m.NTIM && taken < m.PINTS; ++k) {
    const double t = m.TIM[static_cast<std::size_t>(k)];
    if (!(t > 0)) {
      if (k == 1)
        refuse(r, line, "TINIT in " + std::string(record),
               "a transient period (S = " + message_number(m.S) +
                   ") needs a first time step longer than 0 s, found " + message_number(t));
      refuse(r, line, "TIMX in " + std::string(record),
             "time step " + std::to_string(k) + " of the transient period would last " +
                 message_number(t) + " s (TINIT x TIMX^" + std::to_string(k - 1) +
                 "); every time step taken must last longer than 0 s");
    }
    taken += t;
  }
}

void check_concentration(const Reader& r, int line, std::string_view item, float c) {
  if (!(c >= 0))
    refuse(r, line, item, "a concentration must not be negative, found " + message_number(c));
}

}  // namespace tmx::input
