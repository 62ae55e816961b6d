#pragma once
// The exponential and the natural logarithm of REAL values, computed in DOUBLE
// and rounded once to REAL. Checked against extended precision over every REAL
// argument, that is the correctly rounded value for every exp and for every ln
// but five, whose exact values lie closer to a halfway point than DOUBLE can
// tell. The single-precision library functions miss it near many more halfway
// cases, differently from one library to the next, and the printed decay
// factors and geometric means would follow them.
#include <cmath>

namespace tmx {

inline float real_exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float real_log(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

}  // namespace tmx
