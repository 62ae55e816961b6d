#pragma once
// The report-line notation: a layout is a list of edit descriptors (Iw, Fw.d,
// Ew.d, Gw.d, kP, Aw, nX, quoted literals, /, repeat counts, and the console
// backslash that leaves the line open). One interpreter renders every report and
// console line; layouts are parsed once and cached.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tmx {

// One value handed to a layout or a free-format record. Text values refer to
// storage that must outlive the call.
using Value = std::variant<int32_t, float, double, std::string_view>;

// Values collected from scalars, strings and whole arrays (a row of a map).
class Values {
 public:
  Values() = default;
  template <class... A>
  explicit Values(const A&... a) {
    (add(a), ...);
  }
  void add(int32_t v) { v_.emplace_back(v); }
  void add(float v) { v_.emplace_back(v); }
  void add(double v) { v_.emplace_back(v); }
  void add(std::string_view v) { v_.emplace_back(v); }
  void add(const std::string& v) { v_.emplace_back(std::string_view(v)); }
  void add(const char* v) { v_.emplace_back(std::string_view(v)); }
  template <class T>
  void add(std::span<const T> a) {
    for (const T& x : a) add(x);
  }
  template <class T>
  void add(const std::vector<T>& a) {
    for (const T& x : a) add(x);
  }
  std::span<const Value> span() const { return v_; }
  std::size_t size() const { return v_.size(); }

 private:
  std::vector<Value> v_;
};

// The lines a layout produced, each without its line end. `open` is true when
// the last line was left unended by a backslash.
struct Rendered {
  std::vector<std::string> lines;
  bool open = false;
};

// INT(v) for an integer field: truncation toward zero. A value beyond the
// INTEGER range (or not a number) becomes the most negative INTEGER, which
// prints as asterisks in any of the report's integer fields.
inline int32_t int_field(double v) {
  if (v >= 2147483648.0) return INT32_MAX;
  if (!(v > -2147483649.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Renders a layout such as `'0',5X,'N = ',I4,/` (single or double quotes for
// literals, optional enclosing parentheses). An unparsable layout is a
// programming error and throws std::logic_error.
Rendered render_layout(std::string_view layout, std::span<const Value> values);

// One value through one edit descriptor, such as "F12.7", "1PE10.2", "G12.5", "I4"
// or "1PE24.15E3"; the field exactly as the report shows it.
std::string format_field(std::string_view descriptor, const Value& value);

// Free-format output fields without the separating blank: integers in 11
// columns, REAL in 15 (F15.6 when 1 <= |v| < 1e7, else 1PE15.6), DOUBLE in 24
// (F24.15 or 1PE24.15 with a three-digit exponent). Text is returned unchanged.
std::string free_field(const Value& value);

// A free-format output record: each line starts with one blank, values are
// separated by one blank, and no line holds more than 79 columns after the
// leading blank.
std::vector<std::string> free_record(std::span<const Value> values);

}  // namespace tmx
