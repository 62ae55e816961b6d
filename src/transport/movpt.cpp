// One particle move of one solute: every particle travels TIMV through the
// interpolated velocity field, is reflected at inactive cells, removed when it
// leaves the subgrid or is absorbed at a sink, replaced where water enters or
// leaves, decays (contaminant), and is counted in its new cell. The move ends
// with the concentration update of its solute.
#include <cmath>
#include <cstdint>
#include <string>

#include "model/errors.hpp"
#include "model/real_math.hpp"
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/pattern.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {

class Mover {
 public:
  Mover(Run& run, Solute& s, Grid<uint8_t>& node_class)
      : run_(run), m_(run.m), s_(s), class_(node_class) {}
  void run_move();

 private:
  bool well(int ix, int iy) const { return m_.WELL(ix, iy) != 0; }
  bool leaky(int ix, int iy) const { return m_.LEAK(ix, iy) >= LEAK_LIMIT; }
  // What the move asks of a node, one byte per cell, built at the start of the
  // move (THCK, WELL and LEAK do not change within it): the tests of a
  // particle's neighbourhood then read one small array instead of three.
  enum : uint8_t { ACTIVE = 1, SOURCE_SINK = 2, ON_LINE_SOURCE_SINK = 4 };
  uint8_t node(int ix, int iy) const { return class_(ix, iy); }
  bool active(int ix, int iy) const { return node(ix, iy) & ACTIVE; }
  bool source_sink(int ix, int iy) const { return node(ix, iy) & SOURCE_SINK; }

  // A node whose cell lies outside the storage sized from the data set.
  void check_node(int32_t ip, int ix, int iy) const {
    if (ix < 0 || iy < 0 || ix > m_.NX + 1 || iy > m_.NY + 1)
      stop(ip, ix, iy, "lies outside the grid");
  }
  void check_cell(int32_t ip, int ixs, int iys, int ix, int iy) const {
    if (ixs < 1 || iys < 1 || ixs > m_.NMX || iys > m_.NMY)
      stop(ip, ix, iy, "lies outside the transport subgrid's storage");
  }
  [[noreturn]] void stop(int32_t ip, int ix, int iy, const char* what) const {
    throw TransportStop(std::string(s_.text.name) + " particle " +
                        std::to_string(ip) + " moved to cell (" + std::to_string(ix) + "," +
                        std::to_string(iy) + "), which " + what + " (move " +
                        std::to_string(m_.IMOV) + ")");
  }

  float velocity_x(float DX, float DY, int IXN, int IYN, float& VYP) const;
  // Free slot for a replacement particle; 0 when the store is full.
  int32_t obtain_slot(int32_t ip);
  void remove(int32_t ip);
  // False when the move must start again after a regeneration.
  bool sweep();

  Run& run_;
  Model& m_;
  Solute& s_;
  PatternOffsets off_{};
  float FX = 0, FY = 0, E = 1, Eh = 1;
  int32_t NPTM = 0;
  int32_t IP_full = 0;  // slot being processed when the store was found full
  Grid<uint8_t>& class_;  // node classes of this move
};

// The velocity of an off-node particle from the eight values of its quadrant
// rectangle, after the source/sink and inactive-neighbour corrections.
float Mover::velocity_x(float DX, float DY, int IXN, int IYN, float& VYP) const {
  const Model& m = m_;
  const int sx = DX < 0 ? -1 : 1;
  const int sy = DY < 0 ? -1 : 1;
  const int FC = IXN < IXN + sx ? IXN : IXN + sx;
  const int FR = IYN < IYN + sy ? IYN : IYN + sy;
  const int Vx = IXN, Vy = IYN + sy;       // row neighbour
  const int Hx = IXN + sx, Hy = IYN;       // column neighbour
  const int Dx = IXN + sx, Dy = IYN + sy;  // diagonal neighbour
  float XN0 = m.VX(IXN, IYN), XF0 = m.VXBD(FC, IYN);
  float XN1 = m.VX(Vx, Vy), XF1 = m.VXBD(FC, Vy);
  float YN0 = m.VY(IXN, IYN), YF0 = m.VYBD(IXN, FR);
  float YN1 = m.VY(Hx, Hy), YF1 = m.VYBD(Hx, FR);

  if (DX != 0 && DY != 0) {
    if (active(Dx, Dy)) {
      if (source_sink(Vx, Vy)) XN1 = XF1;
      if (source_sink(Hx, Hy)) YN1 = YF1;
    }
    if (source_sink(IXN, IYN)) {
      if (active(Hx, Hy) && active(IXN - sx, IYN)) XN0 = XF0;
      if (active(Vx, Vy) && active(IXN, IYN - sy)) YN0 = YF0;
    }
  } else if (node(IXN, IYN) & ON_LINE_SOURCE_SINK) {
    if (DX == 0) {
      if (active(Vx, Vy) && active(IXN, IYN - sy)) YN0 = YF0;
    } else {
      if (active(Hx, Hy) && active(IXN - sx, IYN)) XN0 = XF0;
    }
  }

  if (!active(Vx, Vy)) {
    XN1 = XN0;
    if (!active(Hx, Hy)) YN1 = YN0;
    XF1 = XF0;
    YF1 = YF0;
  } else if (!active(Hx, Hy)) {
    YN1 = YN0;
    XF1 = XF0;
    YF1 = YF0;
  } else if (!active(Dx, Dy)) {
    XF1 = XF0;
    YF1 = YF0;
  }

  const float t = 2 * std::fabs(DX), u = std::fabs(DY);
  const float sv = 2 * std::fabs(DY), w = std::fabs(DX);
  VYP = (1 - w) * ((1 - sv) * YN0 + sv * YF0) + w * ((1 - sv) * YN1 + sv * YF1);
  return (1 - u) * ((1 - t) * XN0 + t * XF0) + u * ((1 - t) * XN1 + t * XF1);
}

int32_t Mover::obtain_slot(int32_t ip) {
  for (int k = 1; k <= MAXFREE; ++k) {
    int32_t& f = s_.IFREE[static_cast<std::size_t>(k)];
    if (f > 0 && f < ip) {
      const int32_t jp = f;
      f = 0;
      return jp;
    }
  }
  // NPTM never passes NPMAX: the input leaves a generation room below it.
  if (NPTM >= m_.NPMAX) return 0;
  return ++NPTM;
}

void Mover::remove(int32_t ip) {
  s_.PART[static_cast<std::size_t>(ip)] = {};
  for (int k = 1; k <= MAXFREE; ++k) {
    int32_t& f = s_.IFREE[static_cast<std::size_t>(k)];
    if (f == 0) {
      f = ip;
      return;
    }
  }
  // A full list leaves the slot empty until the next generation.
}

bool Mover::sweep() {
  Model& m = m_;
  Solute& s = s_;
  NPTM = s.NP;
  const int32_t L = s.NP;
  const float RF = s.RF;
  for (int32_t IP = 1; IP <= L; ++IP) {
    ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
    if (p.x == 0) continue;
    const float x = p.x;
    const bool marked = p.r < 0;
    const float r = marked ? -p.r : p.r;
    const int IXN = node_of(x), IYN = node_of(r);
    check_node(IP, IXN, IYN);
    // A particle in an inactive cell stays as it is, mark included.
    if (!active(IXN, IYN)) continue;
    const int IXS = IXN - m.IX1 + 1, IYS = IYN - m.IY1 + 1;

    const float DX = x - static_cast<float>(IXN), DY = r - static_cast<float>(IYN);
    float VXP, VYP;
    if (DX == 0 && DY == 0) {
      VXP = m.VX(IXN, IYN);
      VYP = m.VY(IXN, IYN);
    } else {
      VXP = velocity_x(DX, DY, IXN, IYN, VYP);
    }

    // Dividing by an RF of 1 changes no bit: oxygen and an unretarded
    // contaminant keep the division off the particle's critical path.
    float xn = RF == 1 ? x + VXP * FX : x + VXP * FX / RF;
    float rn = RF == 1 ? r + VYP * FY : r + VYP * FY / RF;
    int IXNEW = node_of(xn), IYNEW = node_of(rn);
    check_node(IP, IXNEW, IYNEW);
    if (!active(IXNEW, IYNEW)) {
      // Mirror the coordinate in the face it crossed.
      const auto reflect = [](float& v, int own) {
        float R = v - static_cast<float>(own);
        if (R < 0) R = R + 0.5f;
        if (R > 0) R = R - 0.5f;
        v = v - 2 * R;
        return node_of(v);
      };
      if (!active(IXNEW, IYN)) IXNEW = reflect(xn, IXN);
      check_node(IP, IXNEW, IYNEW);
      if (!active(IXNEW, IYNEW)) IYNEW = reflect(rn, IYN);
      check_node(IP, IXNEW, IYNEW);
    }
    p.x = xn;
    p.r = rn;

    const int IXSN = IXNEW - m.IX1 + 1, IYSN = IYNEW - m.IY1 + 1;
    const bool out = m.ISUB != 0 && (IXSN < 1 || IXSN > m.NMX || IYSN < 1 || IYSN > m.NMY);
    if (!out) {
      check_cell(IP, IXSN, IYSN, IXNEW, IYNEW);
      p.c = p.c * E;
      s.CSUM(IXSN, IYSN) = s.CSUM(IXSN, IYSN) + p.c;
      s.NPCELL(IXSN, IYSN) = s.NPCELL(IXSN, IYSN) + 1;
    }

    if (IXNEW == IXN && IYNEW == IYN) {
      if (marked) p.r = -rn;
      continue;
    }

    // The particle changed cells: what did its former node do to the water?
    enum { NEITHER, SINK, SOURCE, INFLOW } kind = NEITHER;
    if (m.WELL(IXN, IYN) < 0) {
      kind = SOURCE;
    } else if (m.WELL(IXN, IYN) > 0) {
      kind = SINK;
    } else if (leaky(IXN, IYN)) {
      if (m.WT(IXN, IYN) > m.HK(IXN, IYN)) kind = SOURCE;
      if (m.WT(IXN, IYN) < m.HK(IXN, IYN)) kind = SINK;
    } else if (m.ISUB != 0) {
      if ((IXS == 1 && m.VXBD(IXN - 1, IYN) > 0 && IXSN > IXS) ||
          (IXS == m.NMX && m.VXBD(IXN, IYN) < 0 && IXSN < IXS) ||
          (IYS == 1 && m.VYBD(IXN, IYN - 1) > 0 && IYSN > IYS) ||
          (IYS == m.NMY && m.VYBD(IXN, IYN) < 0 && IYSN < IYS))
        kind = INFLOW;
    }
    if (kind == SINK || ((kind == SOURCE || kind == INFLOW) && marked)) {
      const int32_t JP = obtain_slot(IP);
      if (JP == 0) {
        IP_full = IP;
        return false;
      }
      check_cell(IP, IXS, IYS, IXN, IYN);
      ParticleSlot& q = s.PART[static_cast<std::size_t>(JP)];
      const float cc = s.CONC(IXS, IYS);
      if (kind == SINK) {
        q = {static_cast<float>(IXN), -static_cast<float>(IYN), cc};
        s.KPOS[static_cast<std::size_t>(JP)] = 5;
        s.CSUM(IXS, IYS) = s.CSUM(IXS, IYS) + cc * Eh;
        s.NPCELL(IXS, IYS) = s.NPCELL(IXS, IYS) + 1;
        if (s.NPOLD(IXS, IYS) > 0) s.NPOLD(IXS, IYS) = s.NPOLD(IXS, IYS) - 1;
      } else if (kind == SOURCE) {
        const PatternPosition pos =
            pattern_position(m.NPTPND, s.KPOS[static_cast<std::size_t>(IP)], off_);
        q = {static_cast<float>(IXN) + pos.dx, -(static_cast<float>(IYN) + pos.dr), cc};
        s.KPOS[static_cast<std::size_t>(JP)] = pos.code;
      } else {
        const float c = cc * E;
        q = {xn - static_cast<float>(IXNEW - IXN), -(rn - static_cast<float>(IYNEW - IYN)), c};
        s.CSUM(IXS, IYS) = s.CSUM(IXS, IYS) + c;
        s.NPCELL(IXS, IYS) = s.NPCELL(IXS, IYS) + 1;
      }
    }

    // The moving particle stays unmarked from here on (p.r holds +rn).
    if (out) {
      remove(IP);
      continue;
    }
    const bool absorbs = (m.LEAK(IXNEW, IYNEW) > LEAK_LIMIT && m.WT(IXNEW, IYNEW) < m.HK(IXNEW, IYNEW)) ||
                         m.WELL(IXNEW, IYNEW) > 0;
    if (absorbs && s.NPOLD(IXSN, IYSN) > 0) {
      remove(IP);
      // The cell's unreacted value, as its particles carry: the reacted one
      // would leave mass behind in the sum wherever both solutes arrive.
      s.CSUM(IXSN, IYSN) = s.CSUM(IXSN, IYSN) - s.CUNR(IXSN, IYSN);
      s.NPCELL(IXSN, IYSN) = s.NPCELL(IXSN, IYSN) - 1;
      s.NPOLD(IXSN, IYSN) = s.NPOLD(IXSN, IYSN) - 1;
    }
  }
  return true;
}

void Mover::run_move() {
  Model& m = m_;
  if (s_.contaminant && m.THALF > 0 && m.TIMV > m.THALF)
    run_.rep.line(
        "'0',5X,'*** CAUTION ***  DECAY HALF-LIFE IS LESS THAN TIMV;',/,23X,"
        "'ACCURACY MAY BE AFFECTED',/,23X,'(REDUCE TIMV BY DECREASING CELDIS)'");
  off_ = pattern_offsets(m.NPTPND);
  if (class_.nx() != m.NX || class_.ny() != m.NY) class_.resize(m.NX, m.NY);
  for (int iy = 0; iy <= m.NY + 1; ++iy)
    for (int ix = 0; ix <= m.NX + 1; ++ix)
      class_(ix, iy) = static_cast<uint8_t>(
          (m.THCK(ix, iy) != 0 ? ACTIVE : 0) | (well(ix, iy) || leaky(ix, iy) ? SOURCE_SINK : 0) |
          (well(ix, iy) || m.LEAK(ix, iy) > LEAK_LIMIT ? ON_LINE_SOURCE_SINK : 0));
  FX = static_cast<float>(static_cast<double>(m.TIMV) * m.RXDEL);
  FY = static_cast<float>(static_cast<double>(m.TIMV) * m.RYDEL);
  E = real_exp(-m.TIMV * s_.DECAY);
  Eh = real_exp(-0.5f * m.TIMV * s_.DECAY);

  bool regenerated = false;
  while (!sweep()) {
    // The store is full: everything this move did to the old particles goes
    // with them, and the move starts over on a fresh set.
    if (regenerated)
      throw TransportStop(std::string(s_.text.name) +
                          " particle store of NPMAX = " + std::to_string(m.NPMAX) +
                          " slots filled again within move " + std::to_string(m.IMOV) +
                          " after its regeneration; increase NPMAX");
    regenerated = true;
    run_.rep.line(s_.text.regen_note, m.IMOV, IP_full);
    m.RFLAG = 100;
    // From the unreacted values, as both stores carry them: built from the
    // reacted ones, this store alone would carry the reaction, and later passes
    // would find too little of this solute to meet the other's particles.
    generate(run_, s_, s_.CUNR);
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys) {
        s_.CSUM(ixs, iys) = 0;
        s_.NPCELL(ixs, iys) = 0;
      }
    m.RFLAG = 0;
  }

  m.SUMTCH = m.SUMTCH + m.TIMV;
  s_.NP = NPTM;
  run_.rep.line(s_.text.closing, s_.NP, m.IMOV);
  update(run_, s_);
  // The oxygen move that follows advances the transport clock instead.
  if (s_.contaminant && m.OXYGEN) m.SUMTCH = m.SUMTCH - m.TIMV;
}

}  // namespace

void move(Run& run, Solute& s) { Mover(run, s, run.m.NODECL).run_move(); }

void MOVPT(Run& run) {
  Solute s = contaminant(run.m);
  move(run, s);
}

void MOVPT1(Run& run) {
  Solute s = oxygen(run.m);
  move(run, s);
}

}  // namespace tmx
