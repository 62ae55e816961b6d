// The oxygen-limited reaction: wherever both solutes are present, oxygen
// degrades the contaminant instantly in the fixed mass ratio of 3 to 1. Only
// the cell concentrations change; the particles learn of it through them.
#include <vector>

#include "run/run.hpp"
#include "transport/slots.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {
constexpr float RATIO = 3;  // mass of oxygen consumed per mass of contaminant degraded

// The masses each cell books, two per subgrid cell in cell order: the run's
// own between passes, so that no pass allocates.
struct ReactWork {
  std::vector<float> mass;
};
}  // namespace

void REACT(Run& run) {
  Model& m = run.m;
  const float W = static_cast<float>(static_cast<double>(m.POROS) * m.AREA);
  const int NMX = m.NMX, NMY = m.NMY;
  // Each cell reacts on its own; the masses it books are added up afterwards
  // in cell order, as one pass over the cells would add them.
  std::vector<float>& mass = run.work.get<ReactWork>().mass;
  mass.resize(2 * static_cast<std::size_t>(NMX > 0 ? NMX : 0) *
              static_cast<std::size_t>(NMY > 0 ? NMY : 0));
  const int threads = row_threads(run.workers, NMY, NMX, 8000);
  const int bands = row_bands(NMY, threads);
  run.workers.run_claimed(threads, bands, [&](int k) {
    // Row by row, as the grids are stored; each cell books at its place in
    // cell order.
    const Piece rows = piece_of(NMY, bands, k);
    for (int iys = static_cast<int>(rows.begin) + 1; iys <= rows.end; ++iys)
      for (int ixs = 1; ixs <= NMX; ++ixs) {
        float* booked =
            mass.data() + 2 * (static_cast<std::size_t>(ixs - 1) * static_cast<std::size_t>(NMY) +
                               static_cast<std::size_t>(iys - 1));
        const float b = m.THCK(grid_ix(m, ixs), grid_iy(m, iys));
        float& C = m.CONC(ixs, iys);
        float& O = m.CONCO(ixs, iys);
        const float T = C * RATIO;
        if (O >= T) {
          O = O - T;
          booked[0] = T * W * b;            // oxygen
          booked[1] = (T / RATIO) * W * b;  // contaminant
          C = 0;
        } else {
          const float R = O / RATIO;
          C = C - R;
          booked[1] = b * R * W;
          booked[0] = b * R * W * RATIO;
          O = 0;
        }
      }
  });
  float cm = 0, om = 0;
  for (std::size_t k = 0; k < mass.size(); k += 2) {
    om = om + mass[k];
    cm = cm + mass[k + 1];
  }
  m.CMDEG = cm;
  m.OMDEG = om;
}

}  // namespace tmx
