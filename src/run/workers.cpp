#include "run/workers.hpp"

#include <sched.h>

#include <chrono>

#include "model/errors.hpp"

namespace tmx {

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The loops of one move follow one another within microseconds, but the
// ordered passes between them, a report line or the next solute's set-up can
// take a millisecond: a thread that went to sleep meanwhile costs some 100
// microseconds to wake, more than many of the loops themselves. A waiting
// thread therefore spins for SPIN, then keeps watching for up to PATIENCE
// while yielding its core at every look, so that on a machine with more
// threads than free cores a thread with work gets the core at once; only
// then does it sleep.
constexpr auto SPIN = std::chrono::microseconds(30);
constexpr auto PATIENCE = std::chrono::microseconds(1000);

// Waits until pred() holds or PATIENCE has passed; true when it holds.
template <class P>
bool spin_until(P pred) {
  const auto start = std::chrono::steady_clock::now();
  const auto spin_end = start + SPIN, end = start + PATIENCE;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (pred()) return true;
      cpu_relax();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return pred();
    if (now >= spin_end) sched_yield();
  }
}

// The dispatched loop and its piece count travel in one word, so a thread
// that reads it never pairs one loop's number with another loop's count.
constexpr uint64_t PIECE_BITS = 16;
inline int pieces_in(uint64_t state) { return static_cast<int>(state & ((1u << PIECE_BITS) - 1)); }

}  // namespace

void Workers::resize(int threads, bool asked) {
  if (threads < 1) threads = 1;
  asked_ = asked;
  if (threads == size_) return;
  stop();
  quit_ = false;
  size_ = threads;
  errors_.assign(static_cast<std::size_t>(size_), nullptr);
  threads_.reserve(static_cast<std::size_t>(size_ - 1));
  // A thread starts from the loop count of now, not of when it first runs:
  // a loop dispatched before then is still its to take.
  const uint64_t now = generation_.load(std::memory_order_relaxed);
  for (int k = 1; k < size_; ++k) threads_.emplace_back([this, k, now] { work(k, now); });
}

void Workers::stop() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  size_ = 1;
}

void Workers::dispatch(int pieces, Call call, void* fn) {
  if (pieces > size_) pieces = size_;
  call_ = call;
  fn_ = fn;
  for (int k = 0; k < pieces; ++k) errors_[static_cast<std::size_t>(k)] = nullptr;
  pending_.store(pieces - 1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lk(mu_);
    const uint64_t next = ((generation_.load(std::memory_order_relaxed) >> PIECE_BITS) + 1)
                          << PIECE_BITS;
    generation_.store(next | static_cast<uint64_t>(pieces), std::memory_order_release);
  }
  wake_.notify_all();
  try {
    call(fn, 0);
  } catch (...) {
    errors_[0] = std::current_exception();
  }
  const auto finished = [this] { return pending_.load(std::memory_order_acquire) == 0; };
  if (!spin_until(finished)) {
    std::unique_lock<std::mutex> lk(mu_);
    done_.wait(lk, finished);
  }
  for (int k = 0; k < pieces; ++k)
    if (errors_[static_cast<std::size_t>(k)])
      std::rethrow_exception(errors_[static_cast<std::size_t>(k)]);
}

void Workers::work(int index, uint64_t seen) {
  for (;;) {
    uint64_t now = seen;
    const auto moved = [&] {
      now = generation_.load(std::memory_order_acquire);
      return now != seen;
    };
    if (!spin_until(moved)) {
      std::unique_lock<std::mutex> lk(mu_);
      wake_.wait(lk, [&] { return quit_ || moved(); });
      if (quit_) return;
    }
    seen = now;
    // A thread left out of this loop reads nothing else of it: the caller may
    // already be setting up the next one.
    if (index >= pieces_in(now)) continue;
    try {
      call_(fn_, index);
    } catch (...) {
      errors_[static_cast<std::size_t>(index)] = std::current_exception();
    }
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lk(mu_);
      done_.notify_one();
    }
  }
}

int parse_thread_count(const std::string& text, const std::string& source) {
  constexpr int MOST = 1024;
  if (text.empty()) return 0;
  long v = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9' || v > MOST) {
      v = -1;
      break;
    }
    v = v * 10 + (ch - '0');
  }
  if (v < 1 || v > MOST)
    throw InputError(source + ": expected the number of threads, a whole number from 1 to " +
                     std::to_string(MOST) + ", not '" + text + "'");
  return static_cast<int>(v);
}

}  // namespace tmx
