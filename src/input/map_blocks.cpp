// Map blocks: a map-control record (IMFLAG, FMAP) and, when IMFLAG = 1, one row
// record per row. Rows are read straight into the cell array, which is zero at
// that point, so the values a slash leaves unread stay zero.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "input/steps.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/rules.hpp"

namespace tmx::input {
namespace {

template <class T>
constexpr std::string_view precision_of() {
  return std::is_same_v<T, float> ? "REAL" : "DOUBLE";
}

// A value the map's precision cannot hold becomes an infinity, which passes
// for a value in every later test and sum: refused, for rows and constants alike.
template <class T>
std::string beyond(const std::string& v) {
  return say(rules::BEYOND, v, precision_of<T>(), std::numeric_limits<T>::max());
}

// The constant of a map as stored in the array's own type.
template <class T>
T constant_of(const Reader& r, const MapControl& mc, const MapRule& rule, int line) {
  const std::string item = "FMAP in the map-control record of " + std::string(rule.title);
  if constexpr (std::is_same_v<T, int32_t>) {
    // Truncated toward zero; a value beyond 32 bits has no integer to become.
    if (!(mc.FMAP > -2147483649.0 && mc.FMAP < 2147483648.0))
      refuse(r, line, item, say(rules::CODE_CONSTANT, mc.FMAP));
    return static_cast<int32_t>(std::trunc(mc.FMAP));
  } else {
    const T c = static_cast<T>(mc.FMAP);  // a REAL map holds FMAP rounded to 32 bits
    if (!std::isfinite(c)) refuse(r, line, item, beyond<T>(message_number(mc.FMAP)));
    return c;
  }
}

// Rows written one a line, or wrapped the same way in every row, take the
// same number of lines each; a row that takes another number of lines than
// most rows of its map has most likely lost or gained a value.
void warn_misaligned(const Reader& r, const MapRule& rule,
                     const std::vector<FreeFormatReader::Span>& spans) {
  std::map<int, int> rows_of;  // lines a row takes -> rows that take them
  for (const auto& sp : spans) ++rows_of[sp.last_line - sp.first_line + 1];
  if (rows_of.size() < 2) return;
  int usual = spans.front().last_line - spans.front().first_line + 1;
  for (const auto& [lines, rows] : rows_of)
    if (rows > rows_of[usual]) usual = lines;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const auto& sp = spans[k];
    if (sp.last_line - sp.first_line + 1 == usual) continue;
    warn(r, sp.first_line, "row " + std::to_string(k + 1) + " of " + std::string(rule.title),
         say(rules::MISALIGNED, sp.first_line, sp.last_line,
             usual == 1 ? std::string("one line each") : std::to_string(usual) + " lines each"));
  }
}

template <class T>
void read_map_impl(const Reader& r, MapControl& mc, Grid<T>& g, const MapRule& rule) {
  r.in.record({RecordKind::MAP_CONTROL, 0, rule.member},
              "the map-control record of " + std::string(rule.title),
              {{&mc.IMFLAG, "IMFLAG"}, {&mc.FMAP, "FMAP"}});
  const int control_line = r.in.line();
  mc.line = control_line;
  report_notes(r);

  if (mc.IMFLAG != 1) {
    const T c = constant_of<T>(r, mc, rule, control_line);
    for (int iy = 1; iy <= rule.ny; ++iy) {
      for (int ix = 1; ix <= rule.nx; ++ix)
        if (!rule.constant_at || rule.constant_at(ix, iy)) g(ix, iy) = c;
      if (rule.after_row) rule.after_row(iy);
    }
    return;
  }

  const auto describe = [&rule](int ix, int iy) {
    return std::string(rule.member) + "(" + std::to_string(ix) + "," + std::to_string(iy) +
           ") in " + std::string(rule.title);
  };
  std::vector<Target> row(static_cast<std::size_t>(rule.nx));
  std::vector<FreeFormatReader::Span> spans;
  for (int iy = 1; iy <= rule.ny; ++iy) {
    for (int ix = 1; ix <= rule.nx; ++ix) row[static_cast<std::size_t>(ix - 1)] = &g(ix, iy);
    r.in.record("row " + std::to_string(iy) + " of " + std::string(rule.title), row,
                [&describe, iy](std::size_t k) { return describe(static_cast<int>(k) + 1, iy); });
    spans.push_back(r.in.last_record());
    if constexpr (!std::is_integral_v<T>) {
      if (rule.scale)
        for (int ix = 1; ix <= rule.nx; ++ix) {
          // REAL times DOUBLE is formed in double and rounded once when stored.
          const double v = static_cast<double>(g(ix, iy));
          const T p = static_cast<T>(v * mc.FMAP);
          if (!std::isfinite(p))
            refuse(r, r.in.line(), describe(ix, iy),
                   beyond<T>(message_number(v) + " x FMAP " + message_number(mc.FMAP)));
          g(ix, iy) = p;
        }
    }
    if (rule.after_row) rule.after_row(iy);
    report_notes(r);
  }
  warn_misaligned(r, rule, spans);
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
