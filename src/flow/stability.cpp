// Transport time increment: the velocity, injection-rate and dispersion
// stability criteria turn the flow step TIM(N) into NMOV particle moves of
// length TIMV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "flow/stages.hpp"
#include "model/errors.hpp"
#include "run/run.hpp"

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
  return static_cast<float>(
      std::min({cx / double{vmax}, cy / double{vmay}, cx / double{vmxbd}, cy / double{vmybd}}));
}

void warn_if_still(Run& run, float a, float b, float c, float d) {
  if (std::max({a, b, c, d}) <= 1.0E-10f)
    run.rep.line("'0',5X,'*** WARNING ***  DECREASE CRITERIA IN E 230-260'");
}

std::string sci(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2E", v);
  return buf;
}

std::string cell_text(int ix, int iy) {
  return "cell IX = " + std::to_string(ix) + ", IY = " + std::to_string(iy);
}

// What a stop says about the criterion that asked for the moves: the value
// that drives it and what to change.
struct Cause {
  const char* criterion;  // as the report's final message names it
  std::string driver;
  const char* remedy;
};

std::string step_text(const Model& m, double tim) {
  return "time step " + std::to_string(m.N) + " of pumping period " + std::to_string(m.KPER) +
         " (TIM(N) = " + sci(tim) + " s)";
}

// INT(TIM(N)/increment). A step needing more than MAXMOV moves stops the
// run, and so does an increment of 0 or below, which is not divided by.
template <class CauseOf>
int32_t moves_below(const Model& m, double tim, float increment, const CauseOf& cause_of) {
  const double quotient = increment != 0 ? tim / double{increment} : HUGE_VAL;
  if (quotient > -1 && quotient < MAXMOV) return static_cast<int32_t>(quotient);
  const Cause c = cause_of();
  if (increment == 0)
    throw SolverStop("transport time increment: in " + step_text(m, tim) + " the " + c.criterion +
                     " criterion gives an increment that rounds to 0 s: " + c.driver + ". " +
                     c.remedy);
  if (quotient <= -1)
    throw SolverStop("transport time increment: in " + step_text(m, tim) + " the " + c.criterion +
                     " criterion gives a negative increment of " + sci(increment) + " s: " +
                     c.driver + ". A cell that takes in water needs a positive POROS x THCK.");
  const std::string need = quotient < 1e15 ? std::to_string(static_cast<int64_t>(quotient) + 1)
                                           : sci(std::floor(quotient) + 1);
  throw SolverStop("transport time increment: " + step_text(m, tim) + " needs " + need +
                   " particle moves, more than the limit of " + std::to_string(MAXMOV) +
                   ". The limiting stability criterion is " + c.criterion + ": " + c.driver + ". " +
                   c.remedy);
}

// The velocity criterion's cause: the maximum that gives the shortest
// increment, and the first cell of the widened transport area where it occurs.
Cause celdis_cause(const Model& m, float increment, float vmax, float vmay, float vmxbd,
                   float vmybd) {
  const double cx = double{m.CELDIS} * m.XDEL, cy = double{m.CELDIS} * m.YDEL;
  struct Candidate {
    const char* name;
    float v;
    double width;
    const Grid<float>* map;
    const char* place;
  } c[] = {{"VMAX, the largest node velocity in x", vmax, cx, &m.VX, "at"},
           {"VMAY, the largest node velocity in y", vmay, cy, &m.VY, "at"},
           {"VMXBD, the largest face velocity in x", vmxbd, cx, &m.VXBD, "on the right face of"},
           {"VMYBD, the largest face velocity in y", vmybd, cy, &m.VYBD, "on the lower face of"}};
  const Candidate* k = &c[0];
  for (const Candidate& x : c)
    if (x.width / double{x.v} < k->width / double{k->v}) k = &x;
  std::string where;
  for (int ix = 1; ix <= m.NX && where.empty(); ++ix)
    for (int iy = 1; iy <= m.NY && where.empty(); ++iy)
      if (m.THCK(ix, iy) != 0 && ix >= m.IX1 - 1 && ix <= m.IX2 + 1 && iy >= m.IY1 - 1 &&
          iy <= m.IY2 + 1 && std::fabs((*k->map)(ix, iy)) == k->v)
        where = std::string(" ") + k->place + " " + cell_text(ix, iy);
  if (!std::isfinite(k->v))
    return {"CELDIS",
            std::string(k->name) + "," + where + ", is beyond the range of single precision",
            "Check the transmissivity, thickness, heads and porosity near that cell."};
  return {"CELDIS",
          std::string(k->name) + ", " + sci(k->v) + " ft/s" + where +
              ", carries a particle CELDIS = " + message_number(m.CELDIS) + " cell widths (" +
              message_number(k->width) + " ft) in " + sci(increment) + " s",
          "Use shorter time steps or a larger CELDIS, or check the heads, permeabilities and "
          "porosity near that cell."};
}

Cause injection_cause(const Model& m, const InjectionLimit& inj) {
  if (inj.IX == 0)
    return {"MAXIMUM INJECTION RATE",
            "no cell takes in water, and the step is too short to be split into moves",
            "Use longer time steps."};
  const int ix = inj.IX, iy = inj.IY;
  const double q =
      m.RECH(ix, iy) + m.WELL(ix, iy) / m.AREA + m.LEAK(ix, iy) * (m.HK(ix, iy) - m.WT(ix, iy));
  return {"MAXIMUM INJECTION RATE",
          "the inflow of " + sci(std::fabs(q)) + " ft/s at " + cell_text(ix, iy) +
              " displaces its pore water, POROS x THCK = " + sci(double{m.POROS * m.THCK(ix, iy)}) +
              " ft, in " + sci(inj.TMV) + " s",
          "Use shorter time steps, or check the well rate, recharge, leakance and thickness of "
          "that cell."};
}

// The four velocity maxima of one set of velocities, ft/s.
struct Maxima {
  float x, y, xbd, ybd;  // VMAX, VMAY, VMXBD, VMYBD
};

// The fluid velocities and, for a retarded contaminant, the effective solute
// and oxygen velocities, with TIMV from the velocity criterion. Returns the
// fluid maxima, from which a stop names the criterion's cause.
Maxima velocity_criterion(Run& run) {
  Model& m = run.m;
  run.rep.line("'0',5X,'FLUID VELOCITIES'");
  // The velocity criterion always works from these (oxygen is never retarded).
  const Maxima fluid{m.VMAX, m.VMAY, m.VMXBD, m.VMYBD};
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
  return fluid;
}

// The dispersion criterion: the dispersion coefficients, the moves they ask
// for when those are more than the velocities ask for, and the coefficients'
// thickness scaling.
void dispersion_criterion(Run& run, double tim, int32_t& KLIM) {
  Model& m = run.m;
  dispersion_coefficients(m);
  float peak = 0;  // largest (XX + YY), or (XX + YY)/RF when RF < 1
  int pxs = 0, pys = 0;
  for (int iys = 1; iys <= m.NMY; ++iys) {
    for (int ixs = 1; ixs <= m.NMX; ++ixs) {
      const float s = m.DCOEF(ixs, iys, 1) + m.DCOEF(ixs, iys, 2);
      const float c = std::max(s / m.RF, s);
      if (c > peak) {
        peak = c;
        pxs = ixs;
        pys = iys;
      }
    }
  }
  int32_t NTIMD = 0;
  if (peak > 0) {
    // An infinite peak gives 0 here, which moves_below does not divide by.
    const float TIMEDISP = 0.5f / peak;
    run.rep.line("'   ','TIMEDISP = ',E12.5", TIMEDISP);
    NTIMD = moves_below(m, tim, TIMEDISP, [&]() -> Cause {
      return {"BETA",
              "BETA = " + message_number(m.BETA) + " ft (DLTRAT = " + message_number(m.DLTRAT) +
                  ") gives dispersion coefficients XX + YY = " + sci(peak) + " 1/s at " +
                  cell_text(grid_ix(m, pxs), grid_iy(m, pys)) + ", which allow " + sci(TIMEDISP) +
                  " s per move",
              "Use shorter time steps or a smaller dispersivity BETA, or check the velocities "
              "and cell sizes near that cell."};
    });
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

void limiting_criterion(Run& run, int32_t KLIM, const InjectionLimit& inj) {
  if (run.m.NMOV == 1) {
    run.rep.line("'0',10X,'*TIME INCREMENT FOR SOLUTE TRANSPORT EQUALS TIME STEP FOR FLOW*'");
  } else if (KLIM == CELDIS_LIMIT) {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS CELDIS'");
  } else if (KLIM == BETA_LIMIT) {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS BETA'");
  } else {
    run.rep.line("'0',10X,'THE LIMITING STABILITY CRITERION IS MAXIMUM INJECTION RATE'");
    run.rep.line("' ',15X,'MAX. INJECTION OCCURS AT CELL IX = ',I3,'  IY = ',I3", inj.IX, inj.IY);
  }
}

}  // namespace

void stability_stage(Run& run, const InjectionLimit& inj) {
  Model& m = run.m;
  const double tim = m.TIM[static_cast<std::size_t>(m.N)];

  run.rep.line("'1',10X,'STABILITY CRITERIA --- M.O.C.',/,/");
  const Maxima fluid = velocity_criterion(run);
  run.rep.line("'0',' TMV (MAX. INJ.) = ',G12.5,/,'  TIMV (CELDIS)   = ',G12.5", inj.TMV, m.TIMV);

  int32_t KLIM = CELDIS_LIMIT;
  if (m.TIMV > inj.TMV) {
    m.TIMV = inj.TMV;
    KLIM = INJECTION_LIMIT;
  }
  const auto cause = [&]() -> Cause {
    if (KLIM == INJECTION_LIMIT) return injection_cause(m, inj);
    return celdis_cause(m, m.TIMV, fluid.x, fluid.y, fluid.xbd, fluid.ybd);
  };
  const int32_t NTIMV = moves_below(m, tim, m.TIMV, cause);
  m.NMOV = NTIMV + 1;
  run.rep.line("'0',' TIMV = ',1P,E9.2,5X,'NTIMV = ',I5,5X,'NMOV = ',I5,/", m.TIMV, NTIMV, m.NMOV);
  m.TIMV = static_cast<float>(tim / m.NMOV);
  run.rep.line("'   ','TIM (N)  = ',G12.5", tim);
  run.rep.line("'   ','TIMEVELO = ',G12.5", m.TIMV);

  if (m.BETA != 0) dispersion_criterion(run, tim, KLIM);
  limiting_criterion(run, KLIM, inj);
  dispersion_report(run);
}

}  // namespace tmx
