// Regeneration during a run: an update that finds too many void cells, and a
// move that finds the store full, each rebuild the solute's particles in
// regeneration mode. Checked against the generation's own rules: fresh pattern
// positions and codes from slot 251, concentrations interpolated toward the
// neighbours and corrected to the cell mean, the accumulators kept, RFLAG back
// to 0, the restarted move counting only the new particles, and a store that
// fills again within the same move stopping the run.
//
// Every rig here moves particles by exactly one cell: cells of 64 ft, a
// velocity of 64 ft/s everywhere and TIMV = 1 s give FX = 1/64 and a
// displacement of 64 * (1/64) = 1 in single precision, so each particle lands
// at the same offset in the next column and every position below is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "model/errors.hpp"
#include "transport_rig.hpp"

namespace tmx::test {
namespace {

constexpr float A4 = 0.25f;  // diagonal offset of the four-particle pattern

// Offsets of the four-particle pattern by code 1..4: (-,-), (-,+), (+,-), (+,+).
constexpr float DX4[5] = {0, -A4, -A4, A4, A4};
constexpr float DR4[5] = {0, -A4, A4, -A4, A4};

// The solute whose move is tested, with the texts its lines must carry.
struct Twin {
  const char* name;
  bool contaminant;
  const char* zero_cells;  // the void-cell line, with NZ = 5 and IMOV = 1
  const char* nzcrit;
  const char* count_header;
  const char* call;  // end of the store-full note
};

const Twin TWINS[] = {
    {"Contaminant", true, "0     NUMBER OF CELLS WITH ZERO PARTICLES  =     5     IMOV  =     1",
     "0     ***   NZCRIT EXCEEDED  ---  CALL GENPT   ***", "0  NPCELL", "CALL GENPT"},
    {"Oxygen", false, "0     NUMBER OF CELLS(O2) WITH ZERO PARTICLES  =     5     IMOV  =     1",
     "0     ***   NZCRIT EXCEEDED  ---  CALL GENPT1   ***", "0  NPCELO", "CALL GENPT1(O2)"},
};

std::string twin_name(const ::testing::TestParamInfo<Twin>& i) { return i.param.name; }

Solute solute_of(Model& m, const Twin& t) { return t.contaminant ? contaminant(m) : oxygen(m); }

void move_of(Run& run, const Twin& t) {
  if (t.contaminant)
    MOVPT(run, run.m.SUMTCH);
  else
    MOVPT1(run, run.m.SUMTCH);
}

// A 12 by 7 grid (interior columns 2-11, rows 2-6) of 64 ft cells, four
// particles per node, both solutes given the map `conc`.
struct OneCellRig : TransportRig {
  template <class F>
  explicit OneCellRig(F conc) : TransportRig(12, 7, 4, 64, 64, 10) {
    for (int iy = 2; iy <= 6; ++iy)
      for (int ix = 2; ix <= 11; ++ix) m.CONC(ix, iy) = m.CONCO(ix, iy) = conc(ix, iy);
  }
  // Slot of the first particle of active cell (ix, iy): cells are filled
  // column by column from slot 251, five active cells to a column.
  static int first_slot(int ix, int iy) { return RESERVED + 1 + 4 * ((ix - 2) * 5 + (iy - 2)); }
};

// The report holds `expected` as consecutive lines.
void expect_block(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  const auto at = std::find(lines.begin(), lines.end(), expected.front());
  ASSERT_NE(at, lines.end()) << "missing: " << expected.front();
  ASSERT_GE(static_cast<std::size_t>(lines.end() - at), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(at[static_cast<std::ptrdiff_t>(k)], expected[k]) << k;
}

// The mean of a cell's four regenerated particles equals its concentration to
// the rounding of the correction, with u = 2^-24: Q, the single-precision
// mean of the four, carries up to 4 u (three additions, one division), and
// scaling by CC/Q rounds each particle twice more, so the exact mean of the
// scaled set lies within 6 u CC; a single-precision mean of those four (the
// update's CSUM / NPCELL) adds 4 u: 10 u, bounded here by 16 u.
constexpr double MEAN_TOL = 8 * static_cast<double>(FLT_EPSILON);

// A cell is excluded from interpolation next to the inactive ring: column 2,
// column 11, row 2 and row 6 have an inactive diagonal neighbour.
bool excluded(int ix, int iy) { return ix == 2 || ix == 11 || iy == 2 || iy == 6; }

// ---------------------------------------------------------------------------
// Too many void cells. The one-cell move empties column 2 (its particles at
// 1.75 and 2.25 land at 2.75 and 3.25), so five cells are void. Every column
// from 3 to 10 then holds the four particles of the column to its left, and
// column 11 its own four (reflected in the face at 11.5) with those of column
// 10, so the particle means are CONC(ix) = c(ix - 1) for ix = 3..10.
//
// Cell (6,4) is built to need the full correction (hand computation): its
// concentration 4 and its side neighbours 4 make the sum S / NOUT = 4, not
// above CC, so the kind is linear; its diagonal neighbours are (5,3) = 2,
// (5,5) = 2, (7,3) = 5, (7,5) = 6. With w = a = 0.25:
//   code 1, 2: 2*0.25 + 0.75*4 = 3.5,  upper slack 0.5,  lower -1.5
//   code 3:    5*0.25 + 0.75*4 = 4.25, upper slack 0.75, lower -0.25
//   code 4:    6*0.25 + 0.75*4 = 4.5,  upper slack 1.5,  lower -0.5
//   P = 15.75 / 4 = 3.9375 < 4: r = 0.984375, each value + upper * r:
//   3.9921875, 3.9921875, 4.98828125, 5.9765625; Q = 4.7373046875
//   scaled by 4 / Q; the bounds (values below 4 not under 4 - 2 = 2; code 3
//   not above 4 + 1 = 5; code 4 not above 4 + 2 = 6) all hold.
// Cell (9,4) differs in one neighbour, (10,3) = 4 = CC, so code 3 has no
// slack; after the same steps (P = 3.875, Q = 4.48046875) its scaled value
// 4 * 4 / Q < 4 leaves the zero spread and every particle becomes 4.
float void_map(int ix, int iy) {
  // c(ix, iy) before the move: the values the cells to the right will hold.
  struct V {
    int ix, iy;
    float c;
  };
  static const V special[] = {
      {4, 3, 2}, {4, 4, 4}, {4, 5, 2}, {5, 3, 4}, {5, 4, 4}, {5, 5, 4},
      {6, 3, 5}, {6, 4, 4}, {6, 5, 6}, {7, 3, 2}, {7, 4, 4}, {7, 5, 2},
      {8, 3, 4}, {8, 4, 4}, {8, 5, 4}, {9, 3, 4}, {9, 4, 4}, {9, 5, 6},
  };
  for (const V& v : special)
    if (v.ix == ix && v.iy == iy) return v.c;
  return 1;
}

class VoidCells : public ::testing::TestWithParam<Twin> {};

TEST_P(VoidCells, MoreThanNzcritRegenerateAtTheEndOfTheUpdate) {
  const Twin& t = GetParam();
  OneCellRig r(void_map);
  Model& m = r.m;
  m.NZCRIT = 4;
  r.generate_initial();
  r.uniform_velocity(64, 0, 1);
  Solute s = solute_of(m, t);
  // Regeneration mode keeps the accumulators; initial mode would clear them.
  s.MPIN = -5;
  r.rep.str("");
  move_of(r.run, t);

  // The void-cell line, the request and the count map of the move.
  const std::string zeros = "       0  0  0  0  0  0  0  0  0  0  0  0";
  const std::string counts = "       0  0  4  4  4  4  4  4  4  4  8  0";
  expect_block(r.report_lines(), {t.zero_cells, "", t.nzcrit, "", t.count_header, "", zeros, counts,
                                  counts, counts, counts, counts, zeros});
  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
  EXPECT_EQ(s.MPIN, -5.0f);
  EXPECT_EQ(s.MNET, 5.0f);

  // A fresh set: 50 cells of four from slot 251, positions and codes of the
  // pattern, every particle marked; slots 1-250 empty and listed.
  ASSERT_EQ(s.NP, RESERVED + 1 + 200);
  for (int ip = 1; ip <= RESERVED; ++ip)
    EXPECT_EQ(s.PART[static_cast<std::size_t>(ip)].x, 0.0f) << ip;
  for (int k = 1; k <= MAXFREE; ++k)
    ASSERT_EQ(s.IFREE[static_cast<std::size_t>(k)], k % 2 == 1 ? (k + 1) / 2 : 0) << k;
  for (int ix = 2; ix <= 11; ++ix)
    for (int iy = 2; iy <= 6; ++iy) {
      SCOPED_TRACE("cell (" + std::to_string(ix) + "," + std::to_string(iy) + ")");
      EXPECT_EQ(s.NPCELL(ix, iy), 0);
      EXPECT_EQ(s.NPOLD(ix, iy), 4);
      const float cc = s.CONC(ix, iy);
      double sum = 0;
      for (int code = 1; code <= 4; ++code) {
        const auto k = static_cast<std::size_t>(OneCellRig::first_slot(ix, iy) + code - 1);
        EXPECT_EQ(s.KPOS[k], code);
        EXPECT_EQ(s.PART[k].x, static_cast<float>(ix) + DX4[code]);
        EXPECT_EQ(s.PART[k].r, -(static_cast<float>(iy) + DR4[code]));
        if (excluded(ix, iy)) {
          EXPECT_EQ(s.PART[k].c, cc) << "code " << code;
        }
        sum += double{s.PART[k].c};
      }
      EXPECT_NEAR(sum / 4, cc, MEAN_TOL * double{cc});
    }
  // The particle means the regeneration started from.
  EXPECT_EQ(s.CONC(3, 4), 1.0f);   // column 2 moved in
  EXPECT_EQ(s.CONC(2, 4), 1.0f);   // void: keeps its value
  EXPECT_EQ(s.CONC(7, 5), 6.0f);   // from (6,5)
  EXPECT_EQ(s.CONC(11, 3), 1.0f);  // (1 + 1) / 2

  // The two hand-computed cells.
  const double q = 4.7373046875;
  const double hand[4] = {3.9921875 * 4 / q, 3.9921875 * 4 / q, 4.98828125 * 4 / q,
                          5.9765625 * 4 / q};
  for (int code = 1; code <= 4; ++code) {
    const auto k = static_cast<std::size_t>(OneCellRig::first_slot(6, 4) + code - 1);
    EXPECT_NEAR(s.PART[k].c, hand[code - 1], MEAN_TOL * hand[code - 1]) << "(6,4) code " << code;
    const auto kb = static_cast<std::size_t>(OneCellRig::first_slot(9, 4) + code - 1);
    EXPECT_EQ(s.PART[kb].c, 4.0f) << "(9,4) code " << code;
  }
  expect_consistent_store(m, s, "after the regeneration");
}

// NZ = NZCRIT is not too many: the line is written, the particles stay where
// the move left them.
TEST_P(VoidCells, AsManyAsNzcritOnlyReport) {
  const Twin& t = GetParam();
  OneCellRig r(void_map);
  Model& m = r.m;
  m.NZCRIT = 5;
  r.generate_initial();
  r.uniform_velocity(64, 0, 1);
  r.rep.str("");
  move_of(r.run, t);
  Solute s = solute_of(m, t);
  const auto lines = r.report_lines();
  expect_block(lines, {t.zero_cells, ""});
  EXPECT_EQ(std::find(lines.begin(), lines.end(), t.nzcrit), lines.end());
  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
  EXPECT_EQ(s.PART[RESERVED + 1].x, 2.75f);  // (2,2) code 1, moved one cell
  EXPECT_EQ(s.PART[RESERVED + 1].r, 1.75f);  // unmarked by the cell change
  EXPECT_EQ(s.NPOLD(3, 2), 4);
  EXPECT_EQ(s.NPOLD(2, 2), 0);
}

INSTANTIATE_TEST_SUITE_P(Regeneration, VoidCells, ::testing::ValuesIn(TWINS), twin_name);

// ---------------------------------------------------------------------------
// The store full. Column 2 is a leakage source (LEAK = 1 >= 0.09, WT above
// HK) whose entering water carries the cell's own concentration, so its
// concentration never changes. Each marked particle leaving it asks for a
// replacement in its former cell. NPMAX = 251 + 200 leaves no slot above the
// generation.
//
// Move 1 takes slots 1-20 from the free list for the 20 replacements. In move
// 2 the first of them, slot 1, leaves column 2 at once; no listed slot lies
// below slot 1 and NPTM = NPMAX, so the store is full at PT. NO. = 1. The
// regeneration rebuilds the set from the concentrations of move 1, and the
// restarted move moves that set one cell and again replaces the 20 particles
// leaving column 2, from slots 1-20.
float full_map(int ix, int iy) {
  // Curved in x, so regeneration interpolates (harmonic kind: the side
  // neighbours' mean lies above the cell) and corrects.
  const float fx = static_cast<float>(ix), fy = static_cast<float>(iy);
  return 1 + 0.125f * fx * fx + 0.25f * fy;
}

struct SourceRig : OneCellRig {
  SourceRig() : OneCellRig(full_map) {
    m.NZCRIT = 1000;
    m.NPMAX = RESERVED + 1 + 200;
    size_particle_stores(m);
    for (int iy = 2; iy <= 6; ++iy) {
      m.LEAK(2, iy) = 1;
      m.WT(2, iy) = 1;
      m.CSRC(2, iy) = m.CONC(2, iy);
      m.OSRC(2, iy) = m.CONCO(2, iy);
    }
    generate_initial();
    uniform_velocity(64, 0, 1);
  }
};

class StoreFull : public ::testing::TestWithParam<Twin> {};

TEST_P(StoreFull, RegeneratesAndRestartsTheMove) {
  const Twin& t = GetParam();
  SourceRig r;
  Model& m = r.m;
  Solute s = solute_of(m, t);
  move_of(r.run, t);
  ASSERT_EQ(s.NP, m.NPMAX);
  for (int ip = 1; ip <= 20; ++ip) ASSERT_NE(s.PART[static_cast<std::size_t>(ip)].x, 0.0f) << ip;
  // The unreacted values the regeneration reads; no pass has reacted them.
  const Grid<float> before = s.CUNR;
  s.MPIN = -5;
  r.rep.str("");
  m.IMOV = 2;
  move_of(r.run, t);

  const std::string note =
      "0      ***   NOTE   ***          NPTM.EQ.NPMAX --- IMOV=   2     PT. NO.=   1     " +
      std::string(t.call);
  const auto lines = r.report_lines();
  expect_block(lines, {note, ""});
  EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1);
  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
  EXPECT_EQ(s.MPIN, -5.0f);
  EXPECT_EQ(s.NP, m.NPMAX);

  // The regenerated set, slot by slot, moved one cell; column 11 is mirrored
  // in the face at 11.5 and, having stayed in its cell, is still marked.
  int interpolated = 0;  // particles of interior cells that differ from their cell
  for (int ix = 2; ix <= 11; ++ix)
    for (int iy = 2; iy <= 6; ++iy) {
      SCOPED_TRACE("cell (" + std::to_string(ix) + "," + std::to_string(iy) + ")");
      double sum = 0;
      for (int code = 1; code <= 4; ++code) {
        const auto k = static_cast<std::size_t>(OneCellRig::first_slot(ix, iy) + code - 1);
        const float row = static_cast<float>(iy) + DR4[code];
        EXPECT_EQ(s.KPOS[k], code);
        if (ix < 11) {
          EXPECT_EQ(s.PART[k].x, static_cast<float>(ix) + DX4[code] + 1);
          EXPECT_EQ(s.PART[k].r, row);
        } else {
          EXPECT_EQ(s.PART[k].x, 11 - DX4[code]);
          EXPECT_EQ(s.PART[k].r, -row);
        }
        // Nothing changes a particle after its generation: no decay, and no
        // change in any cell it reaches (no sources there, no dispersion).
        if (excluded(ix, iy)) {
          EXPECT_EQ(s.PART[k].c, before(ix, iy)) << "code " << code;
        } else if (s.PART[k].c != before(ix, iy)) {
          ++interpolated;
        }
        sum += double{s.PART[k].c};
      }
      EXPECT_NEAR(sum / 4, before(ix, iy), MEAN_TOL * double{before(ix, iy)});
    }
  // The map is curved in x, so the particles of the 24 interior cells
  // (columns 3-10, rows 3-5) are interpolated toward neighbours that differ,
  // all but those of (3,5), whose correction breaks a bound (hand computation,
  // harmonic kind: CC = c(2,5) = 2.75 with diagonal neighbours 2.5, 3, 3.125,
  // 3.625 gives 2.6190, 2.8696, 2.9255, 3.1275, P = 2.8854 > CC, lowered by
  // (1 - CC/P) times the lower slacks to Q = 2.8761; scaled by CC/Q code 1
  // becomes 2.4988, below CC - spread = 2.75 - 0.25): all four carry CC.
  EXPECT_EQ(interpolated, 23 * 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(s.PART[static_cast<std::size_t>(OneCellRig::first_slot(3, 5) + k)].c, before(3, 5));
  // The replacements of the restarted move: slot k copies the pattern place
  // of slot 250 + k, marked, with the concentration of column 2.
  for (int k = 1; k <= 20; ++k) {
    const auto g = static_cast<std::size_t>(RESERVED + k);
    const ParticleSlot& p = s.PART[static_cast<std::size_t>(k)];
    const int code = (k - 1) % 4 + 1, iy = 2 + (k - 1) / 4;
    EXPECT_EQ(s.KPOS[static_cast<std::size_t>(k)], code) << k;
    EXPECT_EQ(p.x, 2 + DX4[code]) << k;
    EXPECT_EQ(p.r, -(static_cast<float>(iy) + DR4[code])) << k;
    EXPECT_EQ(p.c, before(2, iy)) << k;
    EXPECT_EQ(s.KPOS[g], code) << g;
  }
  // Only the new particles were counted: each column holds the four of the
  // column to its left (column 11 also its own), and column 2 none, its
  // replacements not being counted in the move that places them.
  for (int iy = 2; iy <= 6; ++iy) {
    SCOPED_TRACE("row " + std::to_string(iy));
    EXPECT_EQ(s.NPOLD(2, iy), 0);
    for (int ix = 3; ix <= 10; ++ix) {
      EXPECT_EQ(s.NPOLD(ix, iy), 4) << ix;
      EXPECT_NEAR(s.CONC(ix, iy), before(ix - 1, iy), MEAN_TOL * double{before(ix - 1, iy)}) << ix;
    }
    EXPECT_EQ(s.NPOLD(11, iy), 8);
    const double c11 = (double{before(10, iy)} + double{before(11, iy)}) / 2;
    EXPECT_NEAR(s.CONC(11, iy), c11, MEAN_TOL * c11);
  }
  expect_consistent_store(m, s, "after the restarted move");
}

// Sixteen particles per node in 16 source cells: one move needs 256
// replacements, 250 come from the free list and the 251st finds the store
// full; the regenerated set needs the same 256, so the store fills again
// within the move and the run stops.
TEST_P(StoreFull, AgainWithinTheSameMoveStopsTheRun) {
  const Twin& t = GetParam();
  TransportRig r(6, 18, 16, 64, 64, 10);  // interior columns 2-5, rows 2-17
  Model& m = r.m;
  m.NZCRIT = 1000;
  m.NPMAX = RESERVED + 1 + 64 * 16;
  size_particle_stores(m);
  for (int iy = 2; iy <= 17; ++iy) {
    m.LEAK(2, iy) = 1;
    m.WT(2, iy) = 1;
  }
  r.generate_initial();
  r.uniform_velocity(64, 0, 1);
  r.rep.str("");
  try {
    move_of(r.run, t);
    FAIL() << "the move completed";
  } catch (const TransportStop& e) {
    EXPECT_EQ(e.status, EXIT_SOLVER);
    EXPECT_EQ(e.status, 3);
    const std::string what = e.what();
    EXPECT_NE(what.find(t.contaminant ? "contaminant" : "oxygen"), std::string::npos) << what;
    EXPECT_NE(what.find("NPMAX = 1275"), std::string::npos) << what;
  }
  // The first full store was answered by a regeneration: one note, for the
  // 251st replacement, of slot 251 + 250 (the 251st leaving particle).
  const std::string note =
      "0      ***   NOTE   ***          NPTM.EQ.NPMAX --- IMOV=   1     PT. NO.= 501     " +
      std::string(t.call);
  const auto lines = r.report_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), note), 1);
  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
}

INSTANTIATE_TEST_SUITE_P(Regeneration, StoreFull, ::testing::ValuesIn(TWINS), twin_name);

}  // namespace
}  // namespace tmx::test
