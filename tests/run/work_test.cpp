// The holder of the algorithms' work: one object per type, kept from its
// first use to the end of the holder, never moved.
#include "run/work.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tmx {
namespace {

int alive = 0;

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int value = 0;
};

struct Sizes {
  std::vector<double> v;
  int n;  // value-initialised: 0
};

struct alignas(64) Line {
  int x;
};

TEST(Work, OneObjectPerTypeUntilTheHolderEnds) {
  {
    Work w;
    EXPECT_EQ(alive, 0) << "nothing is made before it is asked for";
    Counted& c = w.get<Counted>();
    c.value = 7;
    Sizes& s = w.get<Sizes>();
    EXPECT_EQ(s.n, 0);
    s.v.resize(1000);
    const double* data = s.v.data();
    // Further types do not move the objects already made.
    w.get<Line>();
    w.get<int>();
    EXPECT_EQ(&w.get<Counted>(), &c);
    EXPECT_EQ(w.get<Counted>().value, 7);
    EXPECT_EQ(&w.get<Sizes>(), &s);
    EXPECT_EQ(w.get<Sizes>().v.data(), data);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&w.get<Line>()) % 64, 0u);
  }
  EXPECT_EQ(alive, 0) << "the holder frees what it made";
}

TEST(Work, TwoHoldersShareNothing) {
  Work a, b;
  a.get<Sizes>().n = 3;
  EXPECT_NE(&a.get<Sizes>(), &b.get<Sizes>());
  EXPECT_EQ(b.get<Sizes>().n, 0);
}

}  // namespace
}  // namespace tmx
