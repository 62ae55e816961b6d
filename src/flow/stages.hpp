#pragma once
// The stages of the velocity-and-stability procedure, in the order it runs
// them: velocities (with the injection-rate test), the transport time increment
// and, inside it, the dispersion coefficients.
#include <cstdint>

namespace tmx {

class Run;
struct Model;

// Largest number of particle moves one flow time step may be split into; a
// step needing more stops the run, naming the criterion. What 5000 moves mean
// for each criterion: at the customary CELDIS of 0.5 the fastest particle
// travels 2500 cell widths in the step (the bundled data sets need at most 21
// moves; a 1 ft3/s supply well in 50 ft cells of a 20 ft aquifer about 1050
// over a one-year step); an inflow cell's pore water is replaced 5000 times;
// dispersion, at most one cell width squared of variance per move, widens a
// plume by some 70 cell widths (the square root of 5000). Sound data sets stay
// far below; one mistyped value asks for thousands to millions of moves, which
// run for hours and fill gigabytes of report. The count also fits the four
// digits the report prints it in.
inline constexpr int32_t MAXMOV = 5000;

// The injection-rate criterion as the velocity pass leaves it.
struct InjectionLimit {
  float TMV = 0;           // shortest pore-water displacement time found, s
  int32_t IX = 0, IY = 0;  // cell where it was found
};

// Node and face velocities, their maxima over the widened transport area,
// DCOEF cleared, the injection test; then the printout and punch.
InjectionLimit velocity_stage(Run& run);
// TIMV and NMOV with their report lines; runs the dispersion stage inside.
void stability_stage(Run& run, const InjectionLimit& inj);

// Dispersion coefficients of the transport subgrid: the face coefficients and
// the cross terms next to inactive cells (before the stability criterion), the
// thickness scaling (after it), and the optional printout.
void dispersion_coefficients(Model& m);
void dispersion_thickness(Model& m);
void dispersion_report(Run& run);

}  // namespace tmx
