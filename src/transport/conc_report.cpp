// The concentration report: header, rounded concentration map, the change map
// on request, the mass balance and, when due, the observation-well table; each
// map-form report also appends a block to the solute's map file.
#include "transport/conc_report.hpp"

#include <cstdint>
#include <vector>

#include "model/solute.hpp"
#include "run/run.hpp"

namespace tmx {

namespace {

void header(Run& run, std::string_view title, bool with_dt, float CD, float TY, float CY) {
  const Model& m = run.m;
  run.rep.line(title);
  run.rep.line("1X,'NUMBER OF TIME STEPS = ',1I5", m.N);
  // TIM is read at the current step N, so the caller passes with_dt as false at N = 0, before a
  // step has been taken.
  if (with_dt) run.rep.line("8X,'DELTA T       = ',1G12.5", m.TIM[static_cast<std::size_t>(m.N)]);
  run.rep.line("8X,'TIME(SECONDS) = ',1G12.5", m.SUMT);
  run.rep.line("' ',2X,'CHEM.TIME(SECONDS) = ',E12.5", m.SUMTCH);
  run.rep.line("3X,'CHEM.TIME(DAYS)    = ',1E12.5", CD);
  run.rep.line("8X,'TIME(YEARS)   = ',1E12.5", TY);
  run.rep.line("' ',2X,'CHEM.TIME(YEARS)   = ',E12.5", CY);
  run.rep.line("1X,' NO. MOVES COMPLETED = ',1I5", m.IMOV);
}

}  // namespace

// All three exits set KPRT back to REPORT_MAP, so a table request holds for one call only.
void conc_report(Run& run, Solute& s) {
  Model& m = run.m;
  const float TY = static_cast<float>(m.SUMT / YEAR);
  const float CD = m.SUMTCH / static_cast<float>(DAY);
  const float CY = m.SUMTCH / static_cast<float>(YEAR);

  if (s.KPRT == REPORT_TABLE) {
    obs_table(run, s);
    s.KPRT = REPORT_MAP;
    return;
  }

  header(run, s.text.map_title, m.N != 0, CD, TY, CY);
  OutFile& map = s.contaminant ? run.hdrift : run.odrift;
  // The move number is written as 0 once IMOV has reached NMOV: with NMOV = 4, move 3 records 3
  // and move 4 records 0.
  map.record(m.KPER, m.N, m.IMOV != m.NMOV ? m.IMOV : 0);
  run.rep.line("' '");
  std::vector<int32_t> row(static_cast<std::size_t>(m.NMX));
  for (int iys = 1; iys <= m.NMY; ++iys) {
    map.record(s.CONC.row(iys, m.NMX));
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      row[static_cast<std::size_t>(ixs - 1)] = int_field(s.CONC(ixs, iys) + 0.5f);
    run.rep.line("'0',30I5", row);
  }
  // At N = 0 the report ends with the map, so mass_balance is not run.
  if (m.N == 0) {
    s.KPRT = REPORT_MAP;
    return;
  }

  if (m.NPDELC != 0) {
    header(run, s.text.change_title, true, CD, TY, CY);
    run.rep.line("' '");
    for (int iys = 1; iys <= m.NMY; ++iys) {
      for (int ixs = 1; ixs <= m.NMX; ++ixs)
        row[static_cast<std::size_t>(ixs - 1)] = int_field(s.CONC(ixs, iys) - s.CINIT(ixs, iys));
      run.rep.line("'0',30I5", row);
    }
  }

  // This call also changes the solute: it subtracts MDEG from s.MPRES, so a second call in the
  // same report would subtract it twice.
  mass_balance(run, s);

  // Steady runs (S == 0) count moves and transient ones (S > 0) time steps; a count of 0 also
  // passes the modulo test.
  if ((m.IMOV % MAXOBS == 0 && m.S == 0) || (m.N % MAXOBS == 0 && m.S > 0) ||
      (m.S == 0 && m.N < m.NTIM && m.KPER >= 1))
    obs_table(run, s);
  s.KPRT = REPORT_MAP;
}

void contaminant_report(Run& run) {
  // A named local, because conc_report takes a non-const reference, which cannot bind to a
  // temporary.
  Solute s = contaminant(run.m);
  conc_report(run, s);
}

void oxygen_report(Run& run) {
  Solute s = oxygen(run.m);
  conc_report(run, s);
}

}  // namespace tmx
