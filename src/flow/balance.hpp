#pragma once
// Terms of the flow balance shared by the converged step (which books volumes)
// and the head report (which prints rates): both must sum them identically.
#include "model/model.hpp"

namespace tmx {

// Well and diffuse rates of the active cells, booked by their sign and summed
// in single precision, the precision of the balance's accumulators.
struct StressRates {
  float qrch = 0;  // recharge and injection, ft3/s (negative or zero terms)
  float qpmp = 0;  // pumpage and withdrawal, ft3/s

  void add(const Model& m, int ix, int iy) {
    const double well = m.WELL(ix, iy);
    if (well > 0)
      qpmp = static_cast<float>(double{qpmp} + well);
    else
      qrch = static_cast<float>(double{qrch} + well);
    const double rech = m.RECH(ix, iy) * m.AREA;
    if (m.RECH(ix, iy) > 0)
      qpmp = static_cast<float>(double{qpmp} + rech);
    else
      qrch = static_cast<float>(double{qrch} + rech);
  }
};

// Leakage through the confining bed into cell (ix, iy) at the head HK, rounded
// to single precision, ft3/s; positive into the aquifer.
inline float leakage(const Model& m, int ix, int iy) {
  return static_cast<float>((m.WT(ix, iy) - m.HK(ix, iy)) * m.AREA * m.LEAK(ix, iy));
}

}  // namespace tmx
