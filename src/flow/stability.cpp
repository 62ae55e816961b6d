// Transport time increment: the velocity, injection-rate and dispersion
// stability criteria turn the flow step TIM(N) into NMOV particle moves of
// length TIMV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "run/run.hpp"
#include "flow/stages.hpp"
#include "model/errors.hpp"

namespace tmx {

namespace {

enum Limit : int32_t { CELDIS_LIMIT = -1, BETA_LIMIT = 0, INJECTION_LIMIT = 1 };

void velocity_lines(Run& run, float vmax, float vmay, float vmxbd, float vmybd) {
  run.rep.line("' ',' VMAX = ',1P,E9.2,5X,'VMAY = ',1P,E9.2", vmax, vmay);
  run.rep.line("' ',' VMXBD= ',1P,E9.2,5X,'VMYBD= ',1P,E9.2", vmxbd, vmybd);
}

// Increment allowed by the velocity criterion, from the given maxima.
float celdis_increment(const Model& m, float vmax, float vmay, float vmxbd, float vmybd) {
  const double cx = double{m.CELDIS} * m.XDEL, cy = double{m.CELDIS} * m.YDEL;
  return static_cast<float>(std::min({cx / double{vmax}, cy / double{vmay}, cx / double{vmxbd}, cy / double{vmybd}}));
}

void warn_if_still(Run& run, float a, float b, float c, float d) {
  if (std::max({a, b, c, d}) <= 1.0E-10f)
    run.rep.line("'0',5X,'*** WARNING ***  DECREASE CRITERIA IN E 230-260'");
}

// INT(TIM(N)/increment), refused when the moves would exceed MAXMOV.
int32_t moves_below(const Model& m, double quotient, const char* criterion) {
  if (quotient > -1 && quotient < MAXMOV) return static_cast<int32_t>(quotient);
  char need[64];
  if (std::isfinite(quotient))
    std::snprintf(need, sizeof need, "%.1E", std::floor(quotient) + 1);
  else
    std::snprintf(need, sizeof need, "an unbounded number of");
  throw SolverStop(std::string("transport time increment: ") + criterion + " criterion needs " +
                   need + " particle moves in time step " + std::to_string(m.N) +
                   " of pumping period " + std::to_string(m.KPER) + " (limit " +
                   std::to_string(MAXMOV) + ")");
}

}  // namespace

void stability_stage(Run& run, const InjectionLimit& inj) {
  Model& m = run.m;
  const double tim = m.TIM[static_cast<std::size_t>(m.N)];

  run.rep.line("'1',10X,'STABILITY CRITERIA --- M.O.C.',/,/");
  run.rep.line("'0',5X,'FLUID VELOCITIES'");
  velocity_lines(run, m.VMAX, m.VMAY, m.VMXBD, m.VMYBD);
  if (m.RF > 1) {
    // The contaminant is retarded, oxygen never is: the increment is set by the
    // faster oxygen, and the contaminant moves at the fluid velocity over RF.
    run.rep.line("'0',5X,'EFFECTIVE SOLUTE VELOCITIES'");
    const float omax = m.VMAX, omay = m.VMAY, omxbd = m.VMXBD, omybd = m.VMYBD;
    m.TIMV = celdis_increment(m, omax, omay, omxbd, omybd);
    m.VMAX = m.VMAX / m.RF;
    m.VMAY = m.VMAY / m.RF;
    m.VMXBD = m.VMXBD / m.RF;
    m.VMYBD = m.VMYBD / m.RF;
    velocity_lines(run, m.VMAX, m.VMAY, m.VMXBD, m.VMYBD);
    run.rep.line("'0',5X,'EFFECTIVE OXYGEN VELOCITIES'");
    velocity_lines(run, omax, omay, omxbd, omybd);
    warn_if_still(run, m.VMAX, m.VMAY, m.VMXBD, m.VMYBD);
    warn_if_still(run, omax, omay, omxbd, omybd);
  } else {
    m.TIMV = celdis_increment(m, m.VMAX, m.VMAY, m.VMXBD, m.VMYBD);
    warn_if_still(run, m.VMAX, m.VMAY, m.VMXBD, m.VMYBD);
  }
  run.rep.line("'0',' TMV (MAX. INJ.) = ',G12.5,/,'  TIMV (CELDIS)   = ',G12.5", inj.TMV, m.TIMV);

  int32_t KLIM = CELDIS_LIMIT;
  if (m.TIMV > inj.TMV) {
    m.TIMV = inj.TMV;
    KLIM = INJECTION_LIMIT;
  }
  const int32_t NTIMV = moves_below(m, tim / double{m.TIMV},
                                    KLIM == INJECTION_LIMIT ? "maximum injection rate" : "CELDIS");
  m.NMOV = NTIMV + 1;
  run.rep.line("'0',' TIMV = ',1P,E9.2,5X,'NTIMV = ',I5,5X,'NMOV = ',I5,/", m.TIMV, NTIMV, m.NMOV);
  m.TIMV = static_cast<float>(tim / m.NMOV);
  run.rep.line("'   ','TIM (N)  = ',G12.5", tim);
  run.rep.line("'   ','TIMEVELO = ',G12.5", m.TIMV);

  if (m.BETA != 0) {
    dispersion_coefficients(m);
    float peak = 0;  // largest (XX + YY), or (XX + YY)/RF when RF < 1
    for (int iys = 1; iys <= m.NMY; ++iys) {
      for (int ixs = 1; ixs <= m.NMX; ++ixs) {
        const float s = m.DCOEF(ixs, iys, 1) + m.DCOEF(ixs, iys, 2);
        const float c = std::max(s / m.RF, s);
        if (c > peak) peak = c;
      }
    }
    int32_t NTIMD = 0;
    if (peak > 0) {
      const float TIMEDISP = 0.5f / peak;
      run.rep.line("'   ','TIMEDISP = ',E12.5", TIMEDISP);
      NTIMD = moves_below(m, tim / double{TIMEDISP}, "BETA");
    } else {
      // No flow in the subgrid means no dispersion: the criterion sets no
      // limit (0.5/0 would be an unbounded increment), so it asks for no moves.
      run.rep.line("'   ','TIMEDISP = ','   NO LIMIT (NO DISPERSION IN SUBGRID)'");
    }
    if (m.NMOV < NTIMD + 1) {
      m.NMOV = NTIMD + 1;
      m.TIMV = static_cast<float>(tim / m.NMOV);
      KLIM = BETA_LIMIT;
    }
    run.rep.line("'0',' TIMV = ',1P,E9.2,5X,'NTIMD = ',I5,5X,'NMOV = ',I5", m.TIMV, NTIMD, m.NMOV);
    dispersion_thickness(m);
  }

  if (m.NMOV == 1) {
    run.rep.line("'0',10X,'*TIME INCREMENT FOR SOLUTE TRANSPORT EQUALS TIME STEP FOR FLOW*'");
  } else if (KLIM == CELDIS_LIMIT) {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS CELDIS'");
  } else if (KLIM == BETA_LIMIT) {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS BETA'");
  } else {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS MAXIMUM INJECTION RATE'");
    run.rep.line("' ',15X,'MAX. INJECTION OCCURS AT CELL IX = ',I3,'  IY = ',I3", inj.IX, inj.IY);
  }
  dispersion_report(run);
}

}  // namespace tmx
