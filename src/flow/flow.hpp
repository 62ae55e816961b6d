#pragma once
// Groundwater flow: link coefficients and iteration parameters (built between
// the stages of the first input), the ADIP time-step solve, the head report
// with the flow mass balance and head file, and the velocity-and-stability
// procedure (velocities, transport time increment, dispersion coefficients).

#include <string>

namespace tmx {

class Run;
struct Model;

// A link coefficient or iteration parameter that the transmissivities and cell
// sizes cannot give, because its formula would divide by 0: the transmissivity
// TNODE(IX, IY) whose row the input reader names, and why.
struct LinkFault {
  int ix = 0, iy = 0;
  std::string what;  // empty: every link and parameter has its value
  explicit operator bool() const { return !what.empty(); }
};

LinkFault link_coefficients(Model& m);      // TMRX and PMIN from TNODE
void iteration_parameters(Run& run);        // PARAM from PMIN and NITP
void iteration_parameter_report(Run& run);  // the PARAM table of the first input
void solve_flow(Run& run);                  // heads of time step N into HK
void head_report(Run& run);                 // heads, head file, drawdown, mass balance
void velocity_and_stability(Run& run);      // VX..VYBD, TIMV and NMOV, DCOEF

}  // namespace tmx
