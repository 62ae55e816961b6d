// One particle move of one solute: every particle travels TIMV through the
// interpolated velocity field, is reflected at inactive cells, removed when it
// leaves the subgrid or is absorbed at a sink, replaced where water enters or
// leaves, decays (contaminant), and is counted in its new cell. The move ends
// with the concentration update of its solute.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/errors.hpp"
#include "model/real_math.hpp"
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/ordered_pass.hpp"
#include "transport/pattern.hpp"
#include "transport/slots.hpp"
#include "transport/transport.hpp"

namespace tmx {

// What the move asks of each node (primary grid, ring included), one byte per
// node (Mover gives the codes). The run holds one; the contaminant move builds
// it and hands it to the oxygen move of the same move.
struct NodeClasses {
  Grid<uint8_t> of;
};

namespace {

// A particle whose move depends on the particles before it: it changed cells
// where a replacement, an absorption or a removal may follow.
struct MoveEvent {
  int32_t ip;                  // slot
  int32_t ixn, iyn;            // former node
  int32_t ixnew, iynew;        // new node
  uint8_t kind;                // what its former node did (Kind)
  uint8_t flags;               // marked, out, absorbing new node, stop
  int32_t sum_band, sum_at;    // reserved term of the replacement's sum, or -1
  int32_t take_band, take_at;  // reserved term of the absorption, or -1
};

// What the former node of a particle that changed cells did to the water.
enum Kind : uint8_t { NEITHER, SINK, SOURCE, INFLOW };

// Flags of a particle whose move the ordered pass settles.
enum : uint8_t {
  MARKED = 1,      // it was marked at the start of the move
  OUT = 2,         // it left the subgrid
  ABSORBS = 4,     // its new node absorbs particles (while NPOLD allows)
  REPLACE = 8,     // a replacement particle is due in its former cell
  STOP_GRID = 16,  // it moved to a node outside the grid's storage
  STOP_CELL = 32,  // it moved to a cell outside the subgrid's storage
};

class Mover {
 public:
  // Builds the node classes, or takes those handed over.
  Mover(Run& run, Solute& s, const NodeClasses* given)
      : run_(run),
        m_(run.m),
        s_(s),
        built_(given ? nullptr : &run.work.get<NodeClasses>()),
        classes_(given ? *given : *built_),
        class_(classes_.of) {}
  const NodeClasses& run_move(float clock);

 private:
  bool well(int ix, int iy) const { return m_.WELL(ix, iy) != 0; }
  bool leaky(int ix, int iy) const { return m_.LEAK(ix, iy) >= LEAK_LIMIT; }
  // What the move asks of a node, one byte per cell, built at the start of the
  // move (THCK, WELL, LEAK, WT and HK do not change within it): the tests of a
  // particle's neighbourhood and of the node it leaves or enters then read one
  // small array instead of five. WATER holds the Kind of a well or leaky node,
  // DECIDED that it is one (any other node is tested for subgrid inflow).
  enum : uint8_t {
    ACTIVE = 1,
    SOURCE_SINK = 2,
    ON_LINE_SOURCE_SINK = 4,
    TAKES_PARTICLES = 8,
    WATER = 0x30,
    DECIDED = 0x40,
  };
  static constexpr int WATER_SHIFT = 4;
  uint8_t node(int ix, int iy) const { return class_(ix, iy); }
  bool active(int ix, int iy) const { return node(ix, iy) & ACTIVE; }
  bool source_sink(int ix, int iy) const { return node(ix, iy) & SOURCE_SINK; }

  // A node whose cell lies outside the storage sized from the data set.
  bool off_grid(int ix, int iy) const {
    return ix < 0 || iy < 0 || ix > m_.NX + 1 || iy > m_.NY + 1;
  }
  bool off_subgrid(int ixs, int iys) const {
    return ixs < 1 || iys < 1 || ixs > m_.NMX || iys > m_.NMY;
  }
  [[noreturn]] void stop(int32_t ip, int ix, int iy, uint8_t why) const {
    const char* what =
        why == STOP_GRID ? "lies outside the grid" : "lies outside the transport subgrid's storage";
    throw TransportStop(std::string(s_.text.name) + " particle " + std::to_string(ip) +
                        " moved to cell (" + std::to_string(ix) + "," + std::to_string(iy) +
                        "), which " + what + " (move " + std::to_string(m_.IMOV) + ")");
  }

  float velocity_x(float DX, float DY, int IXN, int IYN, float& VYP) const;
  // The particle's own step: its velocity, displacement, reflections, decay
  // and new cell, from the particle and the fields alone. Its count goes to
  // the tally, and so does every particle whose further fate depends on the
  // particles before it. False when the tally stops the sweep.
  template <class Tally>
  bool step(int32_t IP, Tally& t);
  // What depends on the order of the slots: the replacement particle and its
  // slot, removal, absorption while the sink cell's NPOLD allows. False when
  // the store is full.
  template <class Sums>
  bool settle(const MoveEvent& e, Sums& sums);
  // Free slot for a replacement particle; 0 when the store is full.
  int32_t obtain_slot(int32_t ip);
  void remove(int32_t ip);
  void mark_free_list();
  // Both false when the move must start again after a regeneration.
  bool sweep_alone();
  bool sweep_shared(int threads);
  void build_node_classes();

  // A stop the sweep found: raised at once by one thread alone, left for the
  // ordered pass to raise in slot order by several.
  template <class Tally>
  bool halt(Tally& t, int32_t ip, int ix, int iy, uint8_t why) const {
    return t.halt(MoveEvent{ip, 0, 0, ix, iy, NEITHER, why, -1, -1, -1, -1});
  }
  struct Direct;
  [[noreturn]] bool halt(Direct&, int32_t ip, int ix, int iy, uint8_t why) const {
    stop(ip, ix, iy, why);
  }
  // The ordered pass settles a piece's events in slot order, stops included.
  template <class Sums>
  bool settle_in_order(const MoveEvent& e, Sums& sums) {
    if (e.flags & (STOP_GRID | STOP_CELL)) stop(e.ip, e.ixnew, e.iynew, e.flags);
    return settle(e, sums);
  }
  struct Pass;
  friend struct Pass;

  // Names: the move's own quantities keep the short upper-case names the
  // move is described with (FX, NPTM, IP_full; IXN, XDEL among the locals),
  // and everything else is a lower-case word, a member with a trailing '_'.
  Run& run_;
  Model& m_;
  Solute& s_;
  PatternOffsets off_{};        // the pattern offsets a and b of NPTPND
  float FX = 0, FY = 0;         // TIMV * RXDEL, TIMV * RYDEL: travel per unit velocity, cell widths
  float E = 1;                  // exp(-TIMV * DECAY): a particle's decay over the move
  float Eh = 1;                 // exp(-0.5 * TIMV * DECAY): over half of it, a sink's replacement
  NodeClasses* built_;          // the run's, when this move builds them
  const NodeClasses& classes_;  // the classes of this move
  const Grid<uint8_t>& class_;  // and their grid
  // What the ordered pass changes while the other threads step particles
  // reading the members above: a cache line of its own (the alignment also
  // rounds the object up to whole lines, so nothing after it shares this one).
  alignas(LINE) int32_t NPTM = 0;  // the highest slot handed out so far in this move
  int32_t IP_full = 0;             // slot being processed when the store was found full
  int listed_ = 1, unlisted_ = 1;  // marks in the free list (mark_free_list)
};

// One thread alone: every effect lands at once, in slot order.
struct Mover::Direct {
  Mover& mv;
  void count(int ixs, int iys, float c) {
    mv.s_.CSUM(ixs, iys) = mv.s_.CSUM(ixs, iys) + c;
    mv.s_.NPCELL(ixs, iys) = mv.s_.NPCELL(ixs, iys) + 1;
  }
  void add(int32_t, int32_t, int ixs, int iys, float c, int32_t dn) {
    mv.s_.CSUM(ixs, iys) = mv.s_.CSUM(ixs, iys) + c;
    mv.s_.NPCELL(ixs, iys) = mv.s_.NPCELL(ixs, iys) + dn;
  }
  void skip(int32_t, int32_t) {}
  void reserve(int, int32_t&, int32_t&) {}  // every effect lands at once
  bool event(MoveEvent& e) { return mv.settle(e, *this); }
};

// Several threads: the particles' steps go through the ordered pass
// (ordered_pass.hpp), which settles their events in slot order.
struct Mover::Pass {
  Mover& mv;
  template <class Tally>
  bool step(int32_t ip, Tally& t) {
    return mv.step(ip, t);
  }
  template <class Sums>
  bool settle(const MoveEvent& e, Sums& sums) {
    return mv.settle_in_order(e, sums);
  }
  void jitter() {}
};

// The velocity of an off-node particle from the eight values of its quadrant
// rectangle, after the source/sink and inactive-neighbour corrections.
[[gnu::always_inline]] inline float Mover::velocity_x(float DX, float DY, int IXN, int IYN,
                                                      float& VYP) const {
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

// The free list is scanned from two marks kept through the sweep: every entry
// before `listed_` is 0 and every entry before `unlisted_` is not, so the
// scans skip only entries they would have passed over.
void Mover::mark_free_list() {
  listed_ = unlisted_ = MAXFREE + 1;
  for (int k = MAXFREE; k >= 1; --k) {
    if (s_.IFREE[static_cast<std::size_t>(k)] != 0)
      listed_ = k;
    else
      unlisted_ = k;
  }
}

int32_t Mover::obtain_slot(int32_t ip) {
  bool zeros = true;  // every entry scanned so far is 0
  for (int k = listed_; k <= MAXFREE; ++k) {
    int32_t& f = s_.IFREE[static_cast<std::size_t>(k)];
    if (f == 0) {
      if (zeros) listed_ = k + 1;
      continue;
    }
    zeros = false;
    if (f < ip) {
      const int32_t jp = f;
      f = 0;
      if (k < unlisted_) unlisted_ = k;
      if (k == listed_) listed_ = k + 1;
      return jp;
    }
  }
  // NPTM never passes NPMAX: the input leaves a generation room below it.
  if (NPTM >= m_.NPMAX) return 0;
  ++NPTM;
  assert(NPTM <= m_.NPMAX);
  return NPTM;
}

void Mover::remove(int32_t ip) {
  s_.PART[static_cast<std::size_t>(ip)] = {};
  for (int k = unlisted_; k <= MAXFREE; ++k) {
    int32_t& f = s_.IFREE[static_cast<std::size_t>(k)];
    if (f == 0) {
      f = ip;
      unlisted_ = k + 1;
      if (k < listed_) listed_ = k;
      return;
    }
  }
  // A full list leaves the slot empty until the next generation.
  unlisted_ = MAXFREE + 1;
}

template <class Tally>
bool Mover::step(int32_t IP, Tally& t) {
  const Model& m = m_;
  Solute& s = s_;
  ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
  if (p.x == 0) return true;
  const float x = p.x;
  const bool marked = p.r < 0;
  const float r = marked ? -p.r : p.r;
  const int IXN = node_of(x), IYN = node_of(r);
  if (off_grid(IXN, IYN)) return halt(t, IP, IXN, IYN, STOP_GRID);
  // A particle in an inactive cell stays as it is, mark included.
  if (!active(IXN, IYN)) return true;
  const int IXS = sub_ix(m, IXN), IYS = sub_iy(m, IYN);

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
  const float RF = s.RF;
  float xn = RF == 1 ? x + VXP * FX : x + VXP * FX / RF;
  float rn = RF == 1 ? r + VYP * FY : r + VYP * FY / RF;
  int IXNEW = node_of(xn), IYNEW = node_of(rn);
  if (off_grid(IXNEW, IYNEW)) return halt(t, IP, IXNEW, IYNEW, STOP_GRID);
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
    if (off_grid(IXNEW, IYNEW)) return halt(t, IP, IXNEW, IYNEW, STOP_GRID);
    if (!active(IXNEW, IYNEW)) IYNEW = reflect(rn, IYN);
    if (off_grid(IXNEW, IYNEW)) return halt(t, IP, IXNEW, IYNEW, STOP_GRID);
  }
  p.x = xn;
  p.r = rn;

  const int IXSN = sub_ix(m, IXNEW), IYSN = sub_iy(m, IYNEW);
  const bool out = m.ISUB != 0 && (IXSN < 1 || IXSN > m.NMX || IYSN < 1 || IYSN > m.NMY);
  if (!out) {
    if (off_subgrid(IXSN, IYSN)) return halt(t, IP, IXNEW, IYNEW, STOP_CELL);
    p.c = p.c * E;
    t.count(IXSN, IYSN, p.c);
  }

  if (IXNEW == IXN && IYNEW == IYN) {
    if (marked) p.r = -rn;
    return true;
  }

  // The particle changed cells: what did its former node do to the water?
  const uint8_t from = node(IXN, IYN);
  Kind kind = static_cast<Kind>((from & WATER) >> WATER_SHIFT);
  if (!(from & DECIDED) && m.ISUB != 0) {
    if ((IXS == 1 && m.VXBD(IXN - 1, IYN) > 0 && IXSN > IXS) ||
        (IXS == m.NMX && m.VXBD(IXN, IYN) < 0 && IXSN < IXS) ||
        (IYS == 1 && m.VYBD(IXN, IYN - 1) > 0 && IYSN > IYS) ||
        (IYS == m.NMY && m.VYBD(IXN, IYN) < 0 && IYSN < IYS))
      kind = INFLOW;
  }
  const bool replace = kind == SINK || ((kind == SOURCE || kind == INFLOW) && marked);
  const bool absorbs = node(IXNEW, IYNEW) & TAKES_PARTICLES;
  // The moving particle stays unmarked from here on (p.r holds +rn).
  if (!replace && !out && !absorbs) return true;
  MoveEvent e{IP,
              IXN,
              IYN,
              IXNEW,
              IYNEW,
              kind,
              static_cast<uint8_t>((marked ? MARKED : 0) | (out ? OUT : 0) |
                                   (absorbs ? ABSORBS : 0) | (replace ? REPLACE : 0)),
              -1,
              -1,
              -1,
              -1};
  // The terms the settling fills: a replacement's in the former cell, an
  // absorption's in the new one.
  if (replace && (kind == SINK || kind == INFLOW) && !off_subgrid(IXS, IYS))
    t.reserve(IYS, e.sum_band, e.sum_at);
  if (absorbs && !out) t.reserve(IYSN, e.take_band, e.take_at);
  return t.event(e);
}

template <class Sums>
bool Mover::settle(const MoveEvent& e, Sums& sums) {
  const Model& m = m_;
  Solute& s = s_;
  const int32_t IP = e.ip;
  const int IXN = e.ixn, IYN = e.iyn, IXNEW = e.ixnew, IYNEW = e.iynew;
  const int IXS = sub_ix(m, IXN), IYS = sub_iy(m, IYN);
  const int IXSN = sub_ix(m, IXNEW), IYSN = sub_iy(m, IYNEW);
  if (e.flags & REPLACE) {
    const int32_t JP = obtain_slot(IP);
    if (JP == 0) {
      IP_full = IP;
      return false;
    }
    if (off_subgrid(IXS, IYS)) stop(IP, IXN, IYN, STOP_CELL);
    const ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
    ParticleSlot& q = s.PART[static_cast<std::size_t>(JP)];
    const float cc = s.CONC(IXS, IYS);
    if (e.kind == SINK) {
      q = {static_cast<float>(IXN), -static_cast<float>(IYN), cc};
      s.KPOS[static_cast<std::size_t>(JP)] = KPOS_NODE;
      sums.add(e.sum_band, e.sum_at, IXS, IYS, cc * Eh, 1);
      if (s.NPOLD(IXS, IYS) > 0) s.NPOLD(IXS, IYS) = s.NPOLD(IXS, IYS) - 1;
    } else if (e.kind == SOURCE) {
      const PatternPosition pos =
          pattern_position(m.NPTPND, s.KPOS[static_cast<std::size_t>(IP)], off_);
      q = {static_cast<float>(IXN) + pos.dx, -(static_cast<float>(IYN) + pos.dr), cc};
      s.KPOS[static_cast<std::size_t>(JP)] = pos.code;
    } else {
      // The slot still holds the particle's new position, unmarked.
      const float xn = p.x, rn = p.r;
      const float c = cc * E;
      q = {xn - static_cast<float>(IXNEW - IXN), -(rn - static_cast<float>(IYNEW - IYN)), c};
      sums.add(e.sum_band, e.sum_at, IXS, IYS, c, 1);
    }
  }

  if (e.flags & OUT) {
    remove(IP);
    return true;
  }
  if (e.flags & ABSORBS) {
    if (s.NPOLD(IXSN, IYSN) > 0) {
      remove(IP);
      // The cell's unreacted value, as its particles carry: the reacted one
      // would leave mass behind in the sum wherever both solutes arrive.
      sums.add(e.take_band, e.take_at, IXSN, IYSN, -s.CUNR(IXSN, IYSN), -1);
      s.NPOLD(IXSN, IYSN) = s.NPOLD(IXSN, IYSN) - 1;
    } else {
      sums.skip(e.take_band, e.take_at);
    }
  }
  return true;
}

bool Mover::sweep_alone() {
  NPTM = s_.NP;
  mark_free_list();
  const int32_t L = s_.NP;  // the loop bound: slots handed out above it wait for the next move
  Direct t{*this};
  for (int32_t IP = 1; IP <= L; ++IP)
    if (!step(IP, t)) return false;
  return true;
}

// Kept out of line: inlined into run_move, the pass's set-up would take the
// room the compiler gives the single thread's particle step there.
[[gnu::noinline]] bool Mover::sweep_shared(int threads) {
  NPTM = s_.NP;
  mark_free_list();
  Pass physics{*this};
  OrderedPass<Pass, MoveEvent> pass(physics, run_.work.get<SweepWork<MoveEvent>>(), threads, s_.NP,
                                    m_.NMY, s_.CSUM, s_.NPCELL);
  return pass.run(run_.workers, threads);
}

void Mover::build_node_classes() {
  const Model& m = m_;
  Grid<uint8_t>& of = built_->of;
  if (of.nx() != m.NX || of.ny() != m.NY) of.resize(m.NX, m.NY);
  run_.workers.for_pieces(
      m.NY + 2, 16, (tuning::NODES_WORTH_A_THREAD + m.NX + 1) / (m.NX + 2),
      [&](int, int64_t first, int64_t end) {
        for (int iy = static_cast<int>(first); iy < end; ++iy)
          for (int ix = 0; ix <= m.NX + 1; ++ix) {
            // What the node does to the water, as a particle leaving it finds.
            uint8_t water = 0;
            if (m.WELL(ix, iy) < 0) {
              water = DECIDED | SOURCE << WATER_SHIFT;
            } else if (m.WELL(ix, iy) > 0) {
              water = DECIDED | SINK << WATER_SHIFT;
            } else if (leaky(ix, iy)) {
              water = DECIDED | NEITHER << WATER_SHIFT;
              if (m.WT(ix, iy) > m.HK(ix, iy)) water = DECIDED | SOURCE << WATER_SHIFT;
              if (m.WT(ix, iy) < m.HK(ix, iy)) water = DECIDED | SINK << WATER_SHIFT;
            }
            // A particle arriving at a discharging leaky node or a withdrawal
            // well is absorbed there (while NPOLD allows).
            const bool takes =
                (m.LEAK(ix, iy) > LEAK_LIMIT && m.WT(ix, iy) < m.HK(ix, iy)) || m.WELL(ix, iy) > 0;
            of(ix, iy) = static_cast<uint8_t>(
                (m.THCK(ix, iy) != 0 ? ACTIVE : 0) |
                (well(ix, iy) || leaky(ix, iy) ? SOURCE_SINK : 0) |
                (well(ix, iy) || m.LEAK(ix, iy) > LEAK_LIMIT ? ON_LINE_SOURCE_SINK : 0) |
                (takes ? TAKES_PARTICLES : 0) | water);
          }
      });
}

const NodeClasses& Mover::run_move(float clock) {
  Model& m = m_;
  if (s_.contaminant && m.THALF > 0 && m.TIMV > m.THALF)
    run_.rep.line(
        "'0',5X,'*** CAUTION ***  DECAY HALF-LIFE IS LESS THAN TIMV;',/,23X,"
        "'ACCURACY MAY BE AFFECTED',/,23X,'(REDUCE TIMV BY DECREASING CELDIS)'");
  off_ = pattern_offsets(m.NPTPND);
  if (built_) build_node_classes();
  FX = static_cast<float>(static_cast<double>(m.TIMV) * m.RXDEL);
  FY = static_cast<float>(static_cast<double>(m.TIMV) * m.RYDEL);
  E = real_exp(-m.TIMV * s_.DECAY);
  Eh = real_exp(-0.5f * m.TIMV * s_.DECAY);

  const auto sweep = [&] {
    const int threads = slot_threads(run_.workers, s_.NP);
    return threads > 1 ? sweep_shared(threads) : sweep_alone();
  };
  bool regenerated = false;
  while (!sweep()) {
    // The store is full: everything this move did to the old particles goes
    // with them, and the move starts over on a fresh set.
    if (regenerated)
      throw TransportStop(std::string(s_.text.name) + " particle store of NPMAX = " +
                          std::to_string(m.NPMAX) + " slots filled again within move " +
                          std::to_string(m.IMOV) + " after its regeneration; increase NPMAX");
    regenerated = true;
    run_.rep.line(s_.text.regen_note, m.IMOV, IP_full);
    m.RFLAG = RunFlag::REGEN_FULL;
    // From the unreacted values, as both stores carry them: built from the
    // reacted ones, this store alone would carry the reaction, and later passes
    // would find too little of this solute to meet the other's particles.
    generate(run_, s_, s_.CUNR);
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys) {
        s_.CSUM(ixs, iys) = 0;
        s_.NPCELL(ixs, iys) = 0;
      }
    m.RFLAG = RunFlag::CLEAR;
  }

  // Both solutes' moves start from the same clock, so each update sees the
  // time at the end of the move and the clock gains TIMV once per move.
  m.SUMTCH = clock + m.TIMV;
  // Replacements only add slots, and never beyond the store.
  assert(NPTM >= s_.NP && NPTM <= m.NPMAX);
  s_.NP = NPTM;
  run_.rep.line(s_.text.closing, s_.NP, m.IMOV);
  update(run_, s_);
  return classes_;
}

}  // namespace

const NodeClasses& move(Run& run, Solute& s, float clock, const NodeClasses* given) {
  return Mover(run, s, given).run_move(clock);
}

const NodeClasses& MOVPT(Run& run, float clock) {
  Solute s = contaminant(run.m);
  return move(run, s, clock);
}

void MOVPT1(Run& run, float clock) {
  Solute s = oxygen(run.m);
  move(run, s, clock);
}

void MOVPT1(Run& run, float clock, const NodeClasses& contaminant_classes) {
  Solute s = oxygen(run.m);
  move(run, s, clock, &contaminant_classes);
}

}  // namespace tmx
