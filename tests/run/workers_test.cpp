// The run's threads: every piece of a loop runs once, the pieces cover the
// loop exactly, a failure comes back from the lowest piece that failed, and
// a set of threads can be used at once after it starts and resized at will.
#include "run/workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/errors.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace {

using tmx::Piece;
using tmx::piece_of;
using tmx::Workers;

TEST(Workers, PiecesCoverTheLoopOnceInOrder) {
  for (const int64_t n : {0, 1, 7, 64, 1000, 1001}) {
    for (const int pieces : {1, 2, 3, 8, 15}) {
      int64_t next = 0;
      for (int k = 0; k < pieces; ++k) {
        const Piece c = piece_of(n, pieces, k);
        EXPECT_EQ(c.begin, next) << n << " in " << pieces;
        EXPECT_LE(c.end - c.begin, n / pieces + 1);
        EXPECT_GE(c.end - c.begin, n / pieces);
        next = c.end;
      }
      EXPECT_EQ(next, n);
    }
  }
}

TEST(Workers, NoPieceSmallerThanAsked) {
  const Workers w(8);
  EXPECT_EQ(w.pieces_for(10000, 100), 8);
  EXPECT_EQ(w.pieces_for(350, 100), 3);
  EXPECT_EQ(w.pieces_for(99, 100), 1);
  EXPECT_EQ(w.pieces_for(0, 1), 1);
  EXPECT_EQ(Workers(1).pieces_for(10000, 1), 1);
  // A count chosen for the grid cuts a loop only into ample pieces.
  Workers chosen(8);
  chosen.resize(8, false);
  EXPECT_EQ(chosen.pieces_for(10000, 100, 4000), 2);
  EXPECT_EQ(chosen.pieces_for(100000, 100, 4000), 8);
  chosen.resize(8, true);
  EXPECT_EQ(chosen.pieces_for(10000, 100, 4000), 8);
}

TEST(Workers, EveryPieceRunsOnceAndPieceZeroOnTheCaller) {
  Workers w(5);
  for (int round = 0; round < 200; ++round) {
    const int pieces = 1 + round % 5;
    std::vector<int> runs(static_cast<std::size_t>(pieces), 0);
    std::vector<std::thread::id> who(static_cast<std::size_t>(pieces));
    w.run(pieces, [&](int k) {
      ++runs[static_cast<std::size_t>(k)];
      who[static_cast<std::size_t>(k)] = std::this_thread::get_id();
    });
    for (int k = 0; k < pieces; ++k) ASSERT_EQ(runs[static_cast<std::size_t>(k)], 1) << round;
    EXPECT_EQ(who[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(who.begin(), who.end()).size(),
              static_cast<std::size_t>(pieces));
  }
}

// A loop handed out the moment the threads start, and threads that sleep
// between loops, must still take every piece.
TEST(Workers, LoopsRightAfterTheStartAndAfterSleepingAllRun) {
  for (int round = 0; round < 50; ++round) {
    Workers w(4);
    std::atomic<int> sum{0};
    w.for_pieces(400, 1, 1, [&](int, int64_t b, int64_t e) { sum += static_cast<int>(e - b); });
    EXPECT_EQ(sum.load(), 400);
  }
  Workers w(3);
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the spinning, asleep
    std::atomic<int> n{0};
    w.run(3, [&](int) { ++n; });
    EXPECT_EQ(n.load(), 3);
  }
}

TEST(Workers, TheLowestFailingPieceIsReportedAndTheThreadsGoOn) {
  Workers w(4);
  try {
    w.run(4, [](int k) {
      if (k >= 2) throw std::runtime_error("piece " + std::to_string(k));
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "piece 2");
  }
  std::atomic<int> n{0};
  w.run(4, [&](int) { ++n; });
  EXPECT_EQ(n.load(), 4);
}

// Claimed tasks: each runs once, on no more threads than asked, and a task
// can wait for an earlier one whatever the thread count.
TEST(Workers, ClaimedTasksRunOnceAndMayWaitForEarlierOnes) {
  Workers w(5);
  for (int round = 0; round < 100; ++round) {
    const int tasks = 1 + round % 37, threads = 1 + round % 6;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(tasks));
    std::vector<std::thread::id> who(static_cast<std::size_t>(tasks));
    w.run_claimed(threads, tasks, [&](int k) {
      // Every third task waits for the one before it.
      if (k % 3 == 2)
        while (runs[static_cast<std::size_t>(k - 1)].load(std::memory_order_acquire) == 0)
          std::this_thread::yield();
      who[static_cast<std::size_t>(k)] = std::this_thread::get_id();
      runs[static_cast<std::size_t>(k)].fetch_add(1, std::memory_order_release);
    });
    for (int k = 0; k < tasks; ++k) ASSERT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << round;
    EXPECT_LE(std::set<std::thread::id>(who.begin(), who.end()).size(),
              static_cast<std::size_t>(std::min(threads, w.size())));
  }
  // A task that fails does not keep the others from running.
  std::atomic<int> n{0};
  EXPECT_THROW(w.run_claimed(4, 20,
                             [&](int k) {
                               ++n;
                               if (k == 7) throw std::runtime_error("task 7");
                             }),
               std::runtime_error);
  EXPECT_EQ(n.load(), 20);
}

TEST(Workers, ResizeKeepsWorking) {
  Workers w(2);
  for (const int t : {6, 1, 3, 3, 8}) {
    w.resize(t);
    EXPECT_EQ(w.size(), t);
    std::vector<int> hit(static_cast<std::size_t>(t), 0);
    w.run(t, [&](int k) { hit[static_cast<std::size_t>(k)] = 1; });
    for (int k = 0; k < t; ++k) EXPECT_EQ(hit[static_cast<std::size_t>(k)], 1);
  }
}

TEST(Workers, ThreadCountsParse) {
  EXPECT_EQ(tmx::parse_thread_count("", "x"), 0);
  EXPECT_EQ(tmx::parse_thread_count("1", "x"), 1);
  EXPECT_EQ(tmx::parse_thread_count("16", "x"), 16);
  EXPECT_EQ(tmx::parse_thread_count("1024", "x"), 1024);
  for (const char* bad : {"0", "-2", "1025", "4x", " 4", "four", "99999999999999999999"}) {
    try {
      tmx::parse_thread_count(bad, "TERRAMIX_THREADS");
      ADD_FAILURE() << bad;
    } catch (const tmx::InputError& e) {
      EXPECT_NE(std::string(e.what()).find("TERRAMIX_THREADS: expected the number of threads"),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_GE(tmx::available_cores(), 1);
}

}  // namespace

namespace {

// The count a run chooses when none is asked for: one thread per 15 000
// particles of a solute or 50 000 flow cells, at least one, at most all cores.
TEST(StartThreads, ChosenFromTheGridUnlessAsked) {
  struct Case {
    int nx, ny, nptpnd, asked, expected;
  };
  const int cores = tmx::available_cores();
  const auto most = [&](int n) { return n < cores ? n : cores; };
  const Case cases[] = {
      {20, 30, 16, 0, 1},            // 8 064 particles
      {40, 60, 16, 0, most(2)},      // 35 264
      {60, 90, 16, 0, most(5)},      // 81 664
      {200, 300, 16, 0, cores},      // 944 064
      {1000, 1000, 1, 0, most(66)},  // 996 004 particles, a million cells
      {20, 30, 16, 3, 3},            // asked for
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    tmx::Console con(in, out);
    tmx::Run run(in, "t.dat", con);
    run.m.NX = c.nx;
    run.m.NY = c.ny;
    run.m.NPTPND = c.nptpnd;
    run.m.NCELLS = (c.nx - 2) * (c.ny - 2);
    run.threads = c.asked;
    run.start_threads();
    EXPECT_EQ(run.workers.size(), c.expected) << c.nx << " x " << c.ny;
  }
}

}  // namespace
