#pragma once
// Drawing helpers shared by the pictures: the colour palette, tick values,
// number text, XML escaping and head contours.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tmx::maps {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Viridis: perceptually uniform and monotonic in lightness, readable in grey
// and by the colour-blind. Eleven stops, linear in between.
const std::array<Rgb, 11>& palette_stops();
// The colour of t in [0, 1] (clamped), from a 256-entry table: neighbouring
// cells of equal colour can then share one rectangle.
Rgb palette(double t);
// A diverging scale, blue through near-white at 0.5 to red, for values on
// both sides of 0.
const std::array<Rgb, 11>& diverging_stops();
Rgb diverging(double t);
int palette_index(double t);                // the table entry of t, 0..255
const std::string& palette_hex(int index);  // its "#rrggbb"
std::string hex(Rgb c);                     // "#rrggbb"

// Round tick values covering [lo, hi], about `target` of them; `step` receives
// their spacing.
std::vector<double> nice_ticks(double lo, double hi, int target, double& step);
// Whether [lo, hi] can be ticked: the ends, their span and a step beyond
// either end are finite doubles (NaN and values near the largest double are not).
bool tickable(double lo, double hi);

// The shortest text that reads back as the same double (or float).
std::string num(double v);
std::string num(float v);
// v with a fixed number of decimals, for labels and coordinates.
std::string fixed(double v, int decimals);
// Decimals that show a tick spacing exactly enough.
int decimals_for(double step);
// Reads the whole of `t` as a finite number, a leading '+' allowed: the
// numbers of the command line and of the files the user writes.
bool finite_number(std::string_view t, double& v);

// A CSV field: as it stands, or quoted (quotes doubled) when it holds a comma
// or a quote.
std::string csv_field(const std::string& s);

std::string xml_escape(std::string_view s);

// A straight piece of a contour line between two points, in cell-centre
// coordinates (x = IX, y = IY of the cells whose centres it joins).
struct Segment {
  double x0, y0, x1, y1;
  // The grid edges the ends lie on: pieces of one line meet at equal ids.
  long e0 = -1, e1 = -1;
};

// Marching squares over the cell centres of a cols by rows field (row-major,
// top row first); squares touching a cell with active = 0 are skipped. A saddle
// is resolved by the mean of its four corners.
std::vector<Segment> contour(const std::vector<double>& v, const std::vector<char>& active,
                             int cols, int rows, double level);

// The pieces of one level joined into lines and thinned (Douglas-Peucker)
// to within `tolerance` in the units of (x * sx, y * sy): a line that bends
// less than that between two points is drawn straight. Each line is its
// points, x then y, in cell-centre coordinates. A negative tolerance keeps
// every point.
std::vector<std::vector<double>> polylines(const std::vector<Segment>& pieces, double sx, double sy,
                                           double tolerance);

// A PNG image of w by h pixels, row-major from the top. Pixels are indices
// into `colours`; the image is indexed when there are at most 256 of them.
std::string png(int w, int h, const std::vector<uint16_t>& pixels, const std::vector<Rgb>& colours);
std::string base64(std::string_view bytes);

// zlib's deflate: a gzip member, or a zlib stream.
std::string gzip(std::string_view bytes, int level = 6);
std::string zlib_compress(std::string_view bytes, int level = 6);

}  // namespace tmx::maps
