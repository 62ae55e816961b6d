// The data set through the simulator's own reader: every period's block is
// read in turn so that wells a later period adds or switches off are known.
// The echo goes to unattached channels, which discard it.
#include <fstream>
#include <sstream>

#include "maps/run_files.hpp"
#include "model/errors.hpp"
#include "model/readin.hpp"
#include "run/run.hpp"

namespace tmx::maps {

namespace {

std::vector<Well> wells_in_force(const Model& m) {
  std::vector<Well> w;
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix)
      if (m.WELL(ix, iy) != 0) w.push_back({ix, iy, m.WELL(ix, iy)});
  return w;
}

}  // namespace

const std::vector<Well>& Dataset::wells_of(int period) const {
  static const std::vector<Well> none;
  if (wells.empty()) return none;
  if (period < 1) period = 1;
  if (period > static_cast<int>(wells.size())) period = static_cast<int>(wells.size());
  return wells[static_cast<std::size_t>(period - 1)];
}

Dataset read_dataset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path + ": cannot open the data set for reading");
  std::istringstream no_typing;
  std::ostringstream screen;
  Console con(no_typing, screen);
  Run run(in, path, con);
  Model& m = run.m;
  m.KPER = 0;
  READIN(run);

  Dataset ds;
  ds.file = path;
  ds.title = m.TITLE;
  while (!ds.title.empty() && ds.title.back() == ' ') ds.title.pop_back();
  ds.nx = m.NX;
  ds.ny = m.NY;
  ds.isub = m.ISUB == 1;
  ds.nx_as_read = ds.isub ? -m.NX : m.NX;
  ds.xdel = m.XDEL;
  ds.ydel = m.YDEL;
  ds.ix1 = m.IX1;
  ds.iy1 = m.IY1;
  ds.ix2 = m.IX2;
  ds.iy2 = m.IY2;
  ds.nmx = m.NMX;
  ds.nmy = m.NMY;
  ds.npmp = m.NPMP;
  ds.thck = m.THCK;
  for (int k = 1; k <= m.NUMOBS; ++k)
    ds.obs.push_back({m.IXOBS[static_cast<std::size_t>(k)], m.IYOBS[static_cast<std::size_t>(k)], 0});
  ds.wells.push_back(wells_in_force(m));
  for (m.KPER = 2; m.KPER <= m.NPMP; ++m.KPER) {
    READIN(run);
    ds.wells.push_back(wells_in_force(m));
  }
  // A later period's wells can bring oxygen in.
  ds.oxygen = m.OXYGEN;
  return ds;
}

}  // namespace tmx::maps
