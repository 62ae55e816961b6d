// F and E fields of many binary values against an independent reference: the
// exact decimal expansion of the value (digit by digit, from its mantissa and
// binary exponent), rounded half up in magnitude at the last printed digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "report/layout.hpp"

namespace {

// |v| = 0.digits * 10**point (digits without leading zeros), exactly.
struct Exact {
  std::string digits;
  int point = 0;
};

Exact expand(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) m |= uint64_t{1} << 52, e = biased - 1075;
  if (m == 0) return {"0", 1};
  // Little-endian limbs of 10**9 holding m * 2**e (e >= 0) or m * 5**-e.
  std::vector<uint64_t> d;
  for (; m != 0; m /= 1000000000) d.push_back(m % 1000000000);
  for (int left = std::abs(e); left > 0;) {
    const int step = std::min(left, e >= 0 ? 30 : 13);
    uint64_t f = 1;
    for (int i = 0; i < step; ++i) f *= e >= 0 ? 2 : 5;
    left -= step;
    uint64_t carry = 0;
    for (uint64_t& x : d) {
      const uint64_t t = x * f + carry;  // below 10**9 * 5**13 + carry < 2**64
      x = t % 1000000000;
      carry = t / 1000000000;
    }
    for (; carry != 0; carry /= 1000000000) d.push_back(carry % 1000000000);
  }
  std::string text = std::to_string(d.back());
  for (auto it = d.rbegin() + 1; it != d.rend(); ++it) {
    const std::string limb = std::to_string(*it);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  Exact r;
  r.digits = text;
  // m * 5**k with k = -e carries the point k places from the right.
  r.point = static_cast<int>(text.size()) - (e < 0 ? -e : 0);
  return r;
}

// The digits of |v| rounded half up so that `keep` digits after the point
// remain (as an integer string, possibly "0").
std::string rounded(const Exact& x, int keep) {
  const int n = x.point + keep;  // digits kept from the front
  if (n < 0) return "0";
  std::string s = x.digits.substr(
      0, static_cast<std::size_t>(std::min<int>(n, static_cast<int>(x.digits.size()))));
  while (static_cast<int>(s.size()) < n) s.push_back('0');
  if (n < static_cast<int>(x.digits.size()) && x.digits[static_cast<std::size_t>(n)] >= '5') {
    int i = static_cast<int>(s.size()) - 1;
    for (; i >= 0 && s[static_cast<std::size_t>(i)] == '9'; --i)
      s[static_cast<std::size_t>(i)] = '0';
    if (i < 0)
      s.insert(s.begin(), '1');
    else
      ++s[static_cast<std::size_t>(i)];
  }
  const std::size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? "0" : s.substr(nz);
}

std::string fit(std::string s, bool neg, int w) {
  if (neg) s.insert(s.begin(), '-');
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string ref_f(double v, int w, int d) {
  std::string r = rounded(expand(std::fabs(v)), d);
  const bool zero = r == "0";
  while (static_cast<int>(r.size()) < d + 1) r.insert(r.begin(), '0');
  r.insert(r.end() - d, '.');
  return fit(r, v < 0 && !zero, w);
}

// Ew.d with scale 0 (0.ddd) or 1 (d.ddd); two exponent digits, three without
// the letter.
std::string ref_e(double v, int w, int d, int k) {
  const int n = k == 0 ? d : d + 1;
  std::string digs(static_cast<std::size_t>(n), '0');
  int pe = 0;
  if (v != 0) {
    const Exact x = expand(std::fabs(v));
    int x10 = x.point - 1;  // exponent of the first digit
    digs = rounded(x, n - 1 - x10);
    if (static_cast<int>(digs.size()) > n) digs.pop_back(), ++x10;  // carry: 10.00 -> 1.000
    pe = x10 + 1 - k;
  }
  std::string m = k == 0 ? "0." + digs : digs.substr(0, 1) + "." + digs.substr(1);
  const int ae = std::abs(pe);
  if (ae > 999) return std::string(static_cast<std::size_t>(w), '*');
  std::string ex = std::to_string(ae);
  ex.insert(0, (ae <= 99 ? 2 : 3) - ex.size(), '0');
  m += (ae <= 99 ? "E" : "") + std::string(pe < 0 ? "-" : "+") + ex;
  return fit(m, v < 0, w);
}

TEST(ExactRounding, ReferenceItself) {
  EXPECT_EQ(ref_f(static_cast<double>(1234.1f), 12, 7), "1234.0999756");
  EXPECT_EQ(ref_f(0.125, 8, 2), "    0.13");
  EXPECT_EQ(ref_f(-0.04, 5, 1), "  0.0");
  EXPECT_EQ(ref_e(9.996e99, 10, 2, 1), "  1.00+100");
  EXPECT_EQ(ref_e(0.0, 10, 2, 1), "  0.00E+00");
  EXPECT_EQ(ref_e(-0.00125, 10, 2, 0), " -0.13E-02");
}

TEST(ExactRounding, FixedAndScientificAgreeWithTheExactExpansion) {
  std::mt19937_64 gen(20240611);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> small(1, 1 << 20);
  std::uniform_int_distribution<int> shift(-30, 6);
  std::uniform_real_distribution<double> decade(-12.0, 12.0);
  int failures = 0;
  for (int i = 0; i < 5000 && failures < 20; ++i) {
    double v = 0;
    switch (pick(gen)) {
      case 0:  // exact binary values: many lie exactly on a decimal tie
        v = std::ldexp(static_cast<double>(small(gen)), shift(gen));
        break;
      case 1:  // decimal ties as the nearest double, just off the tie
        v = (small(gen) + 0.5) * std::pow(10.0, -static_cast<int>(gen() % 8));
        break;
      default:
        v = std::pow(10.0, decade(gen)) * (1 + static_cast<double>(gen() % 1000) / 1000);
    }
    if (gen() & 1) v = -v;
    const bool single = gen() & 1;
    if (single) v = static_cast<double>(static_cast<float>(v));
    const tmx::Value val = single ? tmx::Value(static_cast<float>(v)) : tmx::Value(v);
    const struct {
      const char* desc;
      std::string want;
    } rows[] = {{"F5.0", ref_f(v, 5, 0)},        {"F10.3", ref_f(v, 10, 3)},
                {"F12.7", ref_f(v, 12, 7)},      {"F24.15", ref_f(v, 24, 15)},
                {"E10.3", ref_e(v, 10, 3, 0)},   {"E12.5", ref_e(v, 12, 5, 0)},
                {"1PE10.2", ref_e(v, 10, 2, 1)}, {"1PE15.6", ref_e(v, 15, 6, 1)}};
    for (const auto& r : rows) {
      const std::string got = tmx::format_field(r.desc, val);
      if (got != r.want) {
        ++failures;
        ADD_FAILURE() << r.desc << " of " << (single ? "REAL " : "DOUBLE ") << std::hexfloat << v
                      << ": got \"" << got << "\", want \"" << r.want << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
