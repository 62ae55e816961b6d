// The observation wells: their samples into the 50-slot ring, and the table of
// head and concentration at every well for the slots of the ring, after a
// starting row of initial values.
#include <string_view>

#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"

namespace tmx {

// Stores one sample for every well in the ring slot derived from the sample number, so a later
// sample that maps to the same slot overwrites the earlier one. Head is taken at every well, while
// the two concentrations are taken only inside the transport subgrid.
void sample_wells(Model& m, int32_t sample, float time) {
  int32_t ks = sample % MAXOBS;
  // Slots count from 1, so a remainder of 0 means the last one: with 50 slots, sample 50 goes to
  // slot 50 and sample 51 to slot 1.
  if (ks == 0) ks = MAXOBS;
  const auto slot = static_cast<std::size_t>(ks);
  m.TOBS[slot] = time;
  for (int32_t k = 1; k <= m.NUMOBS; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const int32_t ix = m.IXOBS[kk], iy = m.IYOBS[kk];
    m.HOBS[kk][slot] = static_cast<float>(m.HK(ix, iy));
    // A well outside the subgrid keeps its earlier concentration samples.
    if (m.IX1 <= ix && ix <= m.IX2 && m.IY1 <= iy && iy <= m.IY2) {
      // The concentration arrays are indexed by subgrid position, so the well's grid coordinates
      // are converted first; HK above takes them as they are.
      m.COBS[kk][slot] = m.CONC(sub_ix(m, ix), sub_iy(m, iy));
      m.OOBS[kk][slot] = m.CONCO(sub_ix(m, ix), sub_iy(m, iy));
    }
  }
}

void obs_table(Run& run, Solute& s) {
  const Model& m = run.m;
  Values title;
  // Cuts the title into ten 8-character fields for 10A8. TITLE must hold at least 72 characters,
  // because substr throws if its start lies past the end.
  for (std::size_t k = 0; k < 10; ++k) title.add(std::string_view(m.TITLE).substr(8 * k, 8));
  run.rep.write_layout("'1',10A8,/,/", title);
  if (m.NUMOBS <= 0) return;
  run.rep.line(s.text.obs_title, m.KPER);
  if (m.S > 0) run.rep.line(s.text.transient);
  if (m.S == 0) run.rep.line(s.text.steady);

  int32_t NS;
  if (m.S > 0)
    NS = m.NTIM <= MAXOBS ? m.NTIM : m.N % MAXOBS;
  else
    NS = m.NMOV <= MAXOBS ? m.NMOV : m.IMOV % MAXOBS;
  // Same wrap as in sample_wells: once past 50 slots, a count of 120 lists 20 rows and a count of
  // 100 lists all 50.
  if (NS == 0) NS = MAXOBS;

  constexpr std::string_view ROW = "' ',58X,I2,6X,F7.1,8X,F7.1,8X,F7.3";
  for (int32_t k = 1; k <= m.NUMOBS; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const int32_t ix = m.IXOBS[kk], iy = m.IYOBS[kk];
    run.rep.line(
        "'0',20X,'OBS.WELL NO.    X    Y',17X,'N',6X,'HEAD (FT)    CONC.(MG/L)    TIME "
        "(YEARS)',/,/,"
        "24X,I3,9X,I2,3X,I2,/,/",
        k, ix, iy);
    // Stays 0 in the starting row for a well outside the subgrid, where CINIT has no cell to read.
    float c0 = 0;
    if (ix < m.IX1 || iy < m.IY1 || ix > m.IX2 || iy > m.IY2)
      run.rep.line(
          "' ',3X,'** NOTE **  THIS OBS. WELL IS LOCATED OUTSIDE',/,16X,'OF THE TRANSPORT "
          "SUBGRID'");
    else
      c0 = s.CINIT(sub_ix(m, ix), sub_iy(m, iy));
    // Row 0 comes from the initial arrays, not the ring, whose slots start at 1.
    run.rep.line(ROW, int32_t{0}, m.WT(ix, iy), c0, 0.0f);
    for (int32_t J = 1; J <= NS; ++J) {
      const auto j = static_cast<std::size_t>(J);
      run.rep.line(ROW, J, m.HOBS[kk][j], s.OBS[kk][j], m.TOBS[j] / static_cast<float>(YEAR));
    }
  }
}

}  // namespace tmx
