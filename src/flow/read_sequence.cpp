/*
 * Steps through the input reader's stages in record order, tests the transmissivities before the
 * aquifer records are read, then takes the later pumping periods one by one.
 */
#include "flow/read_sequence.hpp"

#include "flow/flow.hpp"
#include "model/model.hpp"

namespace tmx {

void read_first_period(const input::Reader& r, const std::function<void()>& after_aquifer) {
  input::FirstPeriod first(r);
  first.parameters();
  first.wells();
  first.transmissivity();
  if (const LinkFault f = link_coefficients(r.m)) first.refuse_transmissivity(f.ix, f.iy, f.what);
  first.aquifer();
  if (after_aquifer) after_aquifer();
  first.concentrations();
}

void read_later_periods(const input::Reader& r, const std::function<void()>& after_each) {
  Model& m = r.m;
  // The counter is the model's own KPER, so later_period and the callback see the current period.
  for (m.KPER = 2; m.KPER <= m.NPMP; ++m.KPER) {
    input::later_period(r);
    if (after_each) after_each();
  }
}

}  // namespace tmx
