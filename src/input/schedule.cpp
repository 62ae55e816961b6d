// Pumping periods: the time-step schedule built for every period, the pumping-well
// records, and the short block that starts each later period.
#include <span>
#include <string>

#include "input/steps.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"

namespace tmx::input {

// Rebuilds TIM, indexed from 1, out of NTIM, PINT, TINIT and TIMX. NTIM must already be checked,
// since it bounds the index into TIM and divides the period in steady flow.
void schedule(const Reader& r) {
  Model& m = r.m;
  // Steps left from a longer earlier period must not survive; the transient printout lists all
  // MAXTIM entries, with unused ones as 0.
  m.TIM.fill(0.0);
  m.PINTS = m.PINT * YEAR;
  // Seeds the transient series; the steady branch overwrites it.
  m.TIM[1] = m.TINIT;
  if (m.NPNTMV == 0) m.NPNTMV = 999;

  // A nonzero S means transient flow, with each step TIMX times the one before: TINIT 100, TIMX
  // 1.5 and NTIM 3 give 100, 150 and 225 s.
  if (m.S != 0) {
    for (int k = 2; k <= m.NTIM; ++k)
      m.TIM[static_cast<std::size_t>(k)] = m.TIM[static_cast<std::size_t>(k - 1)] * m.TIMX;
    r.rep.line("'1','TIME INTERVALS (IN SECONDS)'");
    r.rep.line("'   ',10G12.5", std::span<const double>(m.TIM.data() + 1, MAXTIM));
    if (m.PINTS < m.TINIT)
      r.rep.line(
          "'0',5X,'*** WARNING ***   INITIAL TIME STEP IS LONGER THAN PUMPING PERIOD',/,25X,"
          "'***ADJUST EITHER TINIT OR PINT.***',/");
  } else {
    // Equal steps that together fill the period, so printing TIM[1] describes them all.
    for (int k = 1; k <= m.NTIM; ++k) m.TIM[static_cast<std::size_t>(k)] = m.PINTS / m.NTIM;
    r.rep.line(
        "'1',15X,'STEADY-STATE FLOW',/,/,5X,"
        "'TIME INTERVAL (IN SEC) FOR SOLUTE-TRANSPORT SIMULATION = ',G12.5",
        m.TIM[1]);
  }
}

// Applies each record to the model as it is read. WELL is not cleared first, so a well from an
// earlier period keeps its rate until a record names its cell again, for instance with rate 0.
std::vector<WellRecord> read_wells(const Reader& r, int count, bool aquifer_known) {
  std::vector<WellRecord> read;
  Model& m = r.m;
  r.rep.line("' '");
  r.rep.line(
      "'0',10X,'LOCATION  OF  PUMPING  WELLS',/,/,11X,'X   Y   RATE(IN CFS)   CONC.   CONC(02)',/");
  // Kept from record to record: a slash leaves the previous well's values.
  int32_t ix = 0, iy = 0;
  double rate = 0;
  float conc = 0, conco = 0;
  // The well records change no cell the mass bound depends on.
  const double scale = aquifer_known ? mass_scale(m) : 0;
  for (int k = 1; k <= count; ++k) {
    const std::string record = "pumping-well record " + std::to_string(k);
    r.in.record({RecordKind::PUMPING_WELL, k, {}}, record,
                {{&ix, "IX"}, {&iy, "IY"}, {&rate, "RATE"}, {&conc, "CONC"}, {&conco, "CONC(O2)"}});
    // Has to come before the cell is used as an index into WELL.
    check_cell(r, r.in.line(), ix, iy, record);
    m.WELL(ix, iy) = rate;  // a second record for the cell replaces the first
    if (conco != 0) m.OXYGEN = true;
    // Only a negative rate, an injection, brings source concentrations, and only inside the
    // transport subgrid, whose arrays have their own indices.
    if (rate < 0 && in_subgrid(m, ix, iy)) {
      m.CSRC(sub_ix(m, ix), sub_iy(m, iy)) = conc;
      m.OSRC(sub_ix(m, ix), sub_iy(m, iy)) = conco;
    }
    // Echoed ahead of the concentration checks, so a record they refuse has already been written
    // to the report.
    r.rep.line("' ',7X,2I4,1X,E12.2,2X,F8.2,3X,F8.2", ix, iy, m.WELL(ix, iy), conc, conco);
    check_concentration(r, r.in.line(), "CONC in " + record, conc);
    check_concentration(r, r.in.line(), "CONC(O2) in " + record, conco);
    report_notes(r);
    // Copies the values, because the next record overwrites the shared variables.
    const WellRecord w{r.in.line(), record, ix, iy, rate, conc, conco};
    if (aquifer_known)
      check_well(r, w, scale);
    else
      read.push_back(w);
  }
  // Empty when the aquifer is known, as each well was checked in the loop.
  return read;
}

void later_period(const Reader& r) {
  Model& m = r.m;
  const std::string period = " of pumping period " + std::to_string(m.KPER);
  r.in.record("the period switch" + period, {{&m.ICHK, "ICHK"}});

  // Zero and negative switches alike keep the previous period's values, and no redefinition record
  // is read.
  if (m.ICHK <= 0) {
    r.rep.line("'1',5X,'START PUMPING PERIOD NO. ',I2,/,/,2X,'NO PARAMETERS REDEFINED',/", m.KPER);
    report_notes(r);
    schedule(r);  // the previous period's values, already checked
  } else {
    const std::string record = "the redefinition record" + period;
    r.in.record(record, {{&m.NTIM, "NTIM"},
                         {&m.NPNT, "NPNT"},
                         {&m.NITP, "NITP"},
                         {&m.ITMAX, "ITMAX"},
                         {&m.NREC, "NREC"},
                         {&m.NPNTMV, "NPNTMV"},
                         {&m.NPNTVL, "NPNTVL"},
                         {&m.NPNTD, "NPNTD"},
                         {&m.NPDELC, "NPDELC"},
                         {&m.NPNCHV, "NPNCHV"},
                         {&m.PINT, "PINT"},
                         {&m.TIMX, "TIMX"},
                         {&m.TINIT, "TINIT"}});
    const int line = r.in.line();
    r.rep.line(
        "'1',5X,'START PUMPING PERIOD NO. ',I2,/,/,2X,"
        "'THE FOLLOWING TIME STEP, PUMPAGE, AND PRINT PARAMETERS HAVE BEEN REDEFINED:',/",
        m.KPER);
    r.rep.line(
        "'0',14X,'NTIM   = ',I4,/,15X,'NPNT   = ',I4,/,15X,'NITP   = ',I4,/,15X,"
        "'ITMAX  = ',I4,/,15X,'NREC   = ',I4,/,15X,'NPNTMV = ',I4,/,15X,'NPNTVL = ',I4,/,15X,"
        "'NPNTD  = ',I4,/,15X,'NPDELC = ',I4,/,15X,'NPNCHV = ',I4,/,15X,'PINT   = ',F10.3,/,15X,"
        "'TIMX   = ',F10.3,/,15X,'TINIT  = ',F10.3,/",
        m.NTIM, m.NPNT, m.NITP, m.ITMAX, m.NREC, m.NPNTMV, m.NPNTVL, m.NPNTD, m.NPDELC, m.NPNCHV,
        m.PINT, m.TIMX, m.TINIT);
    report_notes(r);
    // These checks precede the schedule, which relies on NTIM being in range.
    check_ntim(r, line, record);
    check_nitp(r, line, record);
    check_itmax(r, line, record);
    check_nrec(r, line, record);
    check_npnt(r, line, record);
    check_npntmv(r, line, record);
    check_pint(r, line, record);
    check_tinit(r, line, record);
    schedule(r);
    // Needs the finished TIM: a step can come out as 0 s through TIMX even when TINIT is valid.
    check_steps(r, line, record);
    warn_short_period(r, line, record);
  }

  // NREC still holds the earlier count when nothing is redefined, so ICHK is tested too; otherwise
  // well records would be expected that the block does not have.
  if (m.ICHK > 0 && m.NREC > 0) read_wells(r, m.NREC, /*aquifer_known=*/true);
}

}  // namespace tmx::input
