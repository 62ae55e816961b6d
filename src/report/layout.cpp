// The layout interpreter and the free-format output field and record.
//
// Numbers print the exact decimal value of their binary value, rounded at the
// last printed digit with ties away from zero, the way line-printer reports
// have always shown them. std::to_chars gives the correctly rounded digits
// (ties to even); an exact tie is recognised from the binary value itself and
// then rounded up by hand.
//
// Values that are not finite: an edit descriptor fills its field with
// asterisks (the field cannot show the value); a free-format field writes
// "Infinity", "-Infinity" or "NaN" right-aligned in its columns.
#include "report/layout.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "report/layout_internal.hpp"

namespace tmx {

namespace {

// ---------------------------------------------------------------------------
// Exact decimal digits

// True when `a` (finite, > 0) lies exactly halfway between two neighbours
// that keep q digits after the decimal point (q < 0: rounding to 10**-q).
// With a = m * 2**e, m odd, that holds when a * 2 * 10**q is an odd integer:
// e = -(q + 1), and for q < 0 also 5**-q must divide m.
bool exact_tie(double a, int q) {
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (m == 0) return false;
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  if (e != -(q + 1)) return false;
  if (q >= 0) return true;
  const int n = -q;
  if (n > 22) return false;  // 5**23 exceeds every 53-bit odd mantissa
  uint64_t p5 = 1;
  for (int i = 0; i < n; ++i) p5 *= 5;
  return m % p5 == 0;
}

// Adds one unit in the last digit of the digit run [b, end), skipping a '.';
// returns true when the carry ran out of the front (all nines).
bool increment_digits(char* b, char* end) {
  for (char* p = end; p != b;) {
    --p;
    if (*p == '.') continue;
    if (*p == '9') {
      *p = '0';
      continue;
    }
    ++*p;
    return false;
  }
  return true;
}

// Enough for the integer part of the largest double plus any decimals the
// parser allows.
constexpr int kMaxDecimals = 120;
constexpr std::size_t kBuf = 330 + kMaxDecimals + 8;

// |a| in fixed notation with d decimals: "123.45", "0.50", "13." (d = 0).
// Writes into buf, returns the length.
std::size_t fixed_text(double a, int d, char* buf) {
  std::to_chars_result r;
  if (exact_tie(a, d)) {
    // One more digit is exact (it is the 5); drop it and round up.
    r = std::to_chars(buf + 1, buf + kBuf, a, std::chars_format::fixed, d + 1);
    char* end = r.ptr - 1;
    if (d == 0) --end;  // the point before the dropped 5
    if (increment_digits(buf + 1, end)) {
      buf[0] = '1';
      std::size_t n = static_cast<std::size_t>(end - buf);
      if (d == 0) buf[n++] = '.';
      return n;
    }
    std::size_t n = static_cast<std::size_t>(end - (buf + 1));
    std::memmove(buf, buf + 1, n);
    if (d == 0) buf[n++] = '.';
    return n;
  }
  r = std::to_chars(buf, buf + kBuf, a, std::chars_format::fixed, d);
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  if (d == 0) buf[n++] = '.';
  return n;
}

// The first n (>= 1) significant digits of a (finite, > 0), rounded, and the
// decimal exponent x of the first digit (a ~ 0.d1d2... * 10**(x+1)).
struct Sig {
  std::array<char, 40> dig;
  int x;
};

void significant(double a, int n, Sig& s) {
  char buf[64];
  auto parse = [&](const char* end) {
    // "d.ddde+XX" or "de+XX"
    const char* p = buf;
    int k = 0;
    for (; p != end && *p != 'e'; ++p)
      if (*p != '.') s.dig[static_cast<std::size_t>(k++)] = *p;
    int x = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, x);
    s.x = x;
    return k;
  };
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, n - 1);
  parse(r.ptr);
  if (exact_tie(a, n - 1 - s.x)) {
    r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, n);
    parse(r.ptr);
    if (increment_digits(s.dig.data(), s.dig.data() + n)) {
      s.dig[0] = '1';
      ++s.x;
    }
  }
}

// ---------------------------------------------------------------------------
// Fields

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void put_padded(std::string& out, int w, bool neg, const char* t, std::size_t n) {
  const std::size_t len = n + (neg ? 1 : 0);
  if (len > static_cast<std::size_t>(w)) return stars(out, w);
  out.append(static_cast<std::size_t>(w) - len, ' ');
  if (neg) out.push_back('-');
  out.append(t, n);
}

void put_int(std::string& out, int w, int32_t v) {
  char buf[16];
  const int64_t m = v < 0 ? -int64_t{v} : int64_t{v};
  auto r = std::to_chars(buf, buf + sizeof buf, m);
  put_padded(out, w, v < 0, buf, static_cast<std::size_t>(r.ptr - buf));
}

bool all_zero(const char* t, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (t[i] >= '1' && t[i] <= '9') return false;
  return true;
}

void put_fixed(std::string& out, int w, int d, double v) {
  if (!std::isfinite(v)) return stars(out, w);
  const double a = std::fabs(v);
  // The integer part alone would not fit: spare the long conversion.
  if (a >= 1e18 && a >= std::pow(10.0, w)) return stars(out, w);
  char buf[kBuf];
  const std::size_t n = fixed_text(a, d, buf);
  put_padded(out, w, std::signbit(v) && !all_zero(buf, n), buf, n);
}

// Ew.d (e = 0: two exponent digits, three without the letter beyond 99) or
// Ew.dEe, with scale factor k.
void put_exp(std::string& out, int w, int d, int e, int k, double v) {
  if (!std::isfinite(v)) return stars(out, w);
  int n;      // significant digits
  int lead;   // digits before the point
  int zeros;  // zeros after the point before the digits
  if (k == 0) {
    n = d, lead = 0, zeros = 0;
  } else if (k > 0 && k <= d + 1) {
    n = d + 1, lead = k, zeros = 0;
  } else if (k < 0 && k > -d) {
    n = d + k, lead = 0, zeros = -k;
  } else {
    return stars(out, w);
  }
  if (n < 1 || n > 36) return stars(out, w);
  const double a = std::fabs(v);
  Sig s;
  int pe = 0;
  if (a == 0) {
    std::fill_n(s.dig.begin(), n, '0');
  } else {
    significant(a, n, s);
    pe = s.x + 1 - k;
  }
  char buf[64];
  std::size_t p = 0;
  if (lead == 0) buf[p++] = '0';
  for (int i = 0; i < lead; ++i) buf[p++] = s.dig[static_cast<std::size_t>(i)];
  buf[p++] = '.';
  for (int i = 0; i < zeros; ++i) buf[p++] = '0';
  for (int i = lead; i < n; ++i) buf[p++] = s.dig[static_cast<std::size_t>(i)];
  const int ae = pe < 0 ? -pe : pe;
  int ed;  // exponent digits
  if (e == 0) {
    if (ae <= 99) {
      ed = 2;
      buf[p++] = 'E';
    } else if (ae <= 999) {
      ed = 3;
    } else {
      return stars(out, w);
    }
  } else {
    int lim = 1;
    for (int i = 0; i < e && lim <= 100000; ++i) lim *= 10;
    if (ae >= lim) return stars(out, w);
    ed = e;
    buf[p++] = 'E';
  }
  buf[p++] = pe < 0 ? '-' : '+';
  for (int i = ed - 1, t = ae; i >= 0; --i, t /= 10)
    buf[p + static_cast<std::size_t>(i)] = static_cast<char>('0' + t % 10);
  p += static_cast<std::size_t>(ed);
  put_padded(out, w, std::signbit(v) && a != 0, buf, p);
}

// Gw.d: fixed notation with d significant digits and four trailing blanks
// when 0.1 <= |v| < 10**d (decided on the unrounded value), else Ew.d. The
// scale factor does not apply.
void put_gen(std::string& out, int w, int d, int e, double v) {
  if (!std::isfinite(v)) return stars(out, w);
  const double a = std::fabs(v);
  const double top = d <= 22
                         ? std::array<double, 23>{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22}
                               [static_cast<std::size_t>(d)]
                         : std::pow(10.0, d);
  // 0.1 as a double lies above the decimal 0.1 and its predecessor below it,
  // so this comparison is exact.
  if (a == 0 || a < 0.1 || a >= top || d < 1 || d > 36) return put_exp(out, w, d, e, 0, v);
  Sig s;
  significant(a, d, s);
  const int i = s.x >= 0 ? s.x + 1 : 0;
  const int dec = std::max(d - i, 0);
  const int fw = w - (e > 0 ? e + 2 : 4);
  if (fw < 1) return stars(out, w);
  const std::size_t before = out.size();
  put_fixed(out, fw, dec, v);
  if (out[before] == '*') {
    out.resize(before);
    return stars(out, w);
  }
  out.append(static_cast<std::size_t>(w - fw), ' ');
}

void put_text(std::string& out, int w, std::string_view t) {
  if (w <= 0) {
    out.append(t);
  } else if (t.size() >= static_cast<std::size_t>(w)) {
    out.append(t.substr(0, static_cast<std::size_t>(w)));
  } else {
    out.append(static_cast<std::size_t>(w) - t.size(), ' ');
    out.append(t);
  }
}

void put_special(std::string& out, std::size_t w, double v) {
  const std::string_view t = std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
  out.append(w - t.size(), ' ');
  out.append(t);
}

void put_free(std::string& out, const Value& value) {
  switch (value.index()) {
    case 0:
      return put_int(out, 11, std::get<int32_t>(value));
    case 1: {
      const double v = std::get<float>(value);
      if (!std::isfinite(v)) return put_special(out, 15, v);
      const double a = std::fabs(v);
      if (a >= 1 && a < 1e7) return put_fixed(out, 15, 6, v);
      return put_exp(out, 15, 6, 0, 1, v);
    }
    case 2: {
      const double v = std::get<double>(value);
      if (!std::isfinite(v)) return put_special(out, 24, v);
      const double a = std::fabs(v);
      if (a >= 1 && a < 1e7) return put_fixed(out, 24, 15, v);
      return put_exp(out, 24, 15, 3, 1, v);
    }
    default:
      out.append(std::get<std::string_view>(value));
  }
}

// ---------------------------------------------------------------------------
// Parsed layouts

enum class Op : uint8_t { Lit, Skip, Slash, Scale, Open, Int, Fix, Exp, Gen, Text };

struct Item {
  Op op;
  int rep = 1;                   // values taken by a value descriptor
  int w = 0;                     // width (Skip: blank count; Text: 0 = the text's own length)
  int d = 0;                     // decimals / digits
  int e = 0;                     // exponent digits, 0 = default
  int k = 0;                     // scale factor
  std::size_t off = 0, len = 0;  // literal text in Layout::pool
};

struct Layout {
  std::vector<Item> items;
  std::string pool;
  bool takes_values = false;
};

[[noreturn]] void parse_error(std::string_view layout, std::size_t pos, const char* what) {
  throw std::logic_error("layout \"" + std::string(layout) + "\", column " +
                         std::to_string(pos + 1) + ": " + what);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  Layout run() {
    Layout lay;
    std::size_t b = 0, e = t_.size();
    while (b < e && t_[b] == ' ') ++b;
    while (e > b && t_[e - 1] == ' ') --e;
    // Optional enclosing parentheses: only when the first one closes at the end.
    if (b < e && t_[b] == '(' && closing(b) == e - 1) ++b, --e;
    pos_ = b;
    items(lay, e, /*depth=*/0);
    for (const Item& it : lay.items)
      if (it.op >= Op::Int) lay.takes_values = true;
    return lay;
  }

 private:
  // One small state machine over the characters; every refusal goes through
  // parse_error.
  void items(Layout& lay, std::size_t end, int depth) {
    enum class St { Next, Count, AfterItem };
    St st = St::Next;
    int count = 0;
    bool have_count = false, negative = false;
    std::size_t count_pos = 0;
    while (pos_ < end) {
      const char c = t_[pos_];
      switch (st) {
        case St::AfterItem:
          if (c == ' ') {
            ++pos_;
          } else if (c == ',') {
            ++pos_;
            st = St::Next;
          } else {
            st = St::Next;  // commas may be left out, as in 1PE10.2 or '0'/
          }
          break;
        case St::Next:
          if (c == ' ' || c == ',') {
            ++pos_;
          } else if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
            count_pos = pos_;
            negative = c == '-';
            if (c == '+' || c == '-') ++pos_;
            count = number("a number");
            have_count = true;
            st = St::Count;
          } else {
            one(lay, end, depth, c, have_count, count, negative, count_pos);
            have_count = false;
            negative = false;
            st = St::AfterItem;
          }
          break;
        case St::Count:
          if (c == ' ') {
            ++pos_;
          } else {
            one(lay, end, depth, c, have_count, count, negative, count_pos);
            have_count = false;
            negative = false;
            st = St::AfterItem;
          }
          break;
      }
    }
    if (st == St::Count) parse_error(t_, count_pos, "a count must be followed by a descriptor");
  }

  // One item starting at c, with its optional count already read.
  void one(Layout& lay, std::size_t end, int depth, char c, bool have_count, int count,
           bool negative, std::size_t count_pos) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u != 'P' && (negative || (have_count && t_[count_pos] == '+')))
      parse_error(t_, count_pos, "a sign is allowed only before P");
    if (have_count && count == 0 && u != 'P')
      parse_error(t_, count_pos, "a count must be at least 1");
    const int r = have_count ? count : 1;
    Item it{};
    switch (u) {
      case '\'':
      case '"':
        if (have_count) parse_error(t_, count_pos, "a literal takes no count");
        literal(lay, end, c);
        return;
      case '/':
        ++pos_;
        it.op = Op::Slash;
        for (int i = 0; i < r; ++i) lay.items.push_back(it);
        return;
      case '\\':
        if (have_count) parse_error(t_, count_pos, "a backslash takes no count");
        ++pos_;
        it.op = Op::Open;
        lay.items.push_back(it);
        return;
      case 'X':
        ++pos_;
        it.op = Op::Skip;
        it.w = r;
        lay.items.push_back(it);
        return;
      case 'P':
        if (!have_count) parse_error(t_, pos_, "P needs a scale factor before it");
        ++pos_;
        it.op = Op::Scale;
        it.k = negative ? -count : count;
        lay.items.push_back(it);
        return;
      case '(':
        group(lay, end, depth, r);
        return;
      case 'I':
      case 'F':
      case 'E':
      case 'G':
      case 'A':
        break;
      case ')':
        parse_error(t_, pos_, "unbalanced parenthesis");
      default:
        parse_error(t_, pos_, "unknown descriptor");
    }
    edit(lay, end, u, r);
  }

  // A quoted literal opening with c; a doubled quote stands for one.
  void literal(Layout& lay, std::size_t end, char c) {
    Item it{};
    it.op = Op::Lit;
    it.off = lay.pool.size();
    const std::size_t start = pos_++;
    for (;;) {
      if (pos_ >= end) parse_error(t_, start, "unterminated literal");
      if (t_[pos_] == c) {
        if (pos_ + 1 < end && t_[pos_ + 1] == c) {
          lay.pool.push_back(c);
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      lay.pool.push_back(t_[pos_++]);
    }
    it.len = lay.pool.size() - it.off;
    lay.items.push_back(it);
  }

  // A parenthesised group, its items repeated r times.
  void group(Layout& lay, std::size_t end, int depth, int r) {
    if (depth >= 8) parse_error(t_, pos_, "groups nested too deeply");
    const std::size_t close = closing(pos_);
    if (close == std::string_view::npos || close >= end)
      parse_error(t_, pos_, "unbalanced parenthesis");
    ++pos_;
    Layout inner;
    inner.pool = std::move(lay.pool);
    items(inner, close, depth + 1);
    lay.pool = std::move(inner.pool);
    pos_ = close + 1;
    for (int i = 0; i < r; ++i)
      lay.items.insert(lay.items.end(), inner.items.begin(), inner.items.end());
  }

  // An edit descriptor u (I, F, E, G or A) with its width, digits and
  // exponent digits, repeated r times.
  void edit(Layout& lay, std::size_t end, char u, int r) {
    Item it{};
    const std::size_t at = pos_++;
    it.rep = r;
    if (u == 'A') {
      it.op = Op::Text;
      if (pos_ < end && t_[pos_] >= '0' && t_[pos_] <= '9') it.w = width();
      lay.items.push_back(it);
      return;
    }
    it.w = width();
    if (u == 'I') {
      it.op = Op::Int;
    } else {
      it.op = u == 'F' ? Op::Fix : (u == 'E' ? Op::Exp : Op::Gen);
      if (pos_ >= end || t_[pos_] != '.') parse_error(t_, at, "the descriptor needs .d");
      ++pos_;
      it.d = number("the number of digits");
      if (it.d > kMaxDecimals) parse_error(t_, at, "too many digits");
      if (u != 'F' && pos_ < end && (t_[pos_] == 'E' || t_[pos_] == 'e')) {
        ++pos_;
        it.e = number("the exponent digits");
        if (it.e < 1 || it.e > 5) parse_error(t_, at, "exponent digits must be 1 to 5");
      }
    }
    lay.items.push_back(it);
  }

  int width() {
    const std::size_t at = pos_;
    const int w = number("a field width");
    if (w < 1 || w > 255) parse_error(t_, at, "field width must be 1 to 255");
    return w;
  }

  int number(const char* what) {
    const std::size_t at = pos_;
    int v = 0;
    while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') {
      v = v * 10 + (t_[pos_] - '0');
      if (v > 9999) parse_error(t_, at, "number too large");
      ++pos_;
    }
    if (pos_ == at) parse_error(t_, at, (std::string("expected ") + what).c_str());
    return v;
  }

  // Position of the parenthesis closing the one at `open`, skipping literals.
  std::size_t closing(std::size_t open) const {
    int level = 0;
    char quote = 0;
    for (std::size_t i = open; i < t_.size(); ++i) {
      const char c = t_[i];
      if (quote) {
        if (c == quote) quote = 0;  // a doubled quote closes and reopens: same effect
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '(') {
        ++level;
      } else if (c == ')' && --level == 0) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

const Layout& parsed(std::string_view text) {
  thread_local std::unordered_map<std::string, Layout, TextHash, std::equal_to<>> cache;
  auto it = cache.find(text);
  if (it != cache.end()) return it->second;
  Layout lay = Parser(text).run();
  // Layouts are the program's own texts, so the cache stays small; a bound
  // keeps layouts built at run time from growing it without end. No reference
  // into it is held across this call.
  if (cache.size() >= 4096) cache.clear();
  return cache.emplace(std::string(text), std::move(lay)).first->second;
}

// ---------------------------------------------------------------------------
// Rendering

[[noreturn]] void kind_error(std::string_view layout, const char* what) {
  throw std::logic_error("layout \"" + std::string(layout) + "\": " + what);
}

double real_of(std::string_view layout, const Value& v) {
  switch (v.index()) {
    case 0:
      return std::get<int32_t>(v);  // an integer through F, E or G prints its value
    case 1:
      return std::get<float>(v);
    case 2:
      return std::get<double>(v);
    default:
      kind_error(layout, "a text value met a numeric descriptor");
  }
}

// Renders into `out`, calling end_line() at every line end. Returns true when
// the last line is left open.
template <class EndLine>
bool render(std::string_view text, const Layout& lay, std::span<const Value> values,
            std::string& out, EndLine end_line) {
  if (!lay.takes_values && !values.empty())
    kind_error(text, "values given to a layout without descriptors for them");
  std::size_t vi = 0;
  for (;;) {
    int scale = 0;  // a fresh pass starts without scale factor
    bool open = false;
    for (const Item& it : lay.items) {
      switch (it.op) {
        case Op::Lit:
          out.append(lay.pool, it.off, it.len);
          break;
        case Op::Skip:
          out.append(static_cast<std::size_t>(it.w), ' ');
          break;
        case Op::Slash:
          end_line();
          break;
        case Op::Scale:
          scale = it.k;
          break;
        case Op::Open:
          open = true;
          break;
        default:
          for (int r = 0; r < it.rep; ++r) {
            if (vi == values.size()) return open;
            const Value& v = values[vi++];
            switch (it.op) {
              case Op::Int:
                if (v.index() != 0) kind_error(text, "a non-integer value met an I descriptor");
                put_int(out, it.w, std::get<int32_t>(v));
                break;
              case Op::Fix:
                put_fixed(out, it.w, it.d, real_of(text, v));
                break;
              case Op::Exp:
                put_exp(out, it.w, it.d, it.e, scale, real_of(text, v));
                break;
              case Op::Gen:
                put_gen(out, it.w, it.d, it.e, real_of(text, v));
                break;
              default:
                if (v.index() != 3) kind_error(text, "a numeric value met an A descriptor");
                put_text(out, it.w, std::get<std::string_view>(v));
                break;
            }
          }
      }
    }
    if (vi == values.size()) return open;
    end_line();  // values remain: the layout starts again on a new line
  }
}

}  // namespace

Rendered render_layout(std::string_view layout, std::span<const Value> values) {
  Rendered r;
  std::string line;
  line.reserve(136);
  r.open = render(layout, parsed(layout), values, line, [&] {
    r.lines.push_back(line);
    line.clear();
  });
  r.lines.push_back(std::move(line));
  return r;
}

std::string format_field(std::string_view descriptor, const Value& value) {
  std::string out;
  render(descriptor, parsed(descriptor), std::span<const Value>(&value, 1), out,
         [&] { out.push_back('\n'); });
  return out;
}

std::string free_field(const Value& value) {
  std::string out;
  put_free(out, value);
  return out;
}

std::vector<std::string> free_record(std::span<const Value> values) {
  constexpr std::size_t kColumns = 79;  // after the leading blank
  std::vector<std::string> lines;
  std::string line = " ";
  std::size_t used = 0;
  bool first = true;
  std::string field;
  for (const Value& v : values) {
    field.clear();
    put_free(field, v);
    if (!first && used + field.size() + 1 >= kColumns) {
      lines.push_back(std::move(line));
      line = " ";
      used = 0;
      first = true;
    }
    if (!first) {
      line.push_back(' ');
      ++used;
    }
    line += field;
    used += field.size();
    first = false;
  }
  lines.push_back(std::move(line));
  return lines;
}

namespace detail {
bool render_layout_into(std::string_view layout, std::span<const Value> values, std::string& out,
                        std::string_view eol) {
  const bool open = render(layout, parsed(layout), values, out, [&] { out.append(eol); });
  if (!open) out.append(eol);
  return open;
}
}  // namespace detail

}  // namespace tmx
