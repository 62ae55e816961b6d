#pragma once
// Particle pattern of a cell: the diagonal offset a and the side offset b of
// each NPTPND, the position of each pattern code, and the node classes every
// transport routine shares.
#include <cstdint>

namespace tmx {

// The leakance above which (or, for some tests, from which) a node counts as
// leaky: the single-precision 0.09 carried in double precision (0.0900000036).
inline constexpr double LEAK_LIMIT = static_cast<double>(0.09f);

// INT(v + 0.5), the node of a coordinate: truncation toward zero. A coordinate
// that is not a number or lies beyond any grid gets a node far outside, which
// the callers' storage checks refuse.
inline int node_of(float v) {
  const float t = v + 0.5f;
  if (!(t > -1.0e8f && t < 1.0e8f)) return -1000000000;
  return static_cast<int>(t);
}

// Pattern-position codes held in KPOS beside the table's codes 1 to 4 and 6
// to 9 (1 to 16 for NPTPND = 16): an empty slot, and the node itself, where a
// one-particle pattern, the centre particle and a particle absorbed at a sink
// sit, and where a code outside the table places a particle.
inline constexpr int32_t KPOS_EMPTY = 0;
inline constexpr int32_t KPOS_NODE = 5;

struct PatternOffsets {
  float a;  // diagonal offset, grid units
  float b;  // side offset, grid units
};

inline PatternOffsets pattern_offsets(int32_t nptpnd) {
  PatternOffsets o{0.3f, 1.0f / 3.0f};
  if (nptpnd == 4) o.a = 0.25f;
  if (nptpnd == 9) o.a = 1.0f / 3.0f;
  if (nptpnd == 8) o.b = 0.25f;
  if (nptpnd == 16) {
    o.a = 0.25f;
    o.b = 0.125f;
  }
  return o;
}

struct PatternPosition {
  float dx, dr;  // offset from the node: column, row (rows count downward)
  int32_t code;  // the code the placed particle carries
};

// A code outside the pattern's table lands on the node and becomes KPOS_NODE.
inline PatternPosition pattern_position(int32_t nptpnd, int32_t code, PatternOffsets o) {
  if (nptpnd == 16) {
    if (code < 1 || code > 16) return {0, 0, KPOS_NODE};
    const int32_t k = code - 1;
    const float e1 = (k & 8) ? 1.0f : -1.0f, e2 = (k & 4) ? 1.0f : -1.0f;
    const float e3 = (k & 2) ? 1.0f : -1.0f, e4 = (k & 1) ? 1.0f : -1.0f;
    return {e1 * o.a + e3 * o.b, e2 * o.a + e4 * o.b, code};
  }
  switch (code) {
    case 1:
      return {-o.a, -o.a, code};
    case 2:
      return {-o.a, o.a, code};
    case 3:
      return {o.a, -o.a, code};
    case 4:
      return {o.a, o.a, code};
    case 6:
      return {-o.b, 0, code};
    case 7:
      return {0, -o.b, code};
    case 8:
      return {o.b, 0, code};
    case 9:
      return {0, o.b, code};
    default:
      return {0, 0, KPOS_NODE};
  }
}

}  // namespace tmx
