#pragma once
// The ordered pass of a particle sweep shared among the run's threads: how
// the particles' own steps, taken in pieces on any thread, take effect as one
// thread would have applied them slot by slot. The physics (movpt.cpp) is the
// template argument; the protocol knows nothing of particles but that a step
// counts terms into the cell sums and may leave an event for the pass.
//
// The slots are cut into several pieces per thread, claimed in slot order. A
// piece's steps keep each count as a term of its band of subgrid rows and
// each order-dependent event in slot order. The ordered pass follows the
// pieces as they finish: it is taken up by whichever thread finds the next
// piece done and the pass free, settles every piece done in a row, then lets
// go and looks again, so no piece done is left unsettled. Settling fills the
// terms an event reserved. The cell sums are formed by bands behind the pass,
// each cell's terms in slot order: a thread brings the bands it finds free up
// to date after its piece, and one task per band, claimed once the pieces
// are, adds the rest when every piece is settled.
//
// Invariants, asserted where assertions are on: a claimed task lies within
// the pieces and bands; a piece is done once per sweep; the settled count only
// grows, and never passes the pieces done nor the pieces; a band is summed
// only up to the settled count, by one thread at a time; a sweep that ends
// normally has settled and summed every piece.
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "model/grid.hpp"
#include "run/workers.hpp"
#include "transport/slots.hpp"

namespace tmx {

// A contribution to a cell's concentration sum during a move, kept until the
// sums are formed in slot order. `cell` is the storage index of the cell in
// the subgrid arrays; a term that adds a particle to the cell's count has
// cell >= 0, one that takes a particle from it (an absorption the ordered pass
// decides) has -2 - index, and -1 marks one the ordered pass left out.
struct CellTerm {
  int32_t cell;
  float value;
};

// Each thread writes its own lists: a cache line of its own keeps the threads
// from contending for the lines that hold the lists' ends.
struct alignas(LINE) TermList {
  std::vector<CellTerm> terms;
};
template <class Event>
struct alignas(LINE) EventList {
  std::vector<Event> events;
};

// The sweep's bookkeeping, the run's own between sweeps (run.work), so that a
// sweep allocates nothing once the first has sized it.
template <class Event>
struct SweepWork {
  std::vector<TermList> terms;           // [piece * bands + band]
  std::vector<EventList<Event>> events;  // [piece], in slot order
  std::vector<int32_t> band;             // band of each subgrid row
  std::vector<uint32_t> done;            // [piece]: the sweep that finished it
  std::vector<int32_t> band_busy;        // [band]: 1 while a thread adds its terms
  std::vector<int32_t> band_next;        // [band]: the next piece whose terms it adds
  uint32_t sweeps = 0;                   // shared sweeps so far, 0 skipped
};

// Physics supplies
//   template <class Tally> bool step(int32_t slot, Tally& t);
//     one particle's own step; it calls t.count(ixs, iys, c) for its count,
//     t.reserve(iys, band, at) for a term the pass will fill, and returns
//     t.event(e) for an order-dependent event or t.halt(e) for a stop;
//   template <class Sums> bool settle(const Event& e, Sums& sums);
//     the event's order-dependent effects, filling its reserved terms with
//     sums.add(band, at, ixs, iys, value, count change) or sums.skip(band,
//     at); false ends the sweep (the particle store is full);
//   void jitter();
//     called where the threads race (a piece just done, the pass about to be
//     let go); empty but for the stress test, which delays the threads there.
template <class Physics, class Event>
class OrderedPass {
 public:
  // One piece of consecutive slots on one of the threads.
  struct Deferred {
    OrderedPass& pass;
    int piece;
    TermList* lists;      // this piece's, one per band
    const int32_t* band;  // band of each subgrid row
    std::vector<CellTerm>& list(int iys) { return lists[band[iys]].terms; }
    int32_t index(int ixs, int iys) const {
      return static_cast<int32_t>(static_cast<std::size_t>(iys) * pass.stride +
                                  static_cast<std::size_t>(ixs));
    }
    void count(int ixs, int iys, float c) { list(iys).push_back({index(ixs, iys), c}); }
    // A term whose value the ordered pass fills in, or leaves out.
    void reserve(int iys, int32_t& in_band, int32_t& at) {
      std::vector<CellTerm>& l = list(iys);
      in_band = band[iys];
      at = static_cast<int32_t>(l.size());
      l.push_back({-1, 0.0f});
    }
    bool event(const Event& e) {
      pass.w.events[static_cast<std::size_t>(piece)].events.push_back(e);
      return true;
    }
    // The rest of this piece cannot matter: the ordered pass stops the run
    // here, or a regeneration before it discards every particle.
    bool halt(const Event& e) {
      pass.w.events[static_cast<std::size_t>(piece)].events.push_back(e);
      return false;
    }
  };

  // The ordered pass fills the terms a piece reserved. The count travels with
  // the term: the cell sums are formed while the pass goes on, so it leaves
  // the counts to them.
  struct Sums {
    OrderedPass& pass;
    int piece;
    void add(int32_t band, int32_t at, int ixs, int iys, float c, int32_t dn) {
      const int32_t index = static_cast<int32_t>(static_cast<std::size_t>(iys) * pass.stride +
                                                 static_cast<std::size_t>(ixs));
      std::vector<CellTerm>& l =
          pass.w.terms[static_cast<std::size_t>(piece * pass.bands + band)].terms;
      assert(at >= 0 && static_cast<std::size_t>(at) < l.size() &&
             l[static_cast<std::size_t>(at)].cell == -1);
      l[static_cast<std::size_t>(at)] = {dn > 0 ? index : -2 - index, c};
    }
    void skip(int32_t, int32_t) {}  // reserved terms start out left out
  };

  // The sweep of `slots` slots on `threads` threads, its sums going to `sum`
  // and `count` (subgrid, `rows` rows).
  OrderedPass(Physics& physics, SweepWork<Event>& work, int threads, int32_t slots, int rows,
              Grid<float>& sum, Grid<int32_t>& count);
  // Runs the sweep on the team; false when the physics refused an event.
  bool run(Workers& team, int threads);

 private:
  // Every particle's own step in piece k, then what the thread can settle
  // and add up.
  void piece_task(int k);
  // The rest of band b's cell sums, once every piece is settled.
  void band_task(int b);

  bool done(int k) const {
    return std::atomic_ref<uint32_t>(w.done[static_cast<std::size_t>(k)]).load() == mark;
  }
  void settle_done();
  template <class Ready>
  bool wait_for(Ready ready) const;
  void sum_band(int b, bool all);
  std::atomic_ref<int32_t> band_flag(int b) const {
    return std::atomic_ref<int32_t>(w.band_busy[static_cast<std::size_t>(b)]);
  }
  void help_bands(int first);

  Physics& phys;
  SweepWork<Event>& w;
  const int32_t L;  // the loop bound, NP at the start: the sweep's slots are 1..L
  int pieces = 1, bands = 1;
  uint32_t mark = 0;  // a piece is done when its entry holds it: no entry needs clearing
  std::size_t stride = 0;
  std::size_t cells = 0;          // storage of the sums
  std::atomic<int> settled{0};    // pieces the ordered pass is through with
  std::atomic<bool> quit{false};  // the sweep ends early: a stop, a refused event
  // Held for good once an event is refused, or the pass stopped the run.
  std::atomic<bool> settling{false};
  int next = 0;  // the next piece to settle, guarded by `settling`
  bool refused = false;
  float* csum = nullptr;
  int32_t* npcell = nullptr;
};

template <class Physics, class Event>
OrderedPass<Physics, Event>::OrderedPass(Physics& physics, SweepWork<Event>& work, int threads,
                                         int32_t slots, int rows, Grid<float>& sum,
                                         Grid<int32_t>& count)
    : phys(physics), w(work), L(slots) {
  pieces = slot_pieces(L, threads);
  bands = threads < rows ? threads : (rows > 0 ? rows : 1);
  w.band.assign(static_cast<std::size_t>(rows) + 2, 0);
  for (int b = 0; b < bands; ++b) {
    const Piece c = piece_of(rows, bands, b);
    for (int64_t iys = c.begin + 1; iys <= c.end; ++iys) w.band[static_cast<std::size_t>(iys)] = b;
  }
  if (w.terms.size() < static_cast<std::size_t>(pieces * bands))
    w.terms.resize(static_cast<std::size_t>(pieces * bands));
  if (w.events.size() < static_cast<std::size_t>(pieces))
    w.events.resize(static_cast<std::size_t>(pieces));
  if (w.done.size() < static_cast<std::size_t>(pieces))
    w.done.resize(static_cast<std::size_t>(pieces), 0);
  w.band_busy.assign(static_cast<std::size_t>(bands), 0);
  w.band_next.assign(static_cast<std::size_t>(bands), 0);
  w.sweeps = w.sweeps + 1 == 0 ? 1 : w.sweeps + 1;
  mark = w.sweeps;
  stride = sum.stride();
  cells = stride * (static_cast<std::size_t>(rows) + 2);
  assert(count.stride() == stride);
  csum = sum.row_data(0);
  npcell = count.row_data(0);
}

// The order-dependent effects, slot by slot. A thread that finds the pass
// taken leaves it to its holder, who looks again for a piece done after
// letting go: no piece done is left unsettled.
template <class Physics, class Event>
void OrderedPass<Physics, Event>::settle_done() {
  for (;;) {
    if (settling.exchange(true)) return;
    int k = next;
    assert(k == settled.load(std::memory_order_relaxed) && k <= pieces);
    for (; k < pieces && done(k); ++k) {
      Sums sums{*this, k};
      for (const Event& e : w.events[static_cast<std::size_t>(k)].events) {
        if (!phys.settle(e, sums)) {
          refused = true;
          quit.store(true, std::memory_order_release);
          return;
        }
      }
      assert(settled.load(std::memory_order_relaxed) == k);
      settled.store(k + 1, std::memory_order_release);
    }
    phys.jitter();
    next = k;
    settling.store(false);
    if (k >= pieces || !done(k)) return;
  }
}

// Waits until ready() holds or the sweep ends early; false when it ended.
template <class Physics, class Event>
template <class Ready>
bool OrderedPass<Physics, Event>::wait_for(Ready ready) const {
  for (int spins = 0; !ready(); ++spins) {
    if (quit.load(std::memory_order_acquire)) return false;
    if (spins > 64) std::this_thread::yield();
  }
  return true;
}

// The cell sums of band b, each cell's terms added in slot order, from the
// pieces settled so far (all when `all`); the band's own task finishes them.
// Whoever holds a band's flag adds its terms.
template <class Physics, class Event>
void OrderedPass<Physics, Event>::sum_band(int b, bool all) {
  assert(band_flag(b).load(std::memory_order_relaxed) == 1);
  int32_t& k = w.band_next[static_cast<std::size_t>(b)];
  for (; k < pieces; ++k) {
    if (all ? !wait_for([&] { return settled.load(std::memory_order_acquire) > k; })
            : settled.load(std::memory_order_acquire) <= k)
      return;
    for (const CellTerm& t : w.terms[static_cast<std::size_t>(k * bands + b)].terms) {
      if (t.cell >= 0) {
        assert(static_cast<std::size_t>(t.cell) < cells);
        csum[t.cell] = csum[t.cell] + t.value;
        npcell[t.cell] = npcell[t.cell] + 1;
      } else if (t.cell <= -2) {
        const int32_t i = -2 - t.cell;
        assert(static_cast<std::size_t>(i) < cells);
        csum[i] = csum[i] + t.value;
        npcell[i] = npcell[i] - 1;
      }
    }
  }
}

// After its piece a thread brings the bands it finds free up to date, so
// that little is left to add once the last piece is settled.
template <class Physics, class Event>
void OrderedPass<Physics, Event>::help_bands(int first) {
  for (int i = 0; i < bands; ++i) {
    const int b = (first + i) % bands;
    if (band_flag(b).exchange(1, std::memory_order_acquire) != 0) continue;
    sum_band(b, false);
    band_flag(b).store(0, std::memory_order_release);
  }
}

template <class Physics, class Event>
void OrderedPass<Physics, Event>::piece_task(int k) {
  assert(k >= 0 && k < pieces);
  for (int b = 0; b < bands; ++b) w.terms[static_cast<std::size_t>(k * bands + b)].terms.clear();
  w.events[static_cast<std::size_t>(k)].events.clear();
  if (!quit.load(std::memory_order_relaxed)) {
    Deferred t{*this, k, &w.terms[static_cast<std::size_t>(k * bands)], w.band.data()};
    const Piece c = piece_of(L, pieces, k);
    for (int64_t IP = c.begin + 1; IP <= c.end; ++IP)
      if (!phys.step(static_cast<int32_t>(IP), t)) break;
  }
  assert(!done(k));
  std::atomic_ref<uint32_t>(w.done[static_cast<std::size_t>(k)]).store(mark);
  phys.jitter();
  settle_done();
  help_bands(k % bands);
}

template <class Physics, class Event>
void OrderedPass<Physics, Event>::band_task(int b) {
  assert(b >= 0 && b < bands);
  std::atomic_ref<int32_t> flag = band_flag(b);
  while (flag.exchange(1, std::memory_order_acquire) != 0) std::this_thread::yield();
  sum_band(b, true);
  flag.store(0, std::memory_order_release);
}

template <class Physics, class Event>
bool OrderedPass<Physics, Event>::run(Workers& team, int threads) {
  team.run_claimed(threads, pieces + bands, [&](int task) {
    try {
      if (task < pieces)
        piece_task(task);
      else
        band_task(task - pieces);
    } catch (...) {
      quit.store(true, std::memory_order_release);
      throw;
    }
  });
#ifndef NDEBUG
  if (!refused) {
    assert(settled.load() == pieces);
    for (int b = 0; b < bands; ++b) assert(w.band_next[static_cast<std::size_t>(b)] == pieces);
  }
#endif
  return !refused;
}

}  // namespace tmx
