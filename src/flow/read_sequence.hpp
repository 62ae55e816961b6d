#pragma once
// The reading sequence of a data set, shared by the simulator and by the
// tools that read a data set without running it (terramix-maps, the
// ensemble): the input reader's stages in the order of their echo, with what
// refuses a data set between them, the flow solver's link coefficients.
#include <functional>

#include "input/input.hpp"

namespace tmx {

// The first pumping period. `after_aquifer` is what the caller adds once the
// aquifer and the initial heads are read, before the concentrations (the
// simulator: the initial head report and the iteration parameters).
void read_first_period(const input::Reader& r, const std::function<void()>& after_aquifer = {});

// The blocks of the later pumping periods, KPER = 2 to NPMP in turn, each
// followed by `after_each` (a tool that keeps what each period puts in force).
void read_later_periods(const input::Reader& r, const std::function<void()>& after_each = {});

}  // namespace tmx
