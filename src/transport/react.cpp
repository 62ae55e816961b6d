// The oxygen-limited reaction: wherever both solutes are present, oxygen
// degrades the contaminant instantly in the fixed mass ratio of 3 to 1. Only
// the cell concentrations change; the particles learn of it through them.
#include "run/run.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {
constexpr float RATIO = 3;  // mass of oxygen consumed per mass of contaminant degraded
}  // namespace

void REACT(Run& run) {
  Model& m = run.m;
  m.CMDEG = 0;
  m.OMDEG = 0;
  const float W = static_cast<float>(static_cast<double>(m.POROS) * m.AREA);
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys) {
      const float b = m.THCK(m.IX1 + ixs - 1, m.IY1 + iys - 1);
      float& C = m.CONC(ixs, iys);
      float& O = m.CONCO(ixs, iys);
      const float T = C * RATIO;
      if (O >= T) {
        O = O - T;
        m.OMDEG = m.OMDEG + T * W * b;
        m.CMDEG = m.CMDEG + (T / RATIO) * W * b;
        C = 0;
      } else {
        const float R = O / RATIO;
        C = C - R;
        m.CMDEG = m.CMDEG + b * R * W;
        m.OMDEG = m.OMDEG + b * R * W * RATIO;
        O = 0;
      }
    }
}

}  // namespace tmx
