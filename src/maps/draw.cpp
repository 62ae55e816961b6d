#include "maps/draw.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tmx::maps {

const std::array<Rgb, 11>& palette_stops() {
  static const std::array<Rgb, 11> stops = {{{68, 1, 84},
                                             {72, 36, 117},
                                             {65, 68, 135},
                                             {53, 95, 141},
                                             {42, 120, 142},
                                             {33, 145, 140},
                                             {34, 168, 132},
                                             {68, 191, 112},
                                             {122, 209, 81},
                                             {189, 223, 38},
                                             {253, 231, 37}}};
  return stops;
}

namespace {

std::array<Rgb, 256> make_table() {
  const auto& s = palette_stops();
  std::array<Rgb, 256> t{};
  for (int k = 0; k < 256; ++k) {
    const double p = k / 255.0 * 10.0;
    int i = static_cast<int>(p);
    if (i > 9) i = 9;
    const double f = p - i;
    const Rgb a = s[static_cast<std::size_t>(i)], b = s[static_cast<std::size_t>(i) + 1];
    const auto mix = [f](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>(std::lround(x + (y - x) * f));
    };
    t[static_cast<std::size_t>(k)] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
  }
  return t;
}

const std::array<Rgb, 256>& table() {
  static const std::array<Rgb, 256> t = make_table();
  return t;
}

}  // namespace

int palette_index(double t) {
  if (!(t > 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  return static_cast<int>(std::lround(t * 255.0));
}

Rgb palette(double t) { return table()[static_cast<std::size_t>(palette_index(t))]; }

const std::string& palette_hex(int index) {
  static const std::array<std::string, 256> h = [] {
    std::array<std::string, 256> a;
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = hex(table()[k]);
    return a;
  }();
  return h[static_cast<std::size_t>(index < 0 ? 0 : index > 255 ? 255 : index)];
}

std::string hex(Rgb c) {
  static const char* d = "0123456789abcdef";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += d[v >> 4];
    s += d[v & 15];
  }
  return s;
}

std::vector<double> nice_ticks(double lo, double hi, int target, double& step) {
  std::vector<double> t;
  if (!(hi > lo) || target < 1) {
    step = 1;
    t.push_back(lo);
    return t;
  }
  const double raw = (hi - lo) / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
  const double eps = step * 1e-9;
  // Multiples of the step, so that 0.1 + 0.2 style drift never shows in a label.
  for (double k = std::ceil((lo - eps) / step); k * step <= hi + eps; k += 1) t.push_back(k * step);
  return t;
}

std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string num(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // "-0.00" reads oddly under a tick.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

int decimals_for(double step) {
  if (!(step > 0)) return 0;
  const int d = -static_cast<int>(std::floor(std::log10(step) + 1e-9));
  return d < 0 ? 0 : d;
}

// A title is whatever bytes the data set holds: control characters and bytes
// that are not UTF-8 would make the file unreadable as XML, so they become
// blanks and question marks.
std::string xml_escape(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : 0;
      bool ok = n > 0;
      for (std::size_t k = 1; ok && k <= n; ++k)
        ok = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
      if (ok) {
        o.append(s.substr(i, n + 1));
        i += n;
      } else {
        o += '?';
      }
      continue;
    }
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\'': o += "&#39;"; break;
      default: o += c < 0x20 && c != '\t' ? ' ' : static_cast<char>(c);
    }
  }
  return o;
}

std::vector<Segment> contour(const std::vector<double>& v, const std::vector<char>& active, int cols,
                             int rows, double level) {
  std::vector<Segment> out;
  const auto at = [&](int ix, int iy) {
    return static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(ix - 1);
  };
  for (int iy = 1; iy < rows; ++iy)
    for (int ix = 1; ix < cols; ++ix) {
      // Corners clockwise from the top left; edge k joins corner k and k+1.
      const double cx[4] = {double(ix), double(ix + 1), double(ix + 1), double(ix)};
      const double cy[4] = {double(iy), double(iy), double(iy + 1), double(iy + 1)};
      double c[4];
      bool ok = true;
      for (int k = 0; k < 4; ++k) {
        const std::size_t p = at(static_cast<int>(cx[k]), static_cast<int>(cy[k]));
        ok = ok && active[p] && std::isfinite(v[p]);
        c[k] = v[p];
      }
      if (!ok) continue;
      bool up[4];
      for (int k = 0; k < 4; ++k) up[k] = c[k] >= level;
      double px[4], py[4];
      int cut[4], n = 0;
      for (int k = 0; k < 4; ++k) {
        const int l = (k + 1) % 4;
        if (up[k] == up[l]) continue;
        const double f = (level - c[k]) / (c[l] - c[k]);
        px[k] = cx[k] + (cx[l] - cx[k]) * f;
        py[k] = cy[k] + (cy[l] - cy[k]) * f;
        cut[n++] = k;
      }
      const auto seg = [&](int a, int b) { out.push_back({px[a], py[a], px[b], py[b]}); };
      if (n == 2) {
        seg(cut[0], cut[1]);
      } else if (n == 4) {
        // Corners 0 and 2 lie on one side, 1 and 3 on the other. When the centre
        // sides with corner 0, corners 0 and 2 connect and the lines cut off 1 and 3.
        const bool centre_up = (c[0] + c[1] + c[2] + c[3]) / 4 >= level;
        if (centre_up == up[0]) {
          seg(0, 1);
          seg(2, 3);
        } else {
          seg(3, 0);
          seg(1, 2);
        }
      }
    }
  return out;
}

}  // namespace tmx::maps
