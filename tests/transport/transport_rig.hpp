#pragma once
// The flow tests' run with in-memory channels, set up further as the input
// reader and the velocity procedure would leave it for transport: subgrid,
// thickness, particle stores and a velocity field chosen by the test.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow_rig.hpp"
#include "model/model.hpp"
#include "model/solute.hpp"
#include "run/console.hpp"
#include "run/run.hpp"
#include "transport/transport.hpp"

namespace tmx::test {

struct TransportRig : Rig {
  std::ostringstream hdrift, odrift;

  // nx by ny grid of xdel by ydel cells, every interior cell active with
  // thickness `thick`, the outer ring inactive, no subgrid record.
  TransportRig(int nx, int ny, int nptpnd = 4, double xdel = 100, double ydel = 100,
               float thick = 10)
      : Rig(nx, ny, xdel, ydel) {
    run.hdrift.attach(hdrift, "HDRIFT.TMX");
    run.odrift.attach(odrift, "ODRIFT.TMX");
    m.ISUB = 0;
    m.POROS = 0.25f;
    m.RPOROS = 1.0 / double{m.POROS};
    m.NPTPND = nptpnd;
    m.NPNTMV = 999;
    m.KPER = 1;
    m.N = 1;
    for (int iy = 2; iy <= ny - 1; ++iy)
      for (int ix = 2; ix <= nx - 1; ++ix) m.THCK(ix, iy) = thick;
    count_cells();
    m.NPMAX = RESERVED + 1 + m.NCELLS * nptpnd + 1000;
    size_particle_stores(m);
  }

  // A subgrid record from (ix1, iy1) to (ix2, iy2); resizes the subgrid arrays.
  void subgrid(int ix1, int iy1, int ix2, int iy2) {
    set_subgrid(m, ix1, iy1, ix2, iy2);
    for (Grid<float>* g : {&m.CONC, &m.CONCO, &m.CINIT, &m.OINIT, &m.CUNR, &m.OUNR, &m.CSRC,
                           &m.OSRC, &m.CSUM, &m.CSUMO})
      g->resize(m.NMX, m.NMY);
    for (Grid<int32_t>* g : {&m.NPCELL, &m.NPCELO, &m.NPOLD, &m.NPOLDO}) g->resize(m.NMX, m.NMY);
  }

  void count_cells() {
    m.NCELLS = 0;
    for (int iy = 1; iy <= m.NY; ++iy)
      for (int ix = 1; ix <= m.NX; ++ix)
        if (m.THCK(ix, iy) != 0) ++m.NCELLS;
  }

  // The same node and face velocity everywhere (ft/s), and a move of `timv` s.
  void uniform_velocity(float vx, float vy, float timv) {
    for (int iy = 0; iy <= m.NY + 1; ++iy)
      for (int ix = 0; ix <= m.NX + 1; ++ix) {
        if (ix < 1 || iy < 1 || ix > m.NX || iy > m.NY) continue;  // the ring stays zero
        m.VX(ix, iy) = m.VXBD(ix, iy) = vx;
        m.VY(ix, iy) = m.VYBD(ix, iy) = vy;
      }
    m.TIMV = timv;
    m.TIM[1] = timv;
    m.NMOV = 1;
    m.IMOV = 1;
  }

  // Both particle sets as the driver generates them after the first input,
  // from the concentrations the test set; the unreacted values start as the
  // input reader leaves them, equal to the initial maps.
  void generate_initial() {
    m.CUNR = m.CONC;
    m.OUNR = m.CONCO;
    m.KPER = 0;
    m.RFLAG = RunFlag::CLEAR;
    GENPT(run);
    GENPT1(run);
    m.KPER = 1;
  }
};

// The invariants of a particle set after a move or a generation: every
// particle lies in an active cell of the subgrid, the free list names only
// empty slots and names none twice, and the slots in use lie below NP.
inline void expect_consistent_store(const Model& m, Solute& s, const std::string& where) {
  std::set<int32_t> listed;
  for (int k = 1; k <= MAXFREE; ++k) {
    const int32_t f = s.IFREE[static_cast<std::size_t>(k)];
    if (f == 0) continue;
    EXPECT_TRUE(listed.insert(f).second) << where << ": slot " << f << " listed twice";
    ASSERT_GE(f, 1) << where;
    ASSERT_LE(f, m.NPMAX) << where;
    EXPECT_EQ(s.PART[static_cast<std::size_t>(f)].x, 0.0f)
        << where << ": listed slot " << f << " in use";
  }
  ASSERT_LE(s.NP, m.NPMAX) << where;
  for (int32_t ip = 1; ip < static_cast<int32_t>(s.PART.size()); ++ip) {
    const ParticleSlot& p = s.PART[static_cast<std::size_t>(ip)];
    if (p.x == 0) continue;
    EXPECT_LE(ip, s.NP) << where << ": slot " << ip << " in use above NP";
    const int ix = static_cast<int>(p.x + 0.5f), iy = static_cast<int>(std::abs(p.r) + 0.5f);
    EXPECT_TRUE(in_subgrid(m, ix, iy))
        << where << ": particle " << ip << " at (" << p.x << "," << p.r << ") outside the subgrid";
    EXPECT_NE(m.THCK(ix, iy), 0.0f)
        << where << ": particle " << ip << " in inactive cell (" << ix << "," << iy << ")";
  }
}

// An empty particle store with the free list a generation leaves (slots 1 to
// 250 listed in the odd entries), for particles placed by hand from slot 251.
inline void empty_store(Solute& s) {
  for (ParticleSlot& p : s.PART) p = {};
  for (int32_t& k : s.KPOS) k = 0;
  s.IFREE.fill(0);
  for (int k = 1; k <= RESERVED; ++k) s.IFREE[static_cast<std::size_t>(2 * k - 1)] = k;
  s.NP = RESERVED + 1;
}

// Places a particle in slot NP and moves NP past it; a negative r marks it.
inline int32_t place(Solute& s, float x, float r, float c, int32_t code = 5) {
  const int32_t ip = s.NP++;
  s.PART[static_cast<std::size_t>(ip)] = {x, r, c};
  s.KPOS[static_cast<std::size_t>(ip)] = code;
  return ip;
}

}  // namespace tmx::test
