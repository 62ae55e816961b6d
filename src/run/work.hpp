#pragma once
// The work of the run's algorithms. What an algorithm keeps between its own
// steps (the flow solver's sweep vectors, the move's bookkeeping, the update's
// work grids) is a type declared beside that algorithm and private to it; the
// run holds one object of each such type, made at the first call that asks
// for it and freed with the run. The algorithm sizes it from the data set at
// its first call, so no later step allocates, and nothing outside the run
// keeps state.
#include <memory>
#include <vector>

namespace tmx {

class Work {
 public:
  Work() = default;
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  // The run's object of type T, value-initialised at the first call.
  template <class T>
  T& get() {
    for (const Held& h : held_)
      if (h.type == &tag<T>) return *static_cast<T*>(h.object.get());
    held_.push_back({&tag<T>, Owned(new T{}, [](void* p) { delete static_cast<T*>(p); })});
    return *static_cast<T*>(held_.back().object.get());
  }

 private:
  // One object per type, and so one address per type: the key of its entry.
  template <class T>
  static inline char tag = 0;
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  struct Held {
    const void* type;
    Owned object;
  };
  std::vector<Held> held_;
};

}  // namespace tmx
