// Map blocks: a map-control record (IMFLAG, FMAP) and, when IMFLAG = 1, one row
// record per row. Rows are read straight into the cell array, which is zero at
// that point, so the values a slash leaves unread stay zero.
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "input/steps.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"

namespace tmx::input {
namespace {

// The constant of a map as stored in the array's own type.
template <class T>
T constant_of(const Reader& r, const MapControl& mc, const MapRule& rule, int line) {
  if constexpr (std::is_same_v<T, int32_t>) {
    // Truncated toward zero; a value beyond 32 bits has no integer to become.
    if (!(mc.FMAP > -2147483649.0 && mc.FMAP < 2147483648.0))
      refuse(r, line, "FMAP in the map-control record of " + std::string(rule.title),
             message_number(mc.FMAP) + " is out of the range of a node code");
    return static_cast<int32_t>(std::trunc(mc.FMAP));
  } else {
    return static_cast<T>(mc.FMAP);  // a REAL map holds FMAP rounded to 32 bits
  }
}

template <class T>
void read_map_impl(const Reader& r, MapControl& mc, Grid<T>& g, const MapRule& rule) {
  r.in.record({RecordKind::MAP_CONTROL, 0, rule.member},
              "the map-control record of " + std::string(rule.title),
              {{&mc.IMFLAG, "IMFLAG"}, {&mc.FMAP, "FMAP"}});
  const int control_line = r.in.line();
  mc.line = control_line;

  if (mc.IMFLAG != 1) {
    const T c = constant_of<T>(r, mc, rule, control_line);
    for (int iy = 1; iy <= rule.ny; ++iy) {
      for (int ix = 1; ix <= rule.nx; ++ix)
        if (!rule.constant_at || rule.constant_at(ix, iy)) g(ix, iy) = c;
      if (rule.after_row) rule.after_row(iy);
    }
    return;
  }

  std::vector<Target> row(static_cast<std::size_t>(rule.nx));
  for (int iy = 1; iy <= rule.ny; ++iy) {
    for (int ix = 1; ix <= rule.nx; ++ix) row[static_cast<std::size_t>(ix - 1)] = &g(ix, iy);
    r.in.record(row, [&rule, iy](std::size_t k) {
      return std::string(rule.member) + "(" + std::to_string(k + 1) + "," + std::to_string(iy) +
             ") in " + std::string(rule.title);
    });
    if constexpr (!std::is_integral_v<T>) {
      if (rule.scale)
        for (int ix = 1; ix <= rule.nx; ++ix)
          // REAL times DOUBLE is formed in double and rounded once when stored.
          g(ix, iy) = static_cast<T>(static_cast<double>(g(ix, iy)) * mc.FMAP);
    }
    if (rule.after_row) rule.after_row(iy);
  }
}

}  // namespace

void read_map(const Reader& r, MapControl& mc, Grid<double>& g, const MapRule& rule) {
  read_map_impl(r, mc, g, rule);
}
void read_map(const Reader& r, MapControl& mc, Grid<float>& g, const MapRule& rule) {
  read_map_impl(r, mc, g, rule);
}
void read_map(const Reader& r, MapControl& mc, Grid<int32_t>& g, const MapRule& rule) {
  read_map_impl(r, mc, g, rule);
}

}  // namespace tmx::input
