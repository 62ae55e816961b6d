// The concentration update after every particle move: cell concentrations from
// the particle means, the change of the move from sources, sinks, dispersion and
// (contaminant) decay, the same change carried to the particles, the dissolved
// mass balance, and a regeneration when too many cells lost their particles.
#include <cmath>
#include <string>
#include <vector>

#include "model/errors.hpp"
#include "model/real_math.hpp"
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/pattern.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {

// Mixed REAL and DOUBLE terms are evaluated left to right, each operation in
// the wider of its operands, and stored in the accumulator's own precision.
inline void add_to(float& acc, double term) {
  acc = static_cast<float>(static_cast<double>(acc) + term);
}

// The update's steps. The loops over cells are shared among the run's threads
// by bands of subgrid columns, the loop over particles by consecutive slots.
// Every sum whose value depends on the order of its terms (the mass
// accumulators, the decayed source mass) is added up afterwards, term by term
// in cell order, and every report line is written in cell order by the
// calling thread. Each step copies what its loops read into locals: a member
// read through `this` could alias the grids the loops write, and would be
// read again at every cell.
class Updater {
 public:
  Updater(Run& run, Solute& s)
      : run_(run), m_(run.m), s_(s), team_(run.workers), work_(run.m.TRNW.update) {}
  void run_update();

 private:
  bool active(int ixs, int iys) const { return m_.THCK(grid_ix(m_, ixs), grid_iy(m_, iys)) != 0; }
  // Calls fn(piece, ixs) for every subgrid column, each piece on its thread.
  template <class Fn>
  void by_columns(Fn&& fn);
  void start_values();
  void change_of_move();
  float dispersion(int i, int j, float c) const;
  void carry_to_particles();
  void status_line();
  void dissolved_mass();
  void subgrid_edges();
  void totals();

  Run& run_;
  Model& m_;
  Solute& s_;
  Workers& team_;
  std::vector<UpdatePiece>& work_;
  int pieces_ = 1;
  float SD_ = 0;  // decayed part of the entering source water (negative)
};

template <class Fn>
void Updater::by_columns(Fn&& fn) {
  const int NMX = m_.NMX, pieces = pieces_;
  team_.run(pieces, [&](int k) {
    const Piece c = piece_of(NMX, pieces, k);
    for (int ixs = static_cast<int>(c.begin) + 1; ixs <= c.end; ++ixs) fn(work_[static_cast<std::size_t>(k)], ixs);
  });
}

void Updater::run_update() {
  const int NMX = m_.NMX, NMY = m_.NMY;
  // A piece of the cell loops is worth another thread from some 4000 cells,
  // one of the particle loop from some 15 000 particles.
  pieces_ = team_.pieces_for(NMX, 1, (4000 + NMY - 1) / (NMY > 0 ? NMY : 1));
  if (work_.size() < static_cast<std::size_t>(pieces_)) work_.resize(static_cast<std::size_t>(pieces_));
  start_values();
  change_of_move();
  carry_to_particles();
  status_line();
  dissolved_mass();
  subgrid_edges();
  totals();
}

// Steps 1 and 2: start values, particle means and void cells.
void Updater::start_values() {
  Model& m = m_;
  Solute& s = s_;
  Grid<float>& C0 = m.C0;
  Grid<float>& CT = m.CT;
  Grid<float>& DC = m.DC;
  Grid<float>& DA = m.DA;
  Grid<float>& DR = m.DR;
  Grid<float>& CONC = s.CONC;
  const int NMX = m.NMX, NMY = m.NMY;
  for (int k = 0; k < pieces_; ++k) work_[static_cast<std::size_t>(k)].count = 0;
  by_columns([&](UpdatePiece& w, int ixs) {
    for (int iys = 1; iys <= NMY; ++iys) {
      C0(ixs, iys) = CT(ixs, iys) = CONC(ixs, iys);
      DC(ixs, iys) = DA(ixs, iys) = DR(ixs, iys) = 0;
      if (!active(ixs, iys)) continue;
      const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
      const int32_t n = s.NPCELL(ixs, iys);
      if (n > 0) {
        CONC(ixs, iys) = s.CSUM(ixs, iys) / static_cast<float>(n);
        CT(ixs, iys) = (CONC(ixs, iys) + C0(ixs, iys)) / 2;
      } else if (m.WELL(ix, iy) == 0 && !(m.LEAK(ix, iy) > LEAK_LIMIT)) {
        ++w.count;
      }
    }
  });
  int32_t NZ = 0;
  for (int k = 0; k < pieces_; ++k) NZ += work_[static_cast<std::size_t>(k)].count;
  if (NZ > 0) run_.rep.line(s.text.zero_cells, NZ, m.IMOV);
  if (NZ > m.NZCRIT) {
    m.RFLAG = RunFlag::REGEN_VOID;
    run_.rep.line(s.text.nzcrit);
    run_.rep.line(s.text.count_header);
    for (int iys = 1; iys <= NMY; ++iys) run_.rep.line("' ',4X,30I3", s.NPCELL.row(iys, NMX));
  }
}

// Steps 3 to 5, cell by cell: sources, sinks and dispersion (which read the
// neighbours' time-centred values, all formed in steps 1 and 2), the anaerobic
// and reaeration decay (contaminant only), and the new cell concentration
// with CSUM keeping the relative loss for step 6.
void Updater::change_of_move() {
  Model& m = m_;
  Solute& s = s_;
  const Grid<float>& C0 = m.C0;
  const Grid<float>& CT = m.CT;
  Grid<float>& DC = m.DC;
  Grid<float>& DA = m.DA;
  Grid<float>& DR = m.DR;
  Grid<float>& CONC = s.CONC;
  const int NMY = m.NMY;
  const float dt = m.TIMV;
  const float lambda = s.DECAY;
  const float f = real_exp(-0.5f * lambda * dt);
  const float tau = dt * 0.5f / static_cast<float>(DAY);
  const float RF = s.RF;
  float ea = 0, er = 0, et = 0;
  if (s.contaminant) {
    ea = real_exp(-m.DEC1 * tau) - 1;
    er = real_exp(-m.DEC2 * tau) - 1;
    et = real_exp(-m.DECT * tau) - 1;
  }
  for (int k = 0; k < pieces_; ++k) {
    work_[static_cast<std::size_t>(k)].source.clear();
    work_[static_cast<std::size_t>(k)].dry.clear();
  }
  by_columns([&](UpdatePiece& w, int ixs) {
    for (int iys = 1; iys <= NMY; ++iys) {
      float& cc = CONC(ixs, iys);
      if (!active(ixs, iys)) {
        if (cc > 0) w.dry.push_back({ixs, iys, cc});
        cc = 0;
        continue;
      }
      const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
      const float b = m.THCK(ix, iy);
      const float g = dt / (RF * b);
      const float gp = g / m.POROS;
      float c = CT(ixs, iys);
      if (std::fabs(c) < 1E-20f) c = 0;
      const float qL = static_cast<float>((m.HK(ix, iy) - m.WT(ix, iy)) * m.LEAK(ix, iy));
      const float qW = static_cast<float>(m.WELL(ix, iy) * m.RAREA);
      const float qR = static_cast<float>(m.RECH(ix, iy));
      const float csrc = s.CSRC(ixs, iys);
      // An entering stream carries the source concentration, decayed over half
      // the move for the contaminant; the decayed part is booked as decay.
      const auto stream = [&](float q) {
        if (!(q < 0)) return c;
        if (!s.contaminant) return csrc;
        const float cs = csrc * f;
        w.source.push_back(static_cast<double>((csrc - cs) * q * dt) * m.AREA);
        return cs;
      };
      const float cL = stream(qL);
      const float cW = stream(qW);
      const float cR = stream(qR);
      const float qS = qR + qW + qL;
      float cT = c;
      const float cn = CONC(ixs, iys), c0 = C0(ixs, iys);
      const bool strong = !s.contaminant || (m.THALF <= 10 * dt && m.THALF != 0);
      if (strong && qS < 0 && c0 > 0 && cn > 0) cT = real_exp((real_log(c0) + real_log(cn)) / 2);
      const float dS = (cT * qS - qR * cR - qW * cW - qL * cL) * gp;
      float dc = DC(ixs, iys) + dS;
      if (m.BETA != 0) dc = dc + dispersion(ixs, iys, c) * g;
      if (s.contaminant) {
        DA(ixs, iys) = cn * ea;
        DR(ixs, iys) = cn * er;
        dc = dc + cn * et;
      }
      DC(ixs, iys) = dc;

      const float r = cc > 0 ? dc / cc : 0.0f;
      cc = cc + dc;
      s.CSUM(ixs, iys) = r < 0 ? r : 0.0f;
    }
  });
  float SD = 0;
  for (int k = 0; k < pieces_; ++k) {
    const UpdatePiece& w = work_[static_cast<std::size_t>(k)];
    for (const double term : w.source) add_to(SD, term);
    for (const CellMark& d : w.dry)
      run_.rep.line(s.text.conc_on_dry, grid_ix(m, d.ixs), grid_iy(m, d.iys), d.value);
  }
  SD_ = SD;
}

// The dispersive exchange of cell (i, j) with its eight neighbours, per unit
// of dt / (RF b). Inside a subgrid the terms that would reach across its edge
// are left out; without a subgrid record every term is formed.
float Updater::dispersion(int i, int j, float c) const {
  const Grid<float>& CT = m_.CT;
  const Grid<float>& D = m_.DCOEF;
  const int NMX = m_.NMX, NMY = m_.NMY;
  const bool in = m_.ISUB != 1;
  const float t1 = (in || i < NMX) ? (CT(i + 1, j) - c) * D(i, j, 1) : 0.0f;
  const float t2 = (in || i > 1) ? (CT(i - 1, j) - c) * D(i - 1, j, 1) : 0.0f;
  const float t3 = (in || j < NMY) ? (CT(i, j + 1) - c) * D(i, j, 2) : 0.0f;
  const float t4 = (in || j > 1) ? (CT(i, j - 1) - c) * D(i, j - 1, 2) : 0.0f;
  const bool midj = 1 < j && j < NMY, midi = 1 < i && i < NMX;
  const float t5 = (in || (midj && i < NMX))
                       ? (CT(i + 1, j + 1) - CT(i + 1, j - 1) + CT(i, j + 1) - CT(i, j - 1)) * D(i, j, 3)
                       : 0.0f;
  const float t6 = (in || (midj && i > 1))
                       ? (CT(i - 1, j + 1) - CT(i - 1, j - 1) + CT(i, j + 1) - CT(i, j - 1)) * D(i - 1, j, 3)
                       : 0.0f;
  const float t7 = (in || (midi && j < NMY))
                       ? (CT(i + 1, j + 1) - CT(i - 1, j + 1) + CT(i + 1, j) - CT(i - 1, j)) * D(i, j, 4)
                       : 0.0f;
  const float t8 = (in || (midi && j > 1))
                       ? (CT(i + 1, j - 1) - CT(i - 1, j - 1) + CT(i + 1, j) - CT(i - 1, j)) * D(i, j - 1, 4)
                       : 0.0f;
  return t1 + t2 + t3 + t4 + t5 - t6 + t7 - t8;
}

// Step 6: the same change carried to every particle.
void Updater::carry_to_particles() {
  Model& m = m_;
  Solute& s = s_;
  const Grid<float>& DC = m.DC;
  const Grid<float>& CONC = s.CONC;
  const int NMX = m.NMX, NMY = m.NMY;
  const int slot_pieces = team_.pieces_for(s.NP, 128, 15000);
  if (work_.size() < static_cast<std::size_t>(slot_pieces)) work_.resize(static_cast<std::size_t>(slot_pieces));
  team_.run(slot_pieces, [&](int k) {
    UpdatePiece& w = work_[static_cast<std::size_t>(k)];
    w.bad = 0;
    const Piece c = piece_of(s.NP, slot_pieces, k);
    for (int32_t IP = static_cast<int32_t>(c.begin) + 1; IP <= c.end; ++IP) {
      ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
      if (p.x == 0) continue;
      const int ix = node_of(std::fabs(p.x)), iy = node_of(std::fabs(p.r));
      const int pp = sub_ix(m, ix), qq = sub_iy(m, iy);
      if (pp < 1 || qq < 1 || pp > NMX || qq > NMY || ix > m.NX || iy > m.NY) {
        w.bad = IP;
        return;
      }
      if (m.WELL(ix, iy) != 0 || m.LEAK(ix, iy) > LEAK_LIMIT) {
        p.c = CONC(pp, qq);
      } else if (DC(pp, qq) < 0 && CONC(pp, qq) > 0 && s.CSUM(pp, qq) >= -1) {
        p.c = p.c * (1 + s.CSUM(pp, qq));
      } else {
        p.c = p.c + DC(pp, qq);
      }
    }
  });
  for (int k = 0; k < slot_pieces; ++k) {
    const int32_t IP = work_[static_cast<std::size_t>(k)].bad;
    if (IP == 0) continue;
    const ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
    const int ix = node_of(std::fabs(p.x)), iy = node_of(std::fabs(p.r));
    throw TransportStop(std::string(s.text.name) + " particle " +
                        std::to_string(IP) + " lies in cell (" + std::to_string(ix) + "," +
                        std::to_string(iy) + ") outside the transport subgrid (move " +
                        std::to_string(m.IMOV) + ")");
  }
}

// Step 7: status line, at every move.
void Updater::status_line() {
  run_.rep.line("'   ','TIM(N)   = ',1G12.5,10X,'TIMV     = ',1G12.5,10X,'SUMTCH = ',G12.5",
                m_.TIM[static_cast<std::size_t>(m_.N)], m_.TIMV, m_.SUMTCH);
}

// Step 8: dissolved mass balance of the move. The terms are formed cell by
// cell in the pieces and added to their accumulators in cell order below.
void Updater::dissolved_mass() {
  Model& m = m_;
  Solute& s = s_;
  const Grid<float>& C0 = m.C0;
  const Grid<float>& DA = m.DA;
  const Grid<float>& DR = m.DR;
  const Grid<float>& CONC = s.CONC;
  const int NMY = m.NMY;
  const float dt = m.TIMV;
  const float lambda = s.DECAY;
  enum { RAD, ANA, REA, PRES, SORB, DENSE };        // terms of every active cell
  enum { POUT, PIN, BIN, BOUT };                    // terms of some cells only
  const int dense = s.contaminant ? DENSE : 1;      // oxygen: PRES alone, first
  const double AREA = m.AREA, POROS = m.POROS, RFd = s.RF;
  const float decayed = 1 - real_exp(-lambda * dt);
  for (int k = 0; k < pieces_; ++k) {
    work_[static_cast<std::size_t>(k)].dense.clear();
    work_[static_cast<std::size_t>(k)].sparse.clear();
  }
  by_columns([&](UpdatePiece& w, int ixs) {
    for (int iys = 1; iys <= NMY; ++iys) {
      if (!active(ixs, iys)) continue;
      const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
      const float Cn = CONC(ixs, iys), c0 = C0(ixs, iys);
      const float b = m.THCK(ix, iy);
      if (s.contaminant) {
        w.dense.push_back(-(static_cast<double>(b * c0 * decayed) * AREA * POROS * RFd));
        w.dense.push_back(static_cast<double>(b * DA(ixs, iys)) * AREA * POROS * RFd);
        w.dense.push_back(static_cast<double>(b * DR(ixs, iys)) * AREA * POROS * RFd);
      }
      s.CSUM(ixs, iys) = 0;
      float wt = 0;
      w.dense.push_back(static_cast<double>(b * Cn * m.POROS) * AREA);
      if (s.contaminant)
        w.dense.push_back(static_cast<double>(m.DK * m.RHOB) * AREA * static_cast<double>(b) *
                          static_cast<double>(Cn));
      // The weight is a ratio of two counts, not their integer quotient: the
      // outflow concentration lies between the old and the new one.
      const int32_t n = s.NPCELL(ixs, iys);
      if (n > 0) wt = static_cast<float>(s.NPOLD(ixs, iys)) / static_cast<float>(n);
      const float Ce = c0 * (1 - wt) + wt * Cn;
      const double well = m.WELL(ix, iy), rech = m.RECH(ix, iy);
      const float csrc = s.CSRC(ixs, iys);
      if (well > 0)
        w.sparse.push_back({POUT, static_cast<double>(dt) * well * static_cast<double>(Ce)});
      if (well < 0) w.sparse.push_back({PIN, static_cast<double>(csrc * dt) * well});
      if (rech > 0)
        w.sparse.push_back(
            {POUT, static_cast<double>(0.5f * (c0 + Cn)) * rech * static_cast<double>(dt) * AREA});
      if (rech < 0)
        w.sparse.push_back({PIN, static_cast<double>(csrc) * rech * static_cast<double>(dt) * AREA});
      if (m.LEAK(ix, iy) != 0) {
        const float qI = static_cast<float>((m.WT(ix, iy) - m.HK(ix, iy)) * m.LEAK(ix, iy));
        if (qI > 0)
          w.sparse.push_back({BIN, static_cast<double>(csrc * dt) * AREA * static_cast<double>(qI)});
        if (qI < 0)
          w.sparse.push_back({BOUT, static_cast<double>(Ce * dt) * AREA * static_cast<double>(qI)});
      }
      s.NPOLD(ixs, iys) = n;
      s.NPCELL(ixs, iys) = 0;
    }
  });
  s.MCHG = 0;
  s.MPRES = 0;
  if (s.contaminant) *s.MSORB = 0;
  float* const sparse_to[] = {&s.MPOUT, &s.MPIN, &s.MBIN, &s.MBOUT};
  for (int k = 0; k < pieces_; ++k) {
    const UpdatePiece& w = work_[static_cast<std::size_t>(k)];
    const std::size_t cells = w.dense.size() / static_cast<std::size_t>(dense);
    const double* t = w.dense.data();
    if (s.contaminant) {
      float rad = *s.MRAD, ana = *s.MANA, rea = *s.MREA, pres = s.MPRES, sorb = *s.MSORB;
      for (std::size_t c = 0; c < cells; ++c, t += DENSE) {
        add_to(rad, t[RAD]);
        add_to(ana, t[ANA]);
        add_to(rea, t[REA]);
        add_to(pres, t[PRES]);
        add_to(sorb, t[SORB]);
      }
      *s.MRAD = rad;
      *s.MANA = ana;
      *s.MREA = rea;
      s.MPRES = pres;
      *s.MSORB = sorb;
    } else {
      float pres = s.MPRES;
      for (std::size_t c = 0; c < cells; ++c) add_to(pres, t[c]);
      s.MPRES = pres;
    }
    for (const MassTerm& term : w.sparse) add_to(*sparse_to[term.which], term.value);
  }
}

// Step 9: mass carried across the subgrid edges by the flow between heads.
void Updater::subgrid_edges() {
  Model& m = m_;
  Solute& s = s_;
  if (m.ISUB == 0) return;
  const Grid<float>& C0 = m.C0;
  const int NMX = m.NMX, NMY = m.NMY;
  const float dt = m.TIMV;
  const float e = real_exp(-s.DECAY * dt);
  const auto edge = [&](float c_edge, double width, double q) {
    const double mass = static_cast<double>(c_edge * e * dt) * width * q;
    if (q > 0) add_to(s.MBIN, mass);
    if (q < 0) add_to(s.MBOUT, mass);
  };
  for (int iy = m.IY1; iy <= m.IY2; ++iy) {
    const int iys = sub_iy(m, iy);
    edge(C0(1, iys), m.YDEL, m.TMRX(m.IX1 - 1, iy, 1) * (m.HK(m.IX1 - 1, iy) - m.HK(m.IX1, iy)));
    edge(C0(NMX, iys), m.YDEL, m.TMRX(m.IX2, iy, 1) * (m.HK(m.IX2 + 1, iy) - m.HK(m.IX2, iy)));
  }
  for (int ix = m.IX1; ix <= m.IX2; ++ix) {
    const int ixs = sub_ix(m, ix);
    edge(C0(ixs, 1), m.XDEL, m.TMRX(ix, m.IY1 - 1, 2) * (m.HK(ix, m.IY1 - 1) - m.HK(ix, m.IY1)));
    edge(C0(ixs, NMY), m.XDEL, m.TMRX(ix, m.IY2, 2) * (m.HK(ix, m.IY2 + 1) - m.HK(ix, m.IY2)));
  }
}

// Steps 10 and 11: totals, then the regeneration asked for in step 2.
void Updater::totals() {
  Model& m = m_;
  Solute& s = s_;
  s.MCHG = s.MPRES - s.MINIT;
  s.MSTOR = s.contaminant ? s.MCHG + *s.MSORB - *s.MSRB0 : s.MCHG;
  if (s.contaminant) *s.MRAD = *s.MRAD + SD_;
  s.MNET = s.MBIN + s.MBOUT - s.MPIN - s.MPOUT;

  // What this update leaves, before any reaction pass: the particles carry
  // these values, so the next move's absorptions and a regeneration for a full
  // store take them from here.
  s.CUNR = s.CONC;

  if (regenerating(m.RFLAG)) generate(run_, s, s.CONC);
  m.RFLAG = RunFlag::CLEAR;
}

}  // namespace

void update(Run& run, Solute& s) { Updater(run, s).run_update(); }

void CNCUPD(Run& run) {
  Solute s = contaminant(run.m);
  update(run, s);
}

void CNCUP1(Run& run) {
  Solute s = oxygen(run.m);
  update(run, s);
}

}  // namespace tmx
