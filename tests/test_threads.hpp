#pragma once
// The threads the in-process tests give their runs: TERRAMIX_THREADS when it
// is set (CI runs every test once more on several threads, under the thread
// sanitizer), one otherwise. Results must not depend on it.
#include <cstdlib>

#include "run/workers.hpp"

namespace tmx::test {

inline int test_threads() {
  const char* env = std::getenv("TERRAMIX_THREADS");
  const int n = env ? parse_thread_count(env, "TERRAMIX_THREADS") : 0;
  return n > 0 ? n : 1;
}

}  // namespace tmx::test
