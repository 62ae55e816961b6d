// The transport on several threads against the same transport on one: a busy
// field (a swirling flow over a subgrid with a supply well, an injection well,
// leaky sink and source columns, an inactive block, decay, retardation and
// dispersion) moved for several moves, with and without a store so small that
// it fills during moves. Every particle slot, code, free-list entry, cell
// array, accumulator and report line must hold the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "flow/adip.hpp"
#include "model/errors.hpp"
#include "transport_rig.hpp"

namespace tmx::test {
namespace {

template <class T>
void put_bytes(std::string& out, const T* p, std::size_t n) {
  out.append(reinterpret_cast<const char*>(p), n * sizeof(T));
}
template <class T>
void put_grid(std::string& out, const Grid<T>& g) {
  for (int k = 1; k <= g.planes(); ++k)
    for (int iy = 0; iy <= g.ny() + 1; ++iy)
      put_bytes(out, g.row_data(iy, k), static_cast<std::size_t>(g.nx()) + 2);
}

// Everything the transport writes, as bytes, named part by part.
std::vector<std::pair<std::string, std::string>> state_of(const Model& m,
                                                          const std::string& report) {
  std::vector<std::pair<std::string, std::string>> parts;
  const auto add = [&](const char* name, auto&& fill) {
    std::string b;
    fill(b);
    parts.emplace_back(name, std::move(b));
  };
  add("PART", [&](std::string& b) { put_bytes(b, m.PART.data(), m.PART.size()); });
  add("PARTO", [&](std::string& b) { put_bytes(b, m.PARTO.data(), m.PARTO.size()); });
  add("KPOS", [&](std::string& b) { put_bytes(b, m.KPOS.data(), m.KPOS.size()); });
  add("KPOSO", [&](std::string& b) { put_bytes(b, m.KPOSO.data(), m.KPOSO.size()); });
  add("IFREE", [&](std::string& b) { put_bytes(b, m.IFREE.data(), m.IFREE.size()); });
  add("IFREEO", [&](std::string& b) { put_bytes(b, m.IFREEO.data(), m.IFREEO.size()); });
  add("NP", [&](std::string& b) { put_bytes(b, &m.NP, 1), put_bytes(b, &m.NP1, 1); });
  add("CONC", [&](std::string& b) { put_grid(b, m.CONC), put_grid(b, m.CONCO); });
  add("CSUM", [&](std::string& b) { put_grid(b, m.CSUM), put_grid(b, m.CSUMO); });
  add("NPCELL", [&](std::string& b) { put_grid(b, m.NPCELL), put_grid(b, m.NPCELO); });
  add("NPOLD", [&](std::string& b) { put_grid(b, m.NPOLD), put_grid(b, m.NPOLDO); });
  add("masses", [&](std::string& b) {
    for (const float* v :
         {&m.CMPRES, &m.CMCHG,  &m.CMSORB, &m.CMSTOR, &m.CMPIN, &m.CMPOUT, &m.CMBIN, &m.CMBOUT,
          &m.CMNET,  &m.CMRAD,  &m.CMANA,  &m.CMREA,  &m.CMDEG, &m.OMPRES, &m.OMCHG, &m.OMSTOR,
          &m.OMPIN,  &m.OMPOUT, &m.OMBIN,  &m.OMBOUT, &m.OMNET, &m.OMDEG,  &m.SUMTCH})
      put_bytes(b, v, 1);
  });
  parts.emplace_back("report", report);
  return parts;
}

// The message of the transport stop that fn() throws, or "" when it throws none.
template <class Fn>
std::string stop_message(Fn&& fn) {
  try {
    fn();
  } catch (const TransportStop& e) {
    return e.what();
  }
  return "";
}

struct Outcome {
  std::vector<std::pair<std::string, std::string>> state;
  std::string stop;  // the message of a run the transport stopped
};

// The field, generated and moved `moves` times on `threads` threads.
Outcome busy_field(int threads, int spare_slots, int moves) {
  TransportRig r(26, 32, 9);
  Model& m = r.m;
  r.run.workers.resize(threads);
  r.subgrid(3, 3, 23, 29);
  for (int iy = 13; iy <= 15; ++iy)
    for (int ix = 12; ix <= 14; ++ix) m.THCK(ix, iy) = 0;  // an inactive block
  r.count_cells();
  m.NCSUB = 0;
  for (int iy = m.IY1; iy <= m.IY2; ++iy)
    for (int ix = m.IX1; ix <= m.IX2; ++ix) m.NCSUB += m.THCK(ix, iy) != 0;
  m.NPMAX = spare_slots < 0 ? 20000 : RESERVED + m.NCSUB * m.NPTPND + spare_slots;
  size_particle_stores(m);
  m.NZCRIT = 4;
  m.OXYGEN = true;
  m.BETA = 10;
  m.THALF = 20000;
  m.DECAY = std::log(2.0f) / m.THALF;
  m.DK = 0.5f;
  m.RHOB = 0.1f;
  m.RF = 1 + m.DK * m.RHOB / m.POROS;
  m.DEC1 = 0.01f;
  m.DEC2 = 0.02f;
  m.DECT = m.DEC1 + m.DEC2;
  r.uniform_velocity(0, 0, 100);
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix) {
      const float fx = static_cast<float>(ix), fy = static_cast<float>(iy);
      m.VX(ix, iy) = 0.35f * std::sin(0.21f * fy) + 0.05f;
      m.VXBD(ix, iy) = 0.33f * std::sin(0.21f * fy + 0.1f) + 0.05f;
      m.VY(ix, iy) = 0.3f * std::cos(0.17f * fx);
      m.VYBD(ix, iy) = 0.31f * std::cos(0.17f * fx + 0.1f);
      m.HK(ix, iy) = m.WT(ix, iy) = 100;
    }
  m.WELL(9, 10) = 0.05;    // supply well: a sink
  m.WELL(17, 22) = -0.04;  // injection well: a source
  for (int iy = 4; iy <= 27; ++iy) {
    m.LEAK(21, iy) = 0.1;  // leaky sink column
    m.WT(21, iy) = 99;
    m.LEAK(5, iy) = 0.09;  // leaky source column, at the threshold
    m.WT(5, iy) = 101;
  }
  for (int iys = 1; iys <= m.NMY; ++iys)
    for (int ixs = 1; ixs <= m.NMX; ++ixs) {
      m.CONC(ixs, iys) = static_cast<float>((ixs * 7 + iys * 3) % 11) * 1.5f;
      m.CONCO(ixs, iys) = static_cast<float>((ixs + iys * 5) % 7) * 0.8f;
      m.CSRC(ixs, iys) = 3;
      m.OSRC(ixs, iys) = 8;
      for (int k = 1; k <= 4; ++k)
        m.DCOEF(ixs, iys, k) = 0.0005f * static_cast<float>(k + (ixs + iys) % 3);
    }
  r.generate_initial();
  Outcome o;
  o.stop = stop_message([&] {
    for (m.IMOV = 1; m.IMOV <= moves; ++m.IMOV) {
      const float clock = m.SUMTCH;
      MOVPT(r.run, clock);
      MOVPT1(r.run, clock);
      REACT(r.run);
    }
  });
  o.state = state_of(m, r.rep.str());
  return o;
}

void expect_same(const Outcome& one, const Outcome& many, int threads) {
  EXPECT_EQ(many.stop, one.stop) << threads << " threads";
  ASSERT_EQ(many.state.size(), one.state.size());
  for (std::size_t k = 0; k < one.state.size(); ++k)
    EXPECT_TRUE(many.state[k].second == one.state[k].second)
        << one.state[k].first << " differs on " << threads << " threads";
}

TEST(ParallelTransport, ManyThreadsGiveTheBitsOfOne) {
  const Outcome one = busy_field(1, -1, 8);
  ASSERT_TRUE(one.stop.empty()) << one.stop;
  // The field exercises what depends on the order of the slots.
  const std::string& report = one.state.back().second;
  EXPECT_NE(report.find("NZCRIT EXCEEDED"), std::string::npos);
  for (const int t : {2, 3, 4, 7, 16}) expect_same(one, busy_field(t, -1, 8), t);
}

TEST(ParallelTransport, AFullStoreRegeneratesAtTheSameSlotOnEveryThreadCount) {
  const Outcome one = busy_field(1, 40, 8);
  const std::string& report = one.state.back().second;
  ASSERT_NE(report.find("NPTM.EQ.NPMAX"), std::string::npos);
  for (const int t : {2, 5, 8}) expect_same(one, busy_field(t, 40, 8), t);
}

// A particle thrown outside the grid's storage stops the run naming the
// first such slot, whichever thread met it.
TEST(ParallelTransport, TheFirstParticleOutsideTheGridIsTheOneNamed) {
  const auto run = [](int threads) {
    TransportRig r(12, 12, 9);
    r.run.workers.resize(threads);
    r.m.NZCRIT = 1000;
    r.uniform_velocity(0.1f, 0.1f, 100);
    r.generate_initial();
    Solute c = contaminant(r.m);
    // Two particles far apart in the store, both moved off the grid.
    c.PART[300].x = 40;
    c.PART[900].x = 55;
    return stop_message([&] { MOVPT(r.run, r.m.SUMTCH); });
  };
  const std::string one = run(1);
  EXPECT_NE(one.find("contaminant particle 300 moved to cell (40,"), std::string::npos) << one;
  for (const int t : {2, 4, 8}) EXPECT_EQ(run(t), one) << t << " threads";
}

// A particle the update finds outside the transport subgrid stops the run
// naming the first such slot, whichever piece of the slots met it.
TEST(ParallelTransport, TheFirstParticleTheUpdateFindsOutsideTheSubgridIsTheOneNamed) {
  const auto run = [](int threads) {
    TransportRig r(26, 32, 9);
    r.run.workers.resize(threads);
    r.subgrid(3, 3, 23, 29);
    r.m.NZCRIT = 100000;
    r.uniform_velocity(0.1f, 0.1f, 100);
    r.generate_initial();
    Solute c = contaminant(r.m);
    // Two particles far apart in the store, both in columns left of the subgrid.
    c.PART[1200].x = 2;
    c.PART[4100].x = 1;
    return stop_message([&] { CNCUPD(r.run); });
  };
  const std::string one = run(1);
  EXPECT_NE(one.find("contaminant particle 1200 lies in cell (2,"), std::string::npos) << one;
  for (const int t : {2, 3, 8, 16}) EXPECT_EQ(run(t), one) << t << " threads";
}

// The flow solver's sweeps on several threads: the heads of a heterogeneous
// aquifer, and the first failure a single thread meets.
TEST(ParallelFlow, HeadsAndFailuresAsOnOneThread) {
  const auto heads = [](int threads) {
    Rig r(70, 53);
    r.run.workers.resize(threads);
    Model& m = r.m;
    for (int iy = 2; iy <= m.NY - 1; ++iy)
      for (int ix = 2; ix <= m.NX - 1; ++ix) {
        m.TNODE(ix, iy) = 1e-3 * (1.0 + 9.0 * std::fabs(std::sin(0.7 * ix + 1.3 * iy)));
        m.THCK(ix, iy) = 20;
        m.WT(ix, iy) = 100.0 - 0.03 * ix;
      }
    m.WELL(30, 20) = 0.02;
    for (int iy = 2; iy <= m.NY - 1; ++iy) m.LEAK(m.NX - 1, iy) = 5e-7;
    m.S = 1e-4;
    r.finish_input(100.0);
    m.TOL = 1e-7;
    r.step(3600);
    std::string b;
    put_grid(b, m.H);
    put_grid(b, m.HS);
    put_grid(b, m.HK);
    put_bytes(b, &m.CUMPMP, 1);
    put_bytes(b, &m.CUMLKO, 1);
    return b + r.rep.str();
  };
  const std::string one = heads(1);
  for (const int t : {2, 3, 8, 15}) EXPECT_TRUE(heads(t) == one) << t << " threads";

  // Two cells without a link, storage or leakance, in rows far apart: the
  // upper one is named.
  const auto failure = [](int threads) {
    Rig r(20, 40);
    r.run.workers.resize(threads);
    r.uniform(0.01, 10);
    for (const int row : {30, 9})
      for (auto [ix, iy] : {std::pair{14, row}, {16, row}, {15, row - 1}, {15, row + 1}}) {
        r.m.TNODE(ix, iy) = 0;
        r.m.THCK(ix, iy) = 0;
      }
    r.m.LEAK(2, 2) = 1e-6;
    r.finish_input(10);
    try {
      r.step(100);
    } catch (const SolverStop& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string first = failure(1);
  EXPECT_NE(first.find("zero pivot at cell IX = 15, IY = 9 in the row sweep"), std::string::npos)
      << first;
  for (const int t : {2, 4, 10}) EXPECT_EQ(failure(t), first) << t << " threads";
}

}  // namespace
}  // namespace tmx::test
