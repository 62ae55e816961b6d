// The cores a process may use, from its affinity mask and a cgroup's quota,
// and the ceiling a caller that shares the cores puts on a run's threads.
#include "run/cores.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run/run.hpp"

namespace {

cpu_set_t mask_of(const std::vector<int>& cpus) {
  cpu_set_t m;
  CPU_ZERO(&m);
  for (int c : cpus) CPU_SET(c, &m);
  return m;
}

TEST(Cores, FromTheMaskCutToTheQuota) {
  struct Case {
    std::vector<int> mask;
    const char* cpu_max;
    int expected;
  };
  const Case cases[] = {
      {{0}, "", 1},                          // taskset -c 0
      {{0, 1, 2, 3}, "", 4},                 // no cgroup v2 quota file
      {{0, 1, 2, 3}, "max 100000\n", 4},     // a cgroup without a quota
      {{0, 1, 2, 3}, "200000 100000\n", 2},  // two cores of time (docker --cpus=2)
      {{0, 1, 2, 3}, "150000 100000", 2},    // 1.5 cores keep two busy part of the time
      {{0, 1, 2, 3}, "50000 100000", 1},     // half a core: still one thread
      {{0, 1, 2, 3}, "1000 100000", 1},
      {{0, 1}, "800000 100000", 2},     // the mask is tighter than the quota
      {{3, 7, 11, 15, 19, 23}, "", 6},  // any processors, not the first ones
      {{0, 1, 2, 3}, "garbage", 4},     // what does not read sets no quota
      {{0, 1, 2, 3}, "-1 100000", 4},
      {{0, 1, 2, 3}, "200000 0", 4},
      {{0, 1, 2, 3}, "200000", 4},
      {{0, 1, 2, 3}, "200000x 100000", 4},
      {{0, 1, 2, 3}, "99999999999999999999999 100000", 4},  // out of range: no quota
  };
  for (const Case& c : cases)
    EXPECT_EQ(tmx::count_cores(mask_of(c.mask), c.cpu_max), c.expected) << c.cpu_max;
  // An empty mask (the call failed) falls back to the machine's processors.
  EXPECT_GE(tmx::count_cores(mask_of({}), ""), 1);
  EXPECT_EQ(tmx::count_cores(mask_of({}), "100000 100000"), 1);
}

TEST(Cores, ThisProcessAtLeastOneAndNoMoreThanItsMask) {
  cpu_set_t m;
  CPU_ZERO(&m);
  ASSERT_EQ(sched_getaffinity(0, sizeof m, &m), 0);
  EXPECT_GE(tmx::available_cores(), 1);
  EXPECT_LE(tmx::available_cores(), CPU_COUNT(&m));
}

// A ceiling caps the run's own choice and an asked count alike; without one
// the grid decides up to the cores.
TEST(Cores, ACeilingCapsTheRunsThreads) {
  const int cores = tmx::available_cores();
  struct Case {
    int nx, ny, asked, most, expected;
  };
  const Case cases[] = {
      {20, 30, 0, 4, 1},                     // a small grid keeps one thread under any ceiling
      {200, 300, 0, 2, std::min(2, cores)},  // a large grid takes its share only
      {200, 300, 0, 0, cores},               // no ceiling: every core
      {200, 300, 0, 1000, cores},            // a ceiling above the cores changes nothing
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    tmx::Console con(in, out);
    tmx::Run run(in, "t.dat", con);
    run.m.NX = c.nx;
    run.m.NY = c.ny;
    run.m.NPTPND = 16;
    run.m.NCELLS = (c.nx - 2) * (c.ny - 2);
    run.threads = c.asked;
    run.most_threads = c.most;
    run.start_threads();
    EXPECT_EQ(run.workers.size(), c.expected) << c.nx << " x " << c.ny << " at most " << c.most;
  }
}

}  // namespace
