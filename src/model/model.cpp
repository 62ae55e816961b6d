/*
 * Sizes the model's cell, observation and particle arrays from dimensions already set in it and
 * clears their old contents, so values must be stored afterwards.
 */
#include "model/model.hpp"

namespace tmx {

void size_cell_arrays(Model& m) {
  // Arrays sized NX by NY and those sized NMX by NMY need their own index ranges.
  const int nx = m.NX, ny = m.NY, mx = m.NMX, my = m.NMY;
  m.TMRX.resize(nx, ny, 2);
  for (Grid<double>* g : {&m.TNODE, &m.RECH, &m.LEAK, &m.WT, &m.WELL, &m.H0, &m.HK, &m.H, &m.HS})
    g->resize(nx, ny);
  for (Grid<float>* g : {&m.THCK, &m.PERM, &m.VX, &m.VY, &m.VXBD, &m.VYBD}) g->resize(nx, ny);
  m.NODEID.resize(nx, ny);
  for (Grid<float>* g : {&m.CONC, &m.CONCO, &m.CINIT, &m.OINIT, &m.CUNR, &m.OUNR, &m.CSRC, &m.OSRC,
                         &m.CSUM, &m.CSUMO})
    g->resize(mx, my);
  for (Grid<int32_t>* g : {&m.NPCELL, &m.NPCELO, &m.NPOLD, &m.NPOLDO}) g->resize(mx, my);
  m.DCOEF.resize(mx, my, 4);

  // NUMOBS = 5 gives 6 entries; zero or a negative count still leaves one.
  const std::size_t wells = static_cast<std::size_t>(m.NUMOBS > 0 ? m.NUMOBS : 0) + 1;
  m.IXOBS.assign(wells, 0);
  m.IYOBS.assign(wells, 0);
  m.TOBS.fill(0.0f);
  for (auto* b : {&m.HOBS, &m.COBS, &m.OOBS}) b->assign(wells, {});
}

void size_particle_stores(Model& m) {
  // Clamping before the cast keeps a negative NPMAX from becoming a huge size.
  const std::size_t slots = static_cast<std::size_t>(m.NPMAX > 0 ? m.NPMAX : 0) + 1;
  m.PART.assign(slots, {});
  m.PARTO.assign(slots, {});
  m.KPOS.assign(slots, 0);
  m.KPOSO.assign(slots, 0);
}

}  // namespace tmx
