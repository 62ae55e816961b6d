// The ordered pass under stress: a sweep whose steps and settling depend on
// the slots before them, on 2 to 16 threads, with the threads delayed at
// random where they race, repeated. Every repetition must give the sums and
// the settling order one thread gives; a lost piece shows as a hang, which
// the test's time limit turns into a failure.
#include "transport/ordered_pass.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/grid.hpp"
#include "run/workers.hpp"

namespace tmx {
namespace {

constexpr int NX = 13, NY = 11;

struct Event {
  int32_t slot;
  int ixs, iys;
  int32_t band, at;
};

// Slot i counts into a cell of its own choosing; every seventh slot leaves an
// event whose reserved term gets a value that depends on how many events
// were settled before it, so any slip of the order changes the sums.
struct Toy {
  std::vector<int32_t> settled;  // slots in the order the pass settled them
  int32_t refuse_at = 0;         // the event of this slot is refused (0: none)
  bool jittery = false;

  static int ixs_of(int32_t i) { return 1 + (i * 7) % NX; }
  static int iys_of(int32_t i) { return 1 + (i * 3 + i / NX) % NY; }
  static float value_of(int32_t i) { return 0.1f * static_cast<float>(i % 97) + 1e-3f; }

  template <class Tally>
  bool step(int32_t i, Tally& t) {
    t.count(ixs_of(i), iys_of(i), value_of(i));
    if (jittery && i % 61 == 0) pause(i);
    if (i % 7 != 0) return true;
    Event e{i, ixs_of(i + 1), iys_of(i + 1), -1, -1};
    t.reserve(e.iys, e.band, e.at);
    return t.event(e);
  }
  template <class Sums>
  bool settle(const Event& e, Sums& sums) {
    if (e.slot == refuse_at) return false;
    settled.push_back(e.slot);
    sums.add(e.band, e.at, e.ixs, e.iys, 0.5f * static_cast<float>(settled.size() % 13),
             settled.size() % 5 == 0 ? -1 : 1);
    return true;
  }
  void jitter() {
    if (jittery) pause(0);
  }
  // Up to some tens of microseconds, or a yield.
  static void pause(int32_t salt) {
    thread_local std::mt19937 rng(std::hash<std::thread::id>{}(std::this_thread::get_id()) +
                                  static_cast<unsigned>(salt));
    const unsigned r = rng() % 8;
    if (r < 3) return;
    if (r < 5) {
      std::this_thread::yield();
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40));
  }
};

// What one thread gives: every slot's step, its event settled at once.
struct Alone {
  Toy& toy;
  Grid<float>& sums;
  Grid<int32_t>& counts;
  void count_in(int ixs, int iys, float c, int32_t dn) {
    sums(ixs, iys) = sums(ixs, iys) + c;
    counts(ixs, iys) = counts(ixs, iys) + dn;
  }
  void count(int ixs, int iys, float c) { count_in(ixs, iys, c, 1); }
  void reserve(int, int32_t&, int32_t&) {}
  void add(int32_t, int32_t, int ixs, int iys, float c, int32_t dn) { count_in(ixs, iys, c, dn); }
  void skip(int32_t, int32_t) {}
  bool event(const Event& e) { return toy.settle(e, *this); }
  bool halt(const Event&) { return false; }
};

struct Outcome {
  Grid<float> sum{NX, NY};
  Grid<int32_t> count{NX, NY};
  std::vector<int32_t> settled;
  bool completed = true;
};

Outcome alone(int32_t slots, int32_t refuse_at) {
  Outcome o;
  Toy toy;
  toy.refuse_at = refuse_at;
  Alone a{toy, o.sum, o.count};
  for (int32_t i = 1; i <= slots && o.completed; ++i) o.completed = toy.step(i, a);
  o.settled = toy.settled;
  return o;
}

Outcome shared(Workers& team, int threads, int32_t slots, int32_t refuse_at) {
  Outcome o;
  Toy toy;
  toy.refuse_at = refuse_at;
  toy.jittery = true;
  SweepWork<Event> work;
  OrderedPass<Toy, Event> pass(toy, work, threads, slots, NY, o.sum, o.count);
  o.completed = pass.run(team, threads);
  o.settled = toy.settled;
  return o;
}

bool same_bits(const Outcome& a, const Outcome& b) {
  for (int iy = 0; iy <= NY + 1; ++iy)
    for (int ix = 0; ix <= NX + 1; ++ix)
      if (std::memcmp(&a.sum(ix, iy), &b.sum(ix, iy), sizeof(float)) != 0 ||
          a.count(ix, iy) != b.count(ix, iy))
        return false;
  return true;
}

TEST(OrderedPass, JitteredSweepsGiveTheOneThreadResult) {
  const int32_t slots = 20000;  // 156 pieces of 128 slots at most
  const Outcome reference = alone(slots, 0);
  ASSERT_TRUE(reference.completed);
  for (int threads = 2; threads <= 16; ++threads) {
    Workers team(threads);
    for (int rep = 0; rep < 12; ++rep) {
      const Outcome o = shared(team, threads, slots, 0);
      SCOPED_TRACE("threads " + std::to_string(threads) + ", repetition " + std::to_string(rep));
      ASSERT_TRUE(o.completed);
      ASSERT_EQ(o.settled, reference.settled);
      ASSERT_TRUE(same_bits(o, reference));
    }
  }
}

// A refused event ends the sweep on every thread count: the pass settles
// nothing after it and the sweep reports it.
TEST(OrderedPass, RefusedEventEndsTheSweep) {
  const int32_t slots = 6000, refuse_at = 7 * 400;
  const Outcome reference = alone(slots, refuse_at);
  ASSERT_FALSE(reference.completed);
  for (int threads : {2, 5, 16}) {
    Workers team(threads);
    for (int rep = 0; rep < 8; ++rep) {
      const Outcome o = shared(team, threads, slots, refuse_at);
      SCOPED_TRACE("threads " + std::to_string(threads) + ", repetition " + std::to_string(rep));
      EXPECT_FALSE(o.completed);
      EXPECT_EQ(o.settled, reference.settled);
    }
  }
}

}  // namespace
}  // namespace tmx
