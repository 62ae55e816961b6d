#pragma once
// The threads of one run: a fixed set started once and given contiguous,
// statically sized pieces of a loop, or tasks claimed from a shared counter.
// Every piece or task whose results are order-dependent is combined
// afterwards in a fixed order, so no result depends on which thread computed
// what. Each run owns its own set: several runs can share a process.
//
// Plain std::thread with a mutex, a condition variable and atomics rather than
// OpenMP: the thread sanitizer sees every hand-over here, whereas libgomp's
// own barriers are invisible to it and every parallel loop reports false races.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/cores.hpp"

namespace tmx {

// A contiguous piece [begin, end) of a loop over n items cut into `pieces`
// pieces as equal as whole items allow; piece k always covers the same items
// for the same n and pieces.
struct Piece {
  int64_t begin, end;
};
inline Piece piece_of(int64_t n, int pieces, int k) {
  return {n * k / pieces, n * (k + 1) / pieces};
}

class Workers {
 public:
  explicit Workers(int threads = 1) { resize(threads); }
  ~Workers() { stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Threads of the run, the caller's own included (at least 1).
  int size() const { return size_; }
  // `asked`: the count was asked for, and every loop is shared among the
  // threads as far as its pieces allow; otherwise (a count chosen for the
  // grid) a loop is cut only into pieces worth handing to another thread.
  void resize(int threads, bool asked = true);

  // How many pieces a loop of n items is cut into: one per thread, but none
  // smaller than `least` items, nor, unless the count was asked for, than
  // `ample` items (the work that repays the hand-over to another thread).
  int pieces_for(int64_t n, int64_t least = 1, int64_t ample = 1) const {
    if (!asked_ && least < ample) least = ample;
    if (least < 1) least = 1;
    const int64_t most = n / least;
    if (most <= 1) return 1;
    return most < size_ ? static_cast<int>(most) : size_;
  }

  // Calls fn(k) for k = 0..pieces-1, piece 0 on the calling thread and piece k
  // on worker k, and returns when all are done. An exception thrown by a piece
  // is rethrown here, the one of the lowest piece when several threw.
  template <class F>
  void run(int pieces, F&& fn) {
    if (pieces <= 1 || size_ <= 1) {
      if (pieces >= 1) fn(0);
      return;
    }
    using Fn = std::remove_reference_t<F>;
    dispatch(
        pieces, [](void* f, int k) { (*static_cast<Fn*>(f))(k); }, &fn);
  }

  // Calls fn(task) for task = 0..tasks-1 on up to `threads` threads, each thread
  // claiming the next task from a shared counter whenever it is free: a thread
  // that starts late or is slowed down takes fewer. Tasks are claimed in
  // ascending order, but which thread runs which depends on timing, so a task
  // may write only what is its own, to be combined in task order afterwards.
  // A task may wait for an earlier one to finish (every earlier task has a
  // thread by then, though it may fail), never for a later one.
  template <class F>
  void run_claimed(int threads, int tasks, F&& fn) {
    if (tasks <= 0) return;
    if (threads > tasks) threads = tasks;
    std::atomic<int> next{0};
    run(threads, [&](int) {
      for (int t = next.fetch_add(1, std::memory_order_relaxed); t < tasks;
           t = next.fetch_add(1, std::memory_order_relaxed))
        fn(t);
    });
  }

  // Calls fn(k, begin, end) for the pieces of a loop over n items.
  template <class F>
  void for_pieces(int64_t n, int64_t least, int64_t ample, F&& fn) {
    const int p = pieces_for(n, least, ample);
    run(p, [&](int k) {
      const Piece c = piece_of(n, p, k);
      fn(k, c.begin, c.end);
    });
  }

 private:
  using Call = void (*)(void*, int);
  void dispatch(int pieces, Call call, void* fn);
  void work(int index, uint64_t seen);
  void stop();

  int size_ = 1;
  bool asked_ = true;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable wake_, done_;
  std::atomic<uint64_t> generation_{0};  // one step per dispatched loop
  std::atomic<int> pending_{0};          // pieces of the current loop still running
  bool quit_ = false;                    // guarded by mu_
  int pieces_ = 0;
  Call call_ = nullptr;
  void* fn_ = nullptr;
  std::vector<std::exception_ptr> errors_;
};

// The thread count asked for: "N" a positive whole number, or "" for none
// asked. Returns 0 for none; throws InputError naming `source` otherwise.
int parse_thread_count(const std::string& text, const std::string& source);

}  // namespace tmx
