#pragma once
// The stages of the velocity-and-stability procedure, in the order it runs
// them: velocities (with the injection-rate test), the transport time increment
// and, inside it, the dispersion coefficients.
#include <cstdint>

namespace tmx {

class Run;
struct Model;

// Largest number of particle moves one flow time step may be split into. A
// step needing more cannot be carried through in any useful time (every move
// visits every particle), so the run stops and names the criterion instead.
inline constexpr int32_t MAXMOV = 10000000;

// The injection-rate criterion as the velocity pass leaves it.
struct InjectionLimit {
  float TMV = 0;         // shortest pore-water displacement time found, s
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
