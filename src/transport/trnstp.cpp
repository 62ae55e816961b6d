// The transport step: the NMOV particle moves of one flow time step, each the
// contaminant move, the oxygen move when there is oxygen, and the reaction;
// steady-state observation samples and intermediate reports between moves.
#include "model/solute.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"
#include "transport/transport.hpp"

namespace tmx {

void TRNSTP(Run& run) {
  Model& m = run.m;
  run.rep.line("'0',10X,'NO. OF PARTICLE MOVES REQUIRED TO COMPLETE THIS TIME STEP  = ',I4,/,/",
               m.NMOV);
  ERASEL(run, 12, 1);
  run.con.record(m.OXYGEN ? "Including oxygen computations" : "Excluding oxygen computations");
  ERASEL(run, 14, 11);
  run.con.record("Time step number                  ... ", m.N);
  ERASEL(run, 15, 11);
  run.con.record("Number of particle moves required ... ", m.NMOV);
  run.con.show_line(" ");

  // The step began at SUMT - TIM(N); the moves add TIMV each.
  m.SUMTCH = static_cast<float>(m.SUMT - m.TIM[static_cast<std::size_t>(m.N)]);
  const int32_t M = m.NMOV;
  for (m.IMOV = 1; m.IMOV <= M; ++m.IMOV) {
    ERASEL(run, 17, 11);
    run.con.record("Computing move number             ... ", m.IMOV);
    const float clock = m.SUMTCH;  // when the move begins, for either solute
    const NodeClasses& classes = MOVPT(run, clock);
    if (m.OXYGEN) MOVPT1(run, clock, classes);
    REACT(run);

    if (!(m.S > 0) && m.NUMOBS > 0) {
      // After the reaction pass of this move.
      sample_wells(m, m.IMOV, m.SUMTCH);
      if (m.IMOV % MAXOBS == 0) {
        m.KPRT = REPORT_TABLE;
        m.KPRTO = REPORT_TABLE;
      }
    }

    // The last move's report, if any, is the driver's.
    if (m.IMOV >= M) break;
    if (m.NPNTMV > 0 && m.IMOV % m.NPNTMV == 0) {
      m.KPRT = REPORT_MOVES;
      m.KPRTO = REPORT_MOVES;
    }
    if (m.KPRT != REPORT_MAP) {
      Solute c = contaminant(m);
      conc_report(run, c);
    }
    if (m.KPRTO != REPORT_MAP && m.OXYGEN) {
      Solute o = oxygen(m);
      conc_report(run, o);
    }
  }
}

}  // namespace tmx
