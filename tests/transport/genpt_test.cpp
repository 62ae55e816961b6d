// Particle generation: the pattern of every NPTPND, slots and free list, and
// the regeneration's interpolation and correction.
#include <gtest/gtest.h>

#include "transport_rig.hpp"

namespace tmx::test {
namespace {

TEST(Genpt, TwoActiveCellsFillSlotsFrom251) {
  TransportRig r(4, 3, 4);  // interior cells (2,2) and (3,2)
  r.generate_initial();
  Solute s = contaminant(r.m);
  EXPECT_EQ(r.m.NP, 259);
  for (int ip = 1; ip <= 250; ++ip) EXPECT_EQ(r.m.PART[static_cast<std::size_t>(ip)].x, 0.0f);
  for (int ip = 251; ip <= 258; ++ip) EXPECT_NE(r.m.PART[static_cast<std::size_t>(ip)].x, 0.0f);
  for (int k = 1; k <= MAXFREE; ++k)
    EXPECT_EQ(r.m.IFREE[static_cast<std::size_t>(k)], k % 2 == 1 ? (k + 1) / 2 : 0) << k;
  expect_consistent_store(r.m, s, "generation");
}

}  // namespace
}  // namespace tmx::test
