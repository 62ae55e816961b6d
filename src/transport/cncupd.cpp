// The concentration update after every particle move: cell concentrations from
// the particle means, the change of the move from sources, sinks, dispersion and
// (contaminant) decay, the same change carried to the particles, the dissolved
// mass balance, and a regeneration when too many cells lost their particles.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/errors.hpp"
#include "model/real_math.hpp"
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/pattern.hpp"
#include "transport/slots.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {

// Mixed REAL and DOUBLE terms are evaluated left to right, each operation in
// the wider of its operands, and stored in the accumulator's own precision.
inline void add_to(float& acc, double term) {
  acc = static_cast<float>(static_cast<double>(acc) + term);
}

// The terms of the dissolved mass balance of the move.
enum { RAD, ANA, REA, PRES, SORB, DENSE };  // terms of every active cell
enum { POUT, PIN, BIN, BOUT };              // terms of some cells only

// A term that only some cells add, of the accumulator `which` (a mass sum,
// or 0 for the single sum of decayed source mass), from the cell at place
// `at` in cell order.
struct MassTerm {
  int32_t which;
  int32_t at;
  double value;
};

// A subgrid cell the update reports, with its value.
struct CellMark {
  int32_t ixs, iys;
  float value;
};

// What one piece of the update's loops (a band of subgrid rows) leaves for
// the ordered pass: the terms only some of its cells add, row by row, and its
// count. The terms every active cell adds have a place of their own per cell
// (UpdateWork::dense).
struct alignas(LINE) UpdatePiece {
  std::vector<MassTerm> source;  // decayed source mass, stream by stream
  std::vector<MassTerm> sparse;  // the terms of wells, recharge and leakage
  std::vector<CellMark> dry;     // concentration left in an inactive cell
  int32_t count = 0;             // void cells
};

// How a subgrid cell's change of the move reaches each of its particles: the
// cell's value taken, the particle's value scaled by its relative loss, or the
// change added. Formed with the change, cell by cell, so that the particle
// loop reads one entry instead of the five arrays the choice depends on.
struct CarryRule {
  enum : int32_t { TAKE, SCALE, ADD };
  int32_t kind;
  float value;  // the cell's value, 1 + its relative loss, or its change
};

// The update's work, the run's own between updates so that no update
// allocates once the first has sized it. What it holds between calls means
// nothing: every update rebuilds it from CONC.
struct UpdateWork {
  // Start values, time-centred values, total, anaerobic and reaeration
  // changes of the move (subgrid), mg/l.
  Grid<float> C0, CT, DC, DA, DR;
  std::vector<UpdatePiece> pieces;  // [piece]
  std::vector<CarryRule> carry;     // [subgrid storage index]
  std::vector<double> dense;        // [place in cell order][term]: every active cell's mass terms
  std::vector<uint8_t> active;      // [place in cell order]: 1 where those terms are set
  // The pieces' lists of terms sorted into cell order: where each column
  // starts, and (piece, term) in order.
  std::vector<int32_t> column_first;
  std::vector<std::pair<int32_t, int32_t>> order;
  std::vector<int32_t> carry_bad;  // [piece of slots]: first slot outside the subgrid, or 0
};

// The update's steps. The loops over cells are shared among the run's threads
// by bands of subgrid rows, the loop over particles by consecutive slots.
// Every sum whose value depends on the order of its terms (the mass
// accumulators, the decayed source mass) is added up afterwards, term by term
// in cell order (column by column, each column's rows in order), and every
// report line is written in cell order by the calling thread. Each step
// copies what its loops read into locals: a member read through `this` could
// alias the grids the loops write, and would be read again at every cell.

class Updater {
 public:
  Updater(Run& run, Solute& s)
      : run_(run), m_(run.m), s_(s), team_(run.workers), work_(run.work.get<UpdateWork>()) {}
  void run_update();

 private:
  bool active(int ixs, int iys) const { return m_.THCK(grid_ix(m_, ixs), grid_iy(m_, iys)) != 0; }
  // Calls fn(piece, first, last) for bands of subgrid rows first..last,
  // claimed by the threads.
  template <class Fn>
  void by_rows(Fn&& fn);
  // Calls fn(entry) for the entries of every piece's list in cell order.
  template <class T, class Fn>
  void in_cell_order(std::vector<T> UpdatePiece::*list, Fn fn);
  // An entry's subgrid column, from 0.
  int column_of(const MassTerm& t) const { return t.at / m_.NMY; }
  static int column_of(const CellMark& d) { return d.ixs - 1; }
  void start_values();
  void change_of_move();
  // What every cell of the move uses: TIMV, the half-move decay of entering
  // contaminant, RF, and the anaerobic, reaeration and total decay changes.
  struct Rates {
    float dt, f, RF, ea, er, et;
  };
  float source_change(UpdatePiece& w, int ixs, int iys, int32_t at, float c, float gp,
                      const Rates& k) const;
  float dispersion(int i, int j, float c) const;
  void mass_terms(UpdatePiece& w, int ixs, int iys, int32_t at);
  void carry_to_particles();
  void add_mass_terms();
  void status_line();
  void dissolved_mass();
  void subgrid_edges();
  void totals();

  // The dissolved mass accumulators of the move, added up beside the
  // particle loop (carry_to_particles) and stored once that loop has
  // succeeded.
  struct MassSums {
    float rad = 0, ana = 0, rea = 0, pres = 0, sorb = 0;
    float pout = 0, pin = 0, bin = 0, bout = 0;
  };

  Run& run_;
  Model& m_;
  Solute& s_;
  Workers& team_;
  UpdateWork& work_;
  int threads_ = 1, pieces_ = 1;
  // The two decay figures of the move: the contaminant mass that decayed in
  // the entering source water, summed in cell order (negative, booked with
  // the first-order decay in totals), and the share of a cell's contaminant
  // that decays within the move, 1 - exp(-DECAY * TIMV).
  float source_decayed_ = 0;
  MassSums sums_;
  float decayed_ = 0;
};

template <class Fn>
void Updater::by_rows(Fn&& fn) {
  const int NMY = m_.NMY, pieces = pieces_;
  team_.run_claimed(threads_, pieces, [&](int k) {
    const Piece c = piece_of(NMY, pieces, k);
    fn(work_.pieces[static_cast<std::size_t>(k)], static_cast<int>(c.begin) + 1,
       static_cast<int>(c.end));
  });
}

// The pieces hold bands of rows and list their cells row by row, so a stable
// sort by column puts their entries in cell order, a cell's own entries as
// listed.
template <class T, class Fn>
void Updater::in_cell_order(std::vector<T> UpdatePiece::*list, Fn fn) {
  std::size_t n = 0;
  for (int k = 0; k < pieces_; ++k) n += (work_.pieces[static_cast<std::size_t>(k)].*list).size();
  if (n == 0) return;
  std::vector<int32_t>& first = work_.column_first;
  std::vector<std::pair<int32_t, int32_t>>& order = work_.order;
  first.assign(static_cast<std::size_t>(m_.NMX) + 1, 0);
  for (int k = 0; k < pieces_; ++k)
    for (const T& e : work_.pieces[static_cast<std::size_t>(k)].*list)
      ++first[static_cast<std::size_t>(column_of(e)) + 1];
  for (std::size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
  order.resize(n);
  for (int k = 0; k < pieces_; ++k) {
    const std::vector<T>& l = work_.pieces[static_cast<std::size_t>(k)].*list;
    for (std::size_t i = 0; i < l.size(); ++i)
      order[static_cast<std::size_t>(first[static_cast<std::size_t>(column_of(l[i]))]++)] = {
          k, static_cast<int32_t>(i)};
  }
  for (const auto& [k, i] : order)
    fn((work_.pieces[static_cast<std::size_t>(k)].*list)[static_cast<std::size_t>(i)]);
}

void Updater::run_update() {
  const int NMX = m_.NMX, NMY = m_.NMY;
  threads_ = row_threads(team_, NMY, NMX, tuning::UPDATE_CELLS_WORTH_A_THREAD);
  pieces_ = row_bands(NMY, threads_);
  if (work_.pieces.size() < static_cast<std::size_t>(pieces_))
    work_.pieces.resize(static_cast<std::size_t>(pieces_));
  for (Grid<float>* g : {&work_.C0, &work_.CT, &work_.DC, &work_.DA, &work_.DR})
    if (g->nx() != NMX || g->ny() != NMY) g->resize(NMX, NMY);
  start_values();
  // The change of the move, the way it reaches the particles, and the terms
  // of the dissolved mass, in one pass over the cells.
  change_of_move();
  // The particle loop, with the ordered mass sums beside it.
  carry_to_particles();
  status_line();
  dissolved_mass();
  subgrid_edges();
  totals();
}

// Start values, particle means and void cells.
void Updater::start_values() {
  Model& m = m_;
  Solute& s = s_;
  Grid<float>& C0 = work_.C0;
  Grid<float>& CT = work_.CT;
  Grid<float>& DC = work_.DC;
  Grid<float>& DA = work_.DA;
  Grid<float>& DR = work_.DR;
  Grid<float>& CONC = s.CONC;
  const int NMX = m.NMX, NMY = m.NMY;
  for (int k = 0; k < pieces_; ++k) work_.pieces[static_cast<std::size_t>(k)].count = 0;
  by_rows([&](UpdatePiece& w, int first, int last) {
    for (int iys = first; iys <= last; ++iys)
      for (int ixs = 1; ixs <= NMX; ++ixs) {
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
  for (int k = 0; k < pieces_; ++k) NZ += work_.pieces[static_cast<std::size_t>(k)].count;
  if (NZ > 0) run_.rep.line(s.text.zero_cells, NZ, m.IMOV);
  if (NZ > m.NZCRIT) {
    m.RFLAG = RunFlag::REGEN_VOID;
    run_.rep.line(s.text.nzcrit);
    run_.rep.line(s.text.count_header);
    for (int iys = 1; iys <= NMY; ++iys) run_.rep.line("' ',4X,30I3", s.NPCELL.row(iys, NMX));
  }
}

// The change of the move, cell by cell: sources, sinks and dispersion (which
// read the neighbours' time-centred values, all formed by start_values), the anaerobic
// and reaeration decay (contaminant only), and the new cell concentration
// with the rule by which carry_to_particles takes the change to the cell's
// particles; then the cell's mass terms, which read only the cell itself.
void Updater::change_of_move() {
  Model& m = m_;
  Solute& s = s_;
  const Grid<float>& CT = work_.CT;
  Grid<float>& DC = work_.DC;
  Grid<float>& DA = work_.DA;
  Grid<float>& DR = work_.DR;
  Grid<float>& CONC = s.CONC;
  const int NMX = m.NMX, NMY = m.NMY;
  const float dt = m.TIMV;
  const float lambda = s.DECAY;
  const float tau = dt * 0.5f / static_cast<float>(DAY);
  Rates k{dt, real_exp(-0.5f * lambda * dt), s.RF, 0, 0, 0};
  if (s.contaminant) {
    k.ea = real_exp(-m.DEC1 * tau) - 1;
    k.er = real_exp(-m.DEC2 * tau) - 1;
    k.et = real_exp(-m.DECT * tau) - 1;
  }
  for (int p = 0; p < pieces_; ++p) {
    UpdatePiece& w = work_.pieces[static_cast<std::size_t>(p)];
    w.source.clear();
    w.dry.clear();
    w.sparse.clear();
  }
  decayed_ = 1 - real_exp(-lambda * dt);
  std::vector<CarryRule>& rules = work_.carry;
  const std::size_t stride = CONC.stride();
  rules.resize(stride * (static_cast<std::size_t>(m.NMY) + 2));
  const std::size_t cells = static_cast<std::size_t>(NMX) * static_cast<std::size_t>(NMY);
  work_.dense.resize(cells * (s.contaminant ? DENSE : 1));
  std::vector<uint8_t>& has_terms = work_.active;
  has_terms.resize(cells);
  // What carry_to_particles does to a particle of the cell, from the values
  // it would read.
  const auto rule = [&](int ixs, int iys) {
    const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
    CarryRule& r = rules[static_cast<std::size_t>(iys) * stride + static_cast<std::size_t>(ixs)];
    if (m.WELL(ix, iy) != 0 || m.LEAK(ix, iy) > LEAK_LIMIT)
      r = {CarryRule::TAKE, CONC(ixs, iys)};
    else if (DC(ixs, iys) < 0 && CONC(ixs, iys) > 0 && s.CSUM(ixs, iys) >= -1)
      r = {CarryRule::SCALE, 1 + s.CSUM(ixs, iys)};
    else
      r = {CarryRule::ADD, DC(ixs, iys)};
  };
  const auto change = [&](UpdatePiece& w, int ixs, int iys) {
    float& cc = CONC(ixs, iys);
    const int32_t at = (ixs - 1) * NMY + (iys - 1);
    const bool on = active(ixs, iys);
    has_terms[static_cast<std::size_t>(at)] = on;
    if (!on) {
      if (cc > 0) w.dry.push_back({ixs, iys, cc});
      cc = 0;
      rule(ixs, iys);
      return;
    }
    const float b = m.THCK(grid_ix(m, ixs), grid_iy(m, iys));
    const float g = dt / (k.RF * b);
    const float gp = g / m.POROS;
    float c = CT(ixs, iys);
    if (std::fabs(c) < 1E-20f) c = 0;
    const float dS = source_change(w, ixs, iys, at, c, gp, k);
    const float cn = CONC(ixs, iys);
    float dc = DC(ixs, iys) + dS;
    if (m.BETA != 0) dc = dc + dispersion(ixs, iys, c) * g;
    if (s.contaminant) {
      DA(ixs, iys) = cn * k.ea;
      DR(ixs, iys) = cn * k.er;
      dc = dc + cn * k.et;
    }
    DC(ixs, iys) = dc;

    const float r = cc > 0 ? dc / cc : 0.0f;
    cc = cc + dc;
    // The particle sum is spent once the mean is formed: until mass_terms
    // clears it for the next move, CSUM carries the cell's relative loss,
    // which the rule reads (a loss scales the particles' values).
    s.CSUM(ixs, iys) = r < 0 ? r : 0.0f;
    rule(ixs, iys);
    mass_terms(w, ixs, iys, at);
  };
  // Row by row, as the grids are stored.
  by_rows([&](UpdatePiece& w, int first, int last) {
    for (int iys = first; iys <= last; ++iys)
      for (int ixs = 1; ixs <= NMX; ++ixs) change(w, ixs, iys);
  });
  float SD = 0;
  in_cell_order(&UpdatePiece::source, [&](const MassTerm& t) { add_to(SD, t.value); });
  in_cell_order(&UpdatePiece::dry, [&](const CellMark& d) {
    run_.rep.line(s.text.conc_on_dry, grid_ix(m, d.ixs), grid_iy(m, d.iys), d.value);
  });
  source_decayed_ = SD;
}

// The change of an active cell from its leakage, well and recharge, per unit
// of the cell's water, at time-centred concentration c. An entering stream
// carries the source concentration, decayed over half the move for the
// contaminant, and the decayed part is booked in the piece as decay; where
// water leaves and the decay is strong, the outflow takes the geometric mean
// of the old and the new concentration.
float Updater::source_change(UpdatePiece& w, int ixs, int iys, int32_t at, float c, float gp,
                             const Rates& k) const {
  const Model& m = m_;
  const Solute& s = s_;
  const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
  const float dt = k.dt;
  const float qL = static_cast<float>((m.HK(ix, iy) - m.WT(ix, iy)) * m.LEAK(ix, iy));
  const float qW = static_cast<float>(m.WELL(ix, iy) * m.RAREA);
  const float qR = static_cast<float>(m.RECH(ix, iy));
  const float csrc = s.CSRC(ixs, iys);
  const auto stream = [&](float q) {
    if (!(q < 0)) return c;
    if (!s.contaminant) return csrc;
    const float cs = csrc * k.f;
    w.source.push_back({0, at, static_cast<double>((csrc - cs) * q * dt) * m.AREA});
    return cs;
  };
  const float cL = stream(qL);
  const float cW = stream(qW);
  const float cR = stream(qR);
  const float qS = qR + qW + qL;
  float cT = c;
  const float cn = s.CONC(ixs, iys), c0 = work_.C0(ixs, iys);
  const bool strong = !s.contaminant || (m.THALF <= 10 * dt && m.THALF != 0);
  if (strong && qS < 0 && c0 > 0 && cn > 0) cT = real_exp((real_log(c0) + real_log(cn)) / 2);
  return (cT * qS - qR * cR - qW * cW - qL * cL) * gp;
}

// The dispersive exchange of cell (i, j) with its eight neighbours, per unit
// of dt / (RF b). Inside a subgrid the terms that would reach across its edge
// are left out; without a subgrid record every term is formed.
float Updater::dispersion(int i, int j, float c) const {
  const Grid<float>& CT = work_.CT;
  const Grid<float>& D = m_.DCOEF;
  const int NMX = m_.NMX, NMY = m_.NMY;
  const bool in = m_.ISUB != 1;
  const float t1 = (in || i < NMX) ? (CT(i + 1, j) - c) * D(i, j, 1) : 0.0f;
  const float t2 = (in || i > 1) ? (CT(i - 1, j) - c) * D(i - 1, j, 1) : 0.0f;
  const float t3 = (in || j < NMY) ? (CT(i, j + 1) - c) * D(i, j, 2) : 0.0f;
  const float t4 = (in || j > 1) ? (CT(i, j - 1) - c) * D(i, j - 1, 2) : 0.0f;
  const bool midj = 1 < j && j < NMY, midi = 1 < i && i < NMX;
  const float t5 =
      (in || (midj && i < NMX))
          ? (CT(i + 1, j + 1) - CT(i + 1, j - 1) + CT(i, j + 1) - CT(i, j - 1)) * D(i, j, 3)
          : 0.0f;
  const float t6 =
      (in || (midj && i > 1))
          ? (CT(i - 1, j + 1) - CT(i - 1, j - 1) + CT(i, j + 1) - CT(i, j - 1)) * D(i - 1, j, 3)
          : 0.0f;
  const float t7 =
      (in || (midi && j < NMY))
          ? (CT(i + 1, j + 1) - CT(i - 1, j + 1) + CT(i + 1, j) - CT(i - 1, j)) * D(i, j, 4)
          : 0.0f;
  const float t8 =
      (in || (midi && j > 1))
          ? (CT(i + 1, j - 1) - CT(i - 1, j - 1) + CT(i + 1, j) - CT(i - 1, j)) * D(i, j - 1, 4)
          : 0.0f;
  return t1 + t2 + t3 + t4 + t5 - t6 + t7 - t8;
}

// The same change carried to every particle, by the rule of its
// cell. The slots are cut into pieces claimed by the threads; one more task,
// the first, adds up the mass terms meanwhile.
void Updater::carry_to_particles() {
  Model& m = m_;
  Solute& s = s_;
  const int NMX = m.NMX, NMY = m.NMY;
  const std::vector<CarryRule>& rules = work_.carry;
  const std::size_t stride = s.CONC.stride();
  const int32_t L = s.NP;
  const int threads = slot_threads(team_, L);
  const int pieces = slot_pieces(L, threads);
  std::vector<int32_t>& bad = work_.carry_bad;
  bad.assign(static_cast<std::size_t>(pieces), 0);
  const auto carry = [&](int k) {
    const Piece c = piece_of(L, pieces, k);
    for (int32_t IP = static_cast<int32_t>(c.begin) + 1; IP <= c.end; ++IP) {
      ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
      if (p.x == 0) continue;
      const int ix = node_of(std::fabs(p.x)), iy = node_of(std::fabs(p.r));
      const int pp = sub_ix(m, ix), qq = sub_iy(m, iy);
      if (pp < 1 || qq < 1 || pp > NMX || qq > NMY || ix > m.NX || iy > m.NY) {
        bad[static_cast<std::size_t>(k)] = IP;
        return;
      }
      const CarryRule r =
          rules[static_cast<std::size_t>(qq) * stride + static_cast<std::size_t>(pp)];
      p.c = r.kind == CarryRule::TAKE    ? r.value
            : r.kind == CarryRule::SCALE ? p.c * r.value
                                         : p.c + r.value;
    }
  };
  if (threads <= 1) {
    add_mass_terms();
    carry(0);
  } else {
    team_.run_claimed(threads, pieces + 1, [&](int task) {
      if (task == 0)
        add_mass_terms();
      else
        carry(task - 1);
    });
  }
  for (int k = 0; k < pieces; ++k) {
    const int32_t IP = bad[static_cast<std::size_t>(k)];
    if (IP == 0) continue;
    const ParticleSlot& p = s.PART[static_cast<std::size_t>(IP)];
    const int ix = node_of(std::fabs(p.x)), iy = node_of(std::fabs(p.r));
    throw TransportStop(std::string(s.text.name) + " particle " + std::to_string(IP) +
                        " lies in cell (" + std::to_string(ix) + "," + std::to_string(iy) +
                        ") outside the transport subgrid (move " + std::to_string(m.IMOV) + ")");
  }
}

// The status line, at every move.
void Updater::status_line() {
  run_.rep.line("'   ','TIM(N)   = ',1G12.5,10X,'TIMV     = ',1G12.5,10X,'SUMTCH = ',G12.5",
                m_.TIM[static_cast<std::size_t>(m_.N)], m_.TIMV, m_.SUMTCH);
}

// The dissolved mass balance of the move. The terms are formed cell by
// cell in the pieces (mass_terms), added to their accumulators in cell order
// (add_mass_terms), and stored here.
void Updater::mass_terms(UpdatePiece& w, int ixs, int iys, int32_t at) {
  Model& m = m_;
  Solute& s = s_;
  const float dt = m.TIMV;
  const double AREA = m.AREA, POROS = m.POROS, RFd = s.RF;
  const float decayed = decayed_;
  const int ix = grid_ix(m, ixs), iy = grid_iy(m, iys);
  const float Cn = s.CONC(ixs, iys), c0 = work_.C0(ixs, iys);
  const float b = m.THCK(ix, iy);
  s.CSUM(ixs, iys) = 0;
  float wt = 0;
  if (s.contaminant) {
    double* d = work_.dense.data() + static_cast<std::size_t>(at) * DENSE;
    d[RAD] = -(static_cast<double>(b * c0 * decayed) * AREA * POROS * RFd);
    d[ANA] = static_cast<double>(b * work_.DA(ixs, iys)) * AREA * POROS * RFd;
    d[REA] = static_cast<double>(b * work_.DR(ixs, iys)) * AREA * POROS * RFd;
    d[PRES] = static_cast<double>(b * Cn * m.POROS) * AREA;
    d[SORB] = static_cast<double>(m.DK * m.RHOB) * AREA * static_cast<double>(b) *
              static_cast<double>(Cn);
  } else {
    work_.dense[static_cast<std::size_t>(at)] = static_cast<double>(b * Cn * m.POROS) * AREA;
  }
  // The weight is a ratio of two counts, not their integer quotient: the
  // outflow concentration lies between the old and the new one.
  const int32_t n = s.NPCELL(ixs, iys);
  if (n > 0) wt = static_cast<float>(s.NPOLD(ixs, iys)) / static_cast<float>(n);
  const float Ce = c0 * (1 - wt) + wt * Cn;
  const double well = m.WELL(ix, iy), rech = m.RECH(ix, iy);
  const float csrc = s.CSRC(ixs, iys);
  if (well > 0)
    w.sparse.push_back({POUT, at, static_cast<double>(dt) * well * static_cast<double>(Ce)});
  if (well < 0) w.sparse.push_back({PIN, at, static_cast<double>(csrc * dt) * well});
  if (rech > 0)
    w.sparse.push_back(
        {POUT, at, static_cast<double>(0.5f * (c0 + Cn)) * rech * static_cast<double>(dt) * AREA});
  if (rech < 0)
    w.sparse.push_back(
        {PIN, at, static_cast<double>(csrc) * rech * static_cast<double>(dt) * AREA});
  if (m.LEAK(ix, iy) != 0) {
    const float qI = static_cast<float>((m.WT(ix, iy) - m.HK(ix, iy)) * m.LEAK(ix, iy));
    if (qI > 0)
      w.sparse.push_back(
          {BIN, at, static_cast<double>(csrc * dt) * AREA * static_cast<double>(qI)});
    if (qI < 0)
      w.sparse.push_back({BOUT, at, static_cast<double>(Ce * dt) * AREA * static_cast<double>(qI)});
  }
  s.NPOLD(ixs, iys) = n;
  s.NPCELL(ixs, iys) = 0;
}

void Updater::add_mass_terms() {
  const Solute& s = s_;
  MassSums a;
  if (s.contaminant) {
    a.rad = *s.MRAD;
    a.ana = *s.MANA;
    a.rea = *s.MREA;
  }
  a.pout = s.MPOUT;
  a.pin = s.MPIN;
  a.bin = s.MBIN;
  a.bout = s.MBOUT;
  float* const sparse_to[] = {&a.pout, &a.pin, &a.bin, &a.bout};
  float rad = a.rad, ana = a.ana, rea = a.rea, pres = a.pres, sorb = a.sorb;
  const uint8_t* const has_terms = work_.active.data();
  const double* const dense = work_.dense.data();
  const std::size_t cells = work_.active.size();
  if (s.contaminant) {
    for (std::size_t c = 0; c < cells; ++c) {
      if (!has_terms[c]) continue;
      const double* t = dense + c * DENSE;
      add_to(rad, t[RAD]);
      add_to(ana, t[ANA]);
      add_to(rea, t[REA]);
      add_to(pres, t[PRES]);
      add_to(sorb, t[SORB]);
    }
  } else {
    for (std::size_t c = 0; c < cells; ++c)
      if (has_terms[c]) add_to(pres, dense[c]);  // oxygen: PRES alone
  }
  in_cell_order(&UpdatePiece::sparse,
                [&](const MassTerm& t) { add_to(*sparse_to[t.which], t.value); });
  a.rad = rad;
  a.ana = ana;
  a.rea = rea;
  a.pres = pres;
  a.sorb = sorb;
  sums_ = a;
}

void Updater::dissolved_mass() {
  Solute& s = s_;
  const MassSums& a = sums_;
  s.MCHG = 0;
  s.MPRES = a.pres;
  if (s.contaminant) {
    *s.MRAD = a.rad;
    *s.MANA = a.ana;
    *s.MREA = a.rea;
    *s.MSORB = a.sorb;
  }
  s.MPOUT = a.pout;
  s.MPIN = a.pin;
  s.MBIN = a.bin;
  s.MBOUT = a.bout;
}

// Mass carried across the subgrid edges by the flow between heads.
void Updater::subgrid_edges() {
  Model& m = m_;
  Solute& s = s_;
  if (m.ISUB == 0) return;
  const Grid<float>& C0 = work_.C0;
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

// Totals, then the regeneration that start_values asked for.
void Updater::totals() {
  Model& m = m_;
  Solute& s = s_;
  s.MCHG = s.MPRES - s.MINIT;
  s.MSTOR = s.contaminant ? s.MCHG + *s.MSORB - *s.MSRB0 : s.MCHG;
  if (s.contaminant) *s.MRAD = *s.MRAD + source_decayed_;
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
