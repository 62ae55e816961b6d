// Particle generation: a fresh regular pattern of NPTPND particles in every
// active subgrid cell. At the start of the run every particle carries its cell's
// concentration; a regeneration during the run (RFLAG asks for one) interpolates
// toward the neighbours so the gradient inside a cell survives, then corrects
// the values so the cell's particle mean stays its concentration.
#include <algorithm>
#include <array>
#include <string>

#include "model/errors.hpp"
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"
#include "transport/pattern.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {

// One outer particle of a cell in interpolation mode: its slot and its slacks
// (largest and smallest allowed value minus the interpolated value).
struct Listed {
  int32_t slot;
  float upper, lower;
};

// Places particles into consecutive slots from 251 on.
class Placer {
 public:
  Placer(Solute& s, int32_t npmax) : s_(s), npmax_(npmax) {}
  int32_t place(float x, float row, float c, int32_t code, int ix, int iy) {
    if (next_ > npmax_)
      throw TransportStop("particle generation: particle " + std::to_string(next_) + " of cell (" +
                          std::to_string(ix) + "," + std::to_string(iy) +
                          ") lies beyond the store of NPMAX = " + std::to_string(npmax_) +
                          " slots");
    const auto k = static_cast<std::size_t>(next_);
    s_.PART[k] = {x, -row, c};  // every generated particle starts marked
    s_.KPOS[k] = code;
    return next_++;
  }
  int32_t next() const { return next_; }

 private:
  Solute& s_;
  int32_t npmax_;
  int32_t next_ = RESERVED + 1;
};

// The particles of one generation, cell by cell, with what stays the same
// from cell to cell.
class Generator {
 public:
  Generator(Model& m, Solute& s, const Grid<float>& C)
      : m_(m),
        s_(s),
        C_(C),
        NPTPND_(m.NPTPND),
        off_(pattern_offsets(NPTPND_)),
        NOUT_((NPTPND_ == 5 || NPTPND_ == 9) ? NPTPND_ - 1 : NPTPND_),
        regeneration_(regenerating(m.RFLAG)),
        put_(s, m.NPMAX) {}

  bool regeneration() const { return regeneration_; }
  int32_t next() const { return put_.next(); }

  // The pattern of one active cell; in a regeneration its outer particles are
  // interpolated toward the neighbours and corrected to the cell's mean.
  void cell(int ixs, int iys) {
    const int ix = grid_ix(m_, ixs), iy = grid_iy(m_, iys);
    s_.NPCELL(ixs, iys) = 0;
    s_.NPOLD(ixs, iys) = NPTPND_;
    const float CC = C_(ixs, iys);
    if (NPTPND_ == 1) {
      put_.place(static_cast<float>(ix), static_cast<float>(iy), CC, KPOS_NODE, ix, iy);
      return;
    }
    const bool interpolate = regeneration_ && !excluded(ixs, iys, CC);
    const bool harmonic = interpolate && harmonic_kind(ixs, iys, CC);
    const int nlist = place_pattern(ixs, iys, CC, interpolate, harmonic);
    if (interpolate) correct(nlist, CC, harmonic);
  }

 private:
  // A cell whose particles all take its own value in a regeneration: an empty
  // one, one on the subgrid's edge, a source or sink, or one beside an
  // inactive cell.
  bool excluded(int ixs, int iys, float CC) const {
    const Model& m = m_;
    const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
    const auto dry = [&](int jx, int jy) { return m.THCK(jx, jy) == 0; };
    bool out = CC <= 0.00001f || ixs == 1 || ixs == m.NMX || iys == 1 || iys == m.NMY ||
               m.LEAK(ix, iy) > LEAK_LIMIT || m.WELL(ix, iy) != 0 || dry(ix - 1, iy - 1) ||
               dry(ix - 1, iy + 1) || dry(ix + 1, iy - 1) || dry(ix + 1, iy + 1);
    if (NPTPND_ > 5)
      out = out || dry(ix - 1, iy) || dry(ix + 1, iy) || dry(ix, iy - 1) || dry(ix, iy + 1);
    return out;
  }

  // Harmonic interpolation where the neighbours' mean exceeds the cell's value.
  bool harmonic_kind(int ixs, int iys, float CC) const {
    const Grid<float>& C = C_;
    float S = C(ixs - 1, iys) + C(ixs + 1, iys) + C(ixs, iys - 1) + C(ixs, iys + 1);
    if (NOUT_ != 4)
      S = S + C(ixs - 1, iys - 1) + C(ixs - 1, iys + 1) + C(ixs + 1, iys - 1) + C(ixs + 1, iys + 1);
    return S / static_cast<float>(NOUT_) > CC;
  }

  // The cell's particles in their pattern; an interpolated outer particle is
  // listed with its slacks. Returns the number listed.
  int place_pattern(int ixs, int iys, float CC, bool interpolate, bool harmonic) {
    const int ix = grid_ix(m_, ixs), iy = grid_iy(m_, iys);
    const float fx = static_cast<float>(ix), fy = static_cast<float>(iy);
    const float a = off_.a, b = off_.b;

    // The value of an outer particle interpolated toward neighbour (jxs, jys)
    // with weight w, and its slacks.
    const auto interpolated = [&](int jxs, int jys, float w) {
      const float Cn = C_(jxs, jys);
      float v;
      if (!harmonic) {
        v = Cn * w + (1 - w) * CC;
      } else {
        // A neighbour of exactly -CC has no harmonic mean with the cell; the
        // particle keeps the cell's value rather than an infinity.
        const float den = CC + Cn;
        v = den != 0 ? 2 * CC * Cn / den : CC;
      }
      Listed l{0, 0, 0};
      if (CC != Cn) {
        l.upper = std::max(CC, Cn) - v;
        l.lower = std::min(CC, Cn) - v;
      }
      return std::pair<float, Listed>{v, l};
    };

    int nlist = 0;
    const auto outer = [&](float x, float row, int32_t code, int jxs, int jys, float w) {
      if (!interpolate) {
        put_.place(x, row, CC, code, ix, iy);
        return;
      }
      auto [v, l] = interpolated(jxs, jys, w);
      l.slot = put_.place(x, row, v, code, ix, iy);
      list_[static_cast<std::size_t>(nlist++)] = l;
    };

    // Diagonal particles (for 16, four per quadrant sharing one value).
    int32_t code = 0;
    for (int sx = -1; sx <= 1; sx += 2) {
      for (int sy = -1; sy <= 1; sy += 2) {
        const float fsx = static_cast<float>(sx), fsy = static_cast<float>(sy);
        if (NPTPND_ == 16) {
          std::pair<float, Listed> q{CC, {0, 0, 0}};
          if (interpolate) q = interpolated(ixs + sx, iys + sy, a);
          for (int tx = -1; tx <= 1; tx += 2) {
            for (int ty = -1; ty <= 1; ty += 2) {
              const float x = fx + a * fsx + b * static_cast<float>(tx);
              const float row = fy + a * fsy + b * static_cast<float>(ty);
              const int32_t slot = put_.place(x, row, q.first, ++code, ix, iy);
              if (interpolate) {
                list_[static_cast<std::size_t>(nlist)] = q.second;
                list_[static_cast<std::size_t>(nlist++)].slot = slot;
              }
            }
          }
        } else {
          outer(fx + a * fsx, fy + a * fsy, ++code, ixs + sx, iys + sy, a);
        }
      }
    }
    if (NPTPND_ == 5 || NPTPND_ == 9) put_.place(fx, fy, CC, KPOS_NODE, ix, iy);
    if (NPTPND_ == 8 || NPTPND_ == 9) {
      for (int sd = -1; sd <= 1; sd += 2) {
        const float fs = static_cast<float>(sd);
        outer(fx + b * fs, fy, sd < 0 ? 6 : 8, ixs + sd, iys, b);
        outer(fx, fy + b * fs, sd < 0 ? 7 : 9, ixs, iys + sd, b);
      }
    }
    return nlist;
  }

  // Corrects the listed particles so their mean is the cell concentration; the
  // centre particle keeps CC throughout.
  void correct(int nlist, float CC, bool harmonic) {
    const auto mean = [&] {
      float sum = 0;
      for (int k = 0; k < nlist; ++k)
        sum = sum + s_.PART[static_cast<std::size_t>(list_[k].slot)].c;
      return sum / static_cast<float>(NOUT_);
    };
    const float P = mean();
    if (P == CC) return;
    const bool low = P < CC;
    const float ratio = low ? P / CC : CC / P;
    const float factor = harmonic ? 1 - ratio : ratio;
    for (int k = 0; k < nlist; ++k) {
      float& c = s_.PART[static_cast<std::size_t>(list_[k].slot)].c;
      c = c + (low ? list_[k].upper : list_[k].lower) * factor;
    }
    const float Q = mean();
    if (Q == CC) return;
    // No factor scales a mean of 0 to CC: treated as a violated bound, so
    // every listed particle takes CC. A negative mean is scaled like any.
    bool violated = Q == 0;
    for (int k = 0; k < nlist && !violated; ++k) {
      float& c = s_.PART[static_cast<std::size_t>(list_[k].slot)].c;
      c = c * (CC / Q);
      const float spread = list_[k].upper - list_[k].lower;
      if ((c > CC && c > CC + spread) || (c < CC && c < CC - spread)) violated = true;
    }
    if (violated)
      for (int k = 0; k < nlist; ++k) s_.PART[static_cast<std::size_t>(list_[k].slot)].c = CC;
  }

  Model& m_;
  Solute& s_;
  const Grid<float>& C_;
  const int32_t NPTPND_;
  const PatternOffsets off_;
  const int32_t NOUT_;  // outer particles of a cell
  const bool regeneration_;
  Placer put_;
  std::array<Listed, 16> list_{};
};

// An empty store with its reserved slots on the free list; an initial
// generation also clears the solute's accumulators.
void clear_store(Solute& s, bool regeneration) {
  if (!regeneration) {
    s.MPRES = s.MPIN = s.MPOUT = s.MBIN = s.MBOUT = s.MNET = 0;
  }
  std::fill(s.PART.begin(), s.PART.end(), ParticleSlot{});
  std::fill(s.KPOS.begin(), s.KPOS.end(), KPOS_EMPTY);
  s.IFREE.fill(0);
  for (int32_t k = 1; k <= RESERVED; ++k) s.IFREE[static_cast<std::size_t>(2 * k - 1)] = k;
}

}  // namespace

void generate(Run& run, Solute& s, const Grid<float>& C) {
  Model& m = run.m;
  Generator g(m, s, C);
  clear_store(s, g.regeneration());
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys)
      if (m.THCK(grid_ix(m, ixs), grid_iy(m, iys)) != 0) g.cell(ixs, iys);
  s.NP = g.next();

  if (m.KPER == 0 && (s.contaminant || m.OXYGEN)) conc_report(run, s);
}

void GENPT(Run& run) {
  Solute s = contaminant(run.m);
  generate(run, s, s.CONC);
}

void GENPT1(Run& run) {
  Solute s = oxygen(run.m);
  generate(run, s, s.CONC);
}

}  // namespace tmx
