// The flow reports: the iteration parameters of the first input, and the head
// report with its head maps, head-file records, drawdown and the flow mass
// balance (cumulative volumes and current rates).
#include <cstdint>
#include <vector>

#include "flow/balance.hpp"
#include "flow/flow.hpp"
#include "report/layout.hpp"
#include "run/run.hpp"

namespace tmx {

namespace {

// INT(v + 0.5): truncation toward zero after adding one half.
int32_t rounded(double v) { return int_field(v + 0.5); }

void header(Run& run, float days, float years) {
  const Model& m = run.m;
  run.rep.line("'1','HEAD DISTRIBUTION - ROW'");
  run.rep.line("1X,'NUMBER OF TIME STEPS = ',I5", m.N);
  run.rep.line("8X,'TIME(SECONDS) = ',G12.5", m.SUMT);
  run.rep.line("8X,'TIME(DAYS)    = ',E12.5", days);
  run.rep.line("8X,'TIME(YEARS)   = ',E12.5", years);
  run.rep.line("' '");
}

}  // namespace

void iteration_parameter_report(Run& run) {
  run.rep.line("'1','ITERATION PARAMETERS'");
  for (int k = 1; k <= MAXPAR; ++k)
    run.rep.line("'   ',G20.6", run.m.PARAM[static_cast<std::size_t>(k)]);
}

void head_report(Run& run) {
  const Model& m = run.m;
  const int nx = m.NX, ny = m.NY;
  const float days = static_cast<float>(m.SUMT / DAY);
  const float years = static_cast<float>(m.SUMT / YEAR);

  header(run, days, years);
  for (int iy = 1; iy <= ny; ++iy) run.rep.line("'0',10F12.7", m.HK.row(iy));
  if (m.N == 0) return;

  header(run, days, years);
  std::vector<int32_t> row(static_cast<std::size_t>(nx));
  for (int iy = 1; iy <= ny; ++iy) {
    for (int ix = 1; ix <= nx; ++ix) row[static_cast<std::size_t>(ix - 1)] = rounded(m.HK(ix, iy));
    run.heads.record(m.HK.row(iy));
    run.rep.line("'0',30I4", row);
  }

  // Drawdown and the rate sums, single precision like the volumes they sit beside.
  float store = 0;  // water released from storage since the start, ft3
  StressRates q;    // recharge and injection, pumpage and withdrawal, ft3/s
  float qlki = 0;   // leakage into the aquifer, ft3/s
  float qlko = 0;   // leakage out of the aquifer, ft3/s
  float QNET = 0;   // net leakage rate, ft3/s
  float err = 0;    // mass-balance error, percent
  run.rep.line("'1','DRAWDOWN'");
  for (int iy = 1; iy <= ny; ++iy) {
    for (int ix = 1; ix <= nx; ++ix) {
      int32_t& dd_out = row[static_cast<std::size_t>(ix - 1)];
      dd_out = 0;
      if (m.THCK(ix, iy) == 0) continue;
      q.add(m, ix, iy);
      if (m.LEAK(ix, iy) != 0) {
        const float ql = leakage(m, ix, iy);
        if (ql > 0)
          qlki = qlki + ql;
        else
          qlko = qlko + ql;
        QNET = QNET + ql;
      }
      const double dd = m.H0(ix, iy) - m.HK(ix, iy);
      dd_out = rounded(dd);
      store = static_cast<float>(double{store} + m.AREA * m.S * double{static_cast<float>(dd)});
    }
    run.rep.line("'   ',30I5", row);
  }

  const float TPUM = q.qrch + q.qpmp;
  const float cumnet = m.CUMRCH + m.CUMPMP;
  const float cumleak = m.CUMLKO + m.CUMLKI;
  const float total_in = store - m.CUMRCH + m.CUMLKI;
  const float total_out = m.CUMPMP - m.CUMLKO;
  const float resid = total_in - total_out;
  const float mean = (total_in + total_out) * 0.5f;
  if (mean != 0) err = resid * 100.0f / mean;

  run.rep.line("'0',2X,'CUMULATIVE MASS BALANCE -- (IN FT**3) ',/,/");
  run.rep.line("4X,'RECHARGE AND INJECTION     = ',E12.5", m.CUMRCH);
  run.rep.line("4X,'PUMPAGE AND E-T WITHDRAWAL = ',E12.5", m.CUMPMP);
  run.rep.line("4X,'CUMULATIVE  NET  PUMPAGE   = ',E12.5", cumnet);
  run.rep.line("4X,'WATER RELEASE FROM STORAGE = ',E12.5", store);
  run.rep.line("4X,'LEAKAGE INTO AQUIFER       = ',E12.5", m.CUMLKI);
  run.rep.line("4X,'LEAKAGE OUT OF AQUIFER     = ',E12.5", m.CUMLKO);
  run.rep.line("4X,'CUMULATIVE  NET  LEAKAGE   = ',E12.5", cumleak);
  run.rep.line("'0',7X,'MASS BALANCE RESIDUAL  = ',G12.5", resid);
  run.rep.line("' ',7X,'ERROR  (AS PERCENT)    = ',G12.5,/", err);
  run.rep.line("'0',2X,'RATE MASS BALANCE -- (IN C.F.S.) ',/,/");
  run.rep.line("4X,'LEAKAGE INTO AQUIFER       = ',E12.5", qlki);
  run.rep.line("4X,'LEAKAGE OUT OF AQUIFER     = ',E12.5", qlko);
  run.rep.line("4X,'NET LEAKAGE    (QNET)      = ',E12.5", QNET);
  run.rep.line("4X,'RECHARGE AND INJECTION     = ',E12.5", q.qrch);
  run.rep.line("4X,'PUMPAGE AND E-T WITHDRAWAL = ',E12.5", q.qpmp);
  run.rep.line("4X,'NET WITHDRAWAL   (TPUM)    = ',E12.5", TPUM);
}

}  // namespace tmx
