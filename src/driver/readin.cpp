/*
 * Branches on KPER: above 1 a later period's block is read; otherwise read_first_period gets the
 * flow set-up and initial report as a callback.
 */
#include "driver/readin.hpp"

#include "flow/flow.hpp"
#include "flow/read_sequence.hpp"
#include "input/input.hpp"
#include "run/run.hpp"

namespace tmx {

void READIN(Run& run) {
  const input::Reader r{run.m, run.in, run.rep, run.hdrift};
  if (run.m.KPER > 1) {
    input::later_period(r);
    return;
  }
  read_first_period(r, [&] {
    head_report(run);  // N = 0, SUMT = 0: the initial heads
    iteration_parameters(run);
    iteration_parameter_report(run);
  });
}

}  // namespace tmx
