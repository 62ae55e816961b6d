/*
 * Turns numbers and grids into the parts of a picture: colours, tick values, label text, contour
 * lines and image bytes. Colours are looked up in 256-entry tables interpolated from eleven stops,
 * built on first use and then shared unchanged. Contour data passes through two steps: contour()
 * cuts the grid squares into loose pieces tagged with edge ids, and polylines() joins pieces by
 * those ids and thins the result, so its input must carry ids that agree between neighbouring
 * squares. png() filters rows of pixels, compresses them through the same deflate routine that
 * serves gzip(), and wraps the result in checksummed chunks. Apart from the lazily built tables,
 * the functions keep no state between calls.
 */
#include "maps/draw.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_map>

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

const std::array<Rgb, 11>& diverging_stops() {
  static const std::array<Rgb, 11> stops = {{{5, 48, 97},
                                             {33, 102, 172},
                                             {67, 147, 195},
                                             {146, 197, 222},
                                             {209, 229, 240},
                                             {247, 247, 247},
                                             {253, 219, 199},
                                             {244, 165, 130},
                                             {214, 96, 77},
                                             {178, 24, 43},
                                             {103, 0, 31}}};
  return stops;
}

namespace {

// Entry k sits at p = k / 255 * 10 on the scale of stops, and its colour is mixed from stops i and
// i + 1 by the fraction f. For k = 128, p is about 5.02, so the entry is stop 5 moved 2 percent
// towards stop 6.
std::array<Rgb, 256> make_table(const std::array<Rgb, 11>& s) {
  std::array<Rgb, 256> t{};
  for (int k = 0; k < 256; ++k) {
    const double p = k / 255.0 * 10.0;
    int i = static_cast<int>(p);
    // At k = 255, p is 10 and i would be the last stop, with no stop after it to mix with. Held at
    // 9, f becomes 1 and the entry is exactly the last stop.
    if (i > 9) i = 9;
    const double f = p - i;
    const Rgb a = s[static_cast<std::size_t>(i)], b = s[static_cast<std::size_t>(i) + 1];
    const auto mix = [f](uint8_t x, uint8_t y) {
      // The bytes are promoted to int before the subtraction, so a channel that falls from one
      // stop to the next gives a negative difference and not a wrapped one.
      return static_cast<uint8_t>(std::lround(x + (y - x) * f));
    };
    t[static_cast<std::size_t>(k)] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
  }
  return t;
}

const std::array<Rgb, 256>& table() {
  static const std::array<Rgb, 256> t = make_table(palette_stops());
  return t;
}

const std::array<Rgb, 256>& diverging_table() {
  static const std::array<Rgb, 256> t = make_table(diverging_stops());
  return t;
}

}  // namespace

int palette_index(double t) {
  // Written as a negated comparison because a NaN fails t > 0, whereas t <= 0 would let it through
  // to the rounding.
  if (!(t > 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  return static_cast<int>(std::lround(t * 255.0));
}

Rgb palette(double t) { return table()[static_cast<std::size_t>(palette_index(t))]; }
Rgb diverging(double t) { return diverging_table()[static_cast<std::size_t>(palette_index(t))]; }

const std::string& palette_hex(int index) {
  // The strings are made once and kept for the life of the program, so the returned reference
  // stays valid and a caller that writes many cells builds no text per cell.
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
  // A range below a millionth of the values' size is rounding in a flat map:
  // steps that small would need more multiples than a double can count.
  const double size = std::fmax(std::fabs(lo), std::fabs(hi));
  // An empty, reversed, NaN, too large or nearly flat range gets the single tick lo and a step of
  // 1, so step is set on this path too and stays positive for decimals_for().
  if (!(hi > lo) || target < 1 || !tickable(lo, hi) || hi - lo <= size * 1e-6) {
    step = 1;
    t.push_back(lo);
    return t;
  }
  const double raw = (hi - lo) / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
  // The slack lets an end that misses a multiple by rounding alone still count as a tick.
  const double eps = step * 1e-9;
  // Multiples of the step, so that 0.1 + 0.2 style drift never shows in a
  // label. The count is bounded: near the largest double, hi + eps rounds to
  // infinity and no multiple would ever pass it.
  const double first = std::ceil((lo - eps) / step);
  // The step is at least two thirds of raw, so an ordinary range holds at most about 1.5 * target
  // + 1 multiples and ends at the break well before this bound.
  for (int n = 0; n <= 4 * target + 4; ++n) {
    const double v = (first + n) * step;
    if (!(v <= hi + eps) || !std::isfinite(v)) break;
    t.push_back(v);
  }
  return t;
}

bool tickable(double lo, double hi) {
  // Within a quarter of the largest double, the span and a step past either
  // end stay finite.
  const double limit = std::numeric_limits<double>::max() / 4;
  return std::fabs(lo) <= limit && std::fabs(hi) <= limit;
}

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

// The result counts only when true is returned: "12x" stores 12 in v before the leftover character
// makes the call fail.
bool finite_number(std::string_view t, double& v) {
  // from_chars takes a minus sign but no plus sign, so the plus is dropped first.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars also reads "inf" and "nan", which is why the value itself is tested after the
  // parse.
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

std::string num(double v) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so
  // to_chars has room and its error code is not looked at.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A separate overload, because widening to double first would print digits the float never had:
// 0.1f would come out as 0.10000000149011612.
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

// Counts the places down to the first significant digit, which is enough for the steps
// nice_ticks() makes: 0.05 gives floor(-1.3) = -2 and so 2 decimals, while 20 gives 0.
int decimals_for(double step) {
  if (!(step > 0)) return 0;
  // The small addition keeps a power of ten whose logarithm comes out a hair low from being given
  // one decimal too many.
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
      // n is the number of continuation bytes the lead byte calls for; a stray continuation byte
      // or 0xc0 and 0xc1 give 0 and are replaced.
      const std::size_t n = c >= 0xf0 && c < 0xf5   ? 3
                            : c >= 0xe0             ? 2
                            : c >= 0xc2 && c < 0xe0 ? 1
                                                    : 0;
      bool ok = n > 0;
      for (std::size_t k = 1; ok && k <= n; ++k)
        ok = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
      if (ok) {
        o.append(s.substr(i, n + 1));
        // Skips the continuation bytes, and the loop's own step passes the lead byte. On failure
        // only one byte is consumed, so the bytes after it are examined afresh: a lone 0xe9 before
        // "a" gives "?a".
        i += n;
      } else {
        o += '?';
      }
      continue;
    }
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      case '\'':
        o += "&#39;";
        break;
      default:
        // Line breaks count as control characters here and become blanks, so the result stays on
        // one line.
        o += c < 0x20 && c != '\t' ? ' ' : static_cast<char>(c);
    }
  }
  return o;
}

// Visits each square of four neighbouring cell centres, finds where the level crosses its sides,
// and emits one piece for two crossings or two pieces for four. Both v and active must hold cols *
// rows entries. The pieces come out unordered and are left for polylines() to join.
std::vector<Segment> contour(const std::vector<double>& v, const std::vector<char>& active,
                             int cols, int rows, double level) {
  std::vector<Segment> out;
  const auto at = [&](int ix, int iy) {
    return static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(ix - 1);
  };
  // The id of the grid edge from corner (ax, ay) to its neighbour (bx, by).
  const auto edge = [cols](int ax, int ay, int bx, int by) {
    const int x = std::min(ax, bx), y = std::min(ay, by);
    // x stays below cols + 2, so no two corners share a number, and the last bit tells the edge
    // going down from a corner from the one going right. With cols = 3, the edges from corner (2,
    // 1) are 14 to the right and 15 downwards.
    return (static_cast<long>(y) * (cols + 2) + x) * 2 + (ax == bx ? 1 : 0);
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
      // A corner equal to the level counts as above it. Every corner thus has a definite side, the
      // crossings number 0, 2 or 4, and on a crossed edge the two values differ, so the division
      // for f below is not by zero.
      for (int k = 0; k < 4; ++k) up[k] = c[k] >= level;
      double px[4], py[4];
      long id[4];
      int cut[4], n = 0;
      for (int k = 0; k < 4; ++k) {
        const int l = (k + 1) % 4;
        if (up[k] == up[l]) continue;
        // Measured from the edge's lower corner, so that the two squares
        // sharing the edge find the very same point.
        const int a = (cx[k] + cy[k] <= cx[l] + cy[l]) ? k : l, b = a == k ? l : k;
        const double f = (level - c[a]) / (c[b] - c[a]);
        px[k] = cx[a] + (cx[b] - cx[a]) * f;
        py[k] = cy[a] + (cy[b] - cy[a]) * f;
        id[k] = edge(static_cast<int>(cx[a]), static_cast<int>(cy[a]), static_cast<int>(cx[b]),
                     static_cast<int>(cy[b]));
        cut[n++] = k;
      }
      const auto seg = [&](int a, int b) {
        out.push_back({px[a], py[a], px[b], py[b], id[a], id[b]});
      };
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

namespace {

// Douglas-Peucker on points a to b, both already kept: the point farthest from the line through
// them is kept if it exceeds the tolerance, and the two halves are treated the same way. Points
// are x, y pairs in p, while keep has one flag per point. Distances are compared squared and after
// scaling, so tol2 is the squared tolerance in scaled units.
void simplify(const std::vector<double>& p, std::size_t a, std::size_t b, double sx, double sy,
              double tol2, std::vector<char>& keep) {
  if (b <= a + 1) return;
  const double ax = p[2 * a] * sx, ay = p[2 * a + 1] * sy, bx = p[2 * b] * sx,
               by = p[2 * b + 1] * sy;
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double worst = -1;
  std::size_t at = a;
  for (std::size_t i = a + 1; i < b; ++i) {
    const double x = p[2 * i] * sx - ax, y = p[2 * i + 1] * sy - ay;
    double d2;
    // The ends of a closed line coincide and define no direction, so the distance to that shared
    // point is used in its place.
    if (len2 == 0) {
      d2 = x * x + y * y;
    } else {
      const double cr = x * dy - y * dx;
      // The cross product over the length is the perpendicular distance. From (0, 0) to (4, 0),
      // the point (1, 2) gives cr = -8 and d2 = 64 / 16 = 4, a distance of 2.
      d2 = cr * cr / len2;
    }
    if (d2 > worst) worst = d2, at = i;
  }
  if (worst <= tol2) return;
  keep[at] = 1;
  simplify(p, a, at, sx, sy, tol2, keep);
  simplify(p, at, b, sx, sy, tol2, keep);
}

}  // namespace

// Indexes the pieces by the grid edges of their ends, then grows a line from each unused piece in
// both directions until no unused piece meets its end. In a closed ring the forward walk returns
// to the starting edge and adds its point again, so the first and last points are equal and the
// backward walk finds nothing.
std::vector<std::vector<double>> polylines(const std::vector<Segment>& pieces, double sx, double sy,
                                           double tolerance) {
  std::unordered_map<long, std::vector<std::size_t>> at;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    at[pieces[k].e0].push_back(k);
    at[pieces[k].e1].push_back(k);
  }
  std::vector<char> used(pieces.size(), 0);
  std::vector<std::vector<double>> lines;
  // The piece at an edge other than `from`, not yet used.
  const auto next = [&](long e, std::size_t from) -> long {
    for (std::size_t k : at[e])
      if (k != from && !used[k]) return static_cast<long>(k);
    return -1;
  };
  for (std::size_t s = 0; s < pieces.size(); ++s) {
    if (used[s]) continue;
    used[s] = 1;
    // Walk forward from the piece's second end, then backward from its first.
    std::vector<double> fwd{pieces[s].x0, pieces[s].y0, pieces[s].x1, pieces[s].y1};
    std::vector<double> back;
    for (int dir = 0; dir < 2; ++dir) {
      long e = dir == 0 ? pieces[s].e1 : pieces[s].e0;
      std::size_t from = s;
      for (long k; (k = next(e, from)) >= 0;) {
        const Segment& g = pieces[static_cast<std::size_t>(k)];
        used[static_cast<std::size_t>(k)] = 1;
        // Pieces are stored in no agreed direction. The end at edge e is already in the line, so
        // the opposite end is the one to add and to continue from.
        const bool flip = g.e0 != e;
        const double x = flip ? g.x0 : g.x1, y = flip ? g.y0 : g.y1;
        std::vector<double>& to = dir == 0 ? fwd : back;
        to.push_back(x);
        to.push_back(y);
        e = flip ? g.e0 : g.e1;
        from = static_cast<std::size_t>(k);
      }
    }
    std::vector<double> p;
    // The backward walk collected its points moving away from the start, so they are put in
    // reverse, pair by pair, to lead up to the first point of fwd.
    for (std::size_t i = back.size(); i >= 2; i -= 2) {
      p.push_back(back[i - 2]);
      p.push_back(back[i - 1]);
    }
    p.insert(p.end(), fwd.begin(), fwd.end());
    const std::size_t n = p.size() / 2;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    // The sign must be tested before squaring, which would lose it. A tolerance of 0 still drops
    // points lying exactly on a straight run.
    if (tolerance >= 0)
      simplify(p, 0, n - 1, sx, sy, tolerance * tolerance, keep);
    else
      keep.assign(n, 1);
    std::vector<double> q;
    for (std::size_t i = 0; i < n; ++i)
      if (keep[i]) {
        q.push_back(p[2 * i]);
        q.push_back(p[2 * i + 1]);
      }
    lines.push_back(std::move(q));
  }
  return lines;
}

namespace {

// Most significant byte first, the order PNG uses for its sizes and checksums.
void put32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 255);
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
// type must therefore have four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

// Compresses everything in one deflate call, so the size of the input has to fit zlib's uInt. The
// output buffer is sized beforehand from deflateBound and cut to the bytes written afterwards.
std::string deflate_with(std::string_view bytes, int level, int window_bits, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 9, strategy) != Z_OK)
    throw std::runtime_error("zlib: deflateInit2 failed");
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Read before deflateEnd releases the stream, which itself comes before the check so that a
  // failed run frees its memory too.
  const std::size_t n = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib: deflate did not finish");
  out.resize(n);
  return out;
}

}  // namespace

// Text of numbers is mostly digits that repeat only in short runs: favouring
// the code lengths over short matches packs it about a twentieth tighter.
std::string gzip(std::string_view bytes, int level) {
  // Adding 16 to the window bits makes zlib write a gzip header and trailer; plain 15, as in
  // zlib_compress(), gives the zlib wrapper that PNG image data needs.
  return deflate_with(bytes, level, 15 + 16, Z_FILTERED);
}
std::string zlib_compress(std::string_view bytes, int level) {
  return deflate_with(bytes, level, 15, Z_DEFAULT_STRATEGY);
}

// pixels must hold w * h entries, each below colours.size(). Up to 256 colours, a pixel is one
// byte pointing into the palette; beyond that, its three colour bytes are written out.
std::string png(int w, int h, const std::vector<uint16_t>& pixels,
                const std::vector<Rgb>& colours) {
  const bool indexed = colours.size() <= 256;
  const std::size_t bpp = indexed ? 1 : 3;
  // Each row with the filter that leaves the smallest differences (the usual
  // heuristic): none, the pixel to the left, or the pixel above.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(h) * (static_cast<std::size_t>(w) * bpp + 1));
  // prev starts as zeros because PNG treats the row above the first one as zero.
  std::string prev(static_cast<std::size_t>(w) * bpp, '\0'), row(prev.size(), '\0');
  std::string cand[3];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint16_t v = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(x)];
      if (indexed) {
        row[static_cast<std::size_t>(x)] = static_cast<char>(v);
      } else {
        const Rgb c = colours[v];
        row[3 * static_cast<std::size_t>(x)] = static_cast<char>(c.r);
        row[3 * static_cast<std::size_t>(x) + 1] = static_cast<char>(c.g);
        row[3 * static_cast<std::size_t>(x) + 2] = static_cast<char>(c.b);
      }
    }
    long best = -1;
    int pick = 0;
    for (int f = 0; f < 3; ++f) {
      std::string& c = cand[f];
      c.assign(row.size(), '\0');
      long cost = 0;
      for (std::size_t i = 0; i < row.size(); ++i) {
        // f doubles as the PNG filter number written before the row. The left neighbour is bpp
        // bytes back, so that red is compared with red, and counts as zero for the first pixel.
        const char pred = f == 0 ? '\0' : f == 1 ? (i >= bpp ? row[i - bpp] : '\0') : prev[i];
        // The difference wraps modulo 256 and the reader's addition wraps back: 3 after 250 is
        // stored as 9, and 250 + 9 gives 3 again.
        c[i] = static_cast<char>(row[i] - pred);
        // Taken as a signed byte, so that a step of -1, stored as 255, costs 1.
        cost += std::abs(static_cast<int>(static_cast<signed char>(c[i])));
      }
      if (best < 0 || cost < best) best = cost, pick = f;
    }
    raw += static_cast<char>(pick);
    raw += cand[pick];
    // prev receives the unfiltered row, since the filters predict from original bytes; the old
    // buffer is fully overwritten on the next pass.
    prev.swap(row);
  }
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  // Eight bits per sample, colour type 3 (palette) or 2 (RGB), then the standard compression and
  // filter methods and no interlacing. The character list keeps the zero bytes, where a plain
  // literal would end at the first.
  ihdr += std::string{'\x08', indexed ? '\x03' : '\x02', '\0', '\0', '\0'};
  chunk(out, "IHDR", ihdr);
  // The palette has to come before the image data.
  if (indexed) {
    std::string plte;
    for (const Rgb& c : colours)
      plte += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    chunk(out, "PLTE", plte);
  }
  chunk(out, "IDAT", zlib_compress(raw, 9));
  chunk(out, "IEND", "");
  return out;
}

std::string base64(std::string_view b) {
  static const char* d = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  o.reserve((b.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < b.size(); i += 3) {
    // The casts to unsigned char stop bytes from 0x80 up from spreading a sign bit over the other
    // two.
    const uint32_t v = (static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << 16) |
                       (static_cast<uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8) |
                       static_cast<unsigned char>(b[i + 2]);
    o += d[v >> 18];
    o += d[(v >> 12) & 63];
    o += d[(v >> 6) & 63];
    o += d[v & 63];
  }
  // One or two bytes are left over and are padded with zero bits and "=" up to four characters:
  // "Ma" becomes "TWE=", and a single byte ends in two signs.
  if (i < b.size()) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << 16;
    if (i + 1 < b.size()) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8;
    o += d[v >> 18];
    o += d[(v >> 12) & 63];
    o += i + 1 < b.size() ? d[(v >> 6) & 63] : '=';
    o += '=';
  }
  return o;
}

}  // namespace tmx::maps
