// Where continuing would write outside the storage the data set sized, the
// run stops with the transport's own message and the solver's exit status.
#include <gtest/gtest.h>

#include "model/errors.hpp"
#include "transport_rig.hpp"

namespace tmx::test {
namespace {

// 1 ft/s for 1000 s across 100 ft cells is 10 cells in one move: the first
// particle, slot 251 on the node of cell (2,2), would land in column 12, beyond
// the ring of an 8-column grid, and no reflection in one face brings it back.
TEST(TransportStops, ParticleBeyondTheGridStopsTheRun) {
  TransportRig r(8, 5, 1);
  r.generate_initial();
  r.uniform_velocity(1.0f, 0.0f, 1000.0f);
  try {
    MOVPT(r.run, r.m.SUMTCH);
    FAIL() << "no stop";
  } catch (const TransportStop& e) {
    EXPECT_EQ(e.status, EXIT_SOLVER);
    EXPECT_EQ(
        std::string(e.what()),
        "contaminant particle 251 moved to cell (12,2), which lies outside the grid (move 1)");
  }
}

}  // namespace
}  // namespace tmx::test
