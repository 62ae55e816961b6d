#pragma once
// Groundwater flow: link coefficients and iteration parameters (built while the
// first input is read), the ADIP time-step solve, the head report with the flow
// mass balance and head file, and the velocity-and-stability procedure
// (velocities, transport time increment, dispersion coefficients).

namespace tmx {

class Run;

void link_coefficients(Run& run);     // TMRX and PMIN from TNODE
void iteration_parameters(Run& run);  // PARAM from PMIN and NITP
void solve_flow(Run& run);            // heads of time step N into HK
void head_report(Run& run);           // heads, head file, drawdown, mass balance
void velocity_and_stability(Run& run);  // VX..VYBD, TIMV and NMOV, DCOEF

}  // namespace tmx
