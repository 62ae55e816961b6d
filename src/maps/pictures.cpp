// SVG maps and charts, written as plain text. A map draws its cells in a group
// scaled to cell units (x = IX - 1, y = IY - 1, one unit = XDEL by YDEL feet
// on screen), so cells keep their true proportions and a cell's rectangle is
// found by its indices.
#include "maps/pictures.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "maps/draw.hpp"

namespace tmx::maps {

namespace {

// cell_image writes this same grey as an Rgb for the map itself, while the legend swatch uses this
// string. Change both together or the legend stops matching.
constexpr const char* INACTIVE = "#9e9e9e";
constexpr const char* NO_VALUE = "#ffffff";  // a value the run could not print
constexpr const char* PUMPING = "#d62728";
constexpr const char* INJECTION = "#e7298a";  // outside the palette, unlike blue
constexpr const char* SOURCE_COLOUR = "#e6550d";

// A colour-bar end: the value with as many significant digits as it takes to
// tell the two ends apart (at least four).
std::string end_label(double lo, double hi, double v) {
  // With ends 1000.01 and 1000.02, four and five digits print "1000" twice, and six digits tell
  // them apart, so v is printed with six. Both ends of a bar go through the same search and so get
  // the same precision. Seventeen digits separate any two different doubles; equal ends also stop
  // there.
  for (int digits = 4; digits <= 17; ++digits) {
    char a[48], b[48];
    std::snprintf(a, sizeof a, "%.*g", digits, lo);
    std::snprintf(b, sizeof b, "%.*g", digits, hi);
    if (std::string(a) != b || digits == 17) {
      char o[48];
      std::snprintf(o, sizeof o, "%.*g", digits, v);
      return o;
    }
  }
  return num(v);
}

// A tenth of a pixel is enough for screen positions and keeps the files small. Lengths that get
// multiplied later, such as the cell scale, use more decimals.
std::string px(double v) { return fixed(v, 1); }

std::string text(double x, double y, const std::string& t, const std::string& attrs = "") {
  return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"" + (attrs.empty() ? "" : " " + attrs) +
         ">" + xml_escape(t) + "</text>\n";
}

std::string svg_open(double w, double h) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"" +
         px(w) + "\" height=\"" + px(h) + "\" viewBox=\"0 0 " + px(w) + " " + px(h) +
         "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

// Ticks of row or column numbers at least `min_px` apart.
int index_step(double cell_px, double min_px) {
  // Cells 10 px wide with 22 px wanted give 5: one cell makes 10 px, two make 20, five make 50.
  for (int s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000})
    if (s * cell_px >= min_px) return s;
  return 10000;
}

std::string triangle(double x, double y, double r, bool down, const char* fill) {
  // SVG's y grows downwards, so d = 1 puts the flat edge above the centre and the tip below it,
  // and d = -1 mirrors that.
  const double d = down ? 1 : -1;
  return "<polygon points=\"" + px(x - r) + "," + px(y - d * r * 0.6) + " " + px(x + r) + "," +
         px(y - d * r * 0.6) + " " + px(x) + "," + px(y + d * r) + "\" fill=\"" + fill +
         "\" stroke=\"#000000\" stroke-width=\"0.8\"/>\n";
}

std::string diamond(double x, double y, double r) {
  return "<polygon points=\"" + px(x) + "," + px(y - r) + " " + px(x + r) + "," + px(y) + " " +
         px(x) + "," + px(y + r) + " " + px(x - r) + "," + px(y) +
         "\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"1.2\"/>\n";
}

}  // namespace

double scale_position(const MapPicture& p, double v) {
  switch (p.scale) {
    case Scale::LOG: {
      if (!(p.floor > 0) || !(p.hi > p.floor)) break;
      const double l = std::log10(std::fmax(v, p.floor));
      return (l - std::log10(p.floor)) / (std::log10(p.hi) - std::log10(p.floor));
    }
    case Scale::DIVERGING: {
      const double m = std::fmax(std::fabs(p.lo), std::fabs(p.hi));
      return m > 0 ? 0.5 + v / (2 * m) : 0.5;
    }
    case Scale::LINEAR:
      break;
  }
  return p.hi > p.lo ? (v - p.lo) / (p.hi - p.lo) : 0.0;
}

std::string cell_colour(double v, double lo, double hi) {
  // Tested before the palette index is worked out, because NaN has no place on the scale. A series
  // with a single value has no span to divide by and takes the colour at 0.
  if (!std::isfinite(v)) return NO_VALUE;
  return palette_hex(palette_index(hi > lo ? (v - lo) / (hi - lo) : 0.0));
}

namespace {

// Round contour levels strictly inside the map's own range of active values.
std::vector<double> own_levels(const MapPicture& p, double& step) {
  const Dataset& ds = *p.ds;
  // The values form a row-major array of vrows by vcols. For a subgrid map they start at its own
  // first cell, and ox and oy shift their indices to the grid's: with ix1 = 5, value column 1 is
  // grid column 5.
  const int vcols = p.subgrid ? ds.nmx : ds.nx, vrows = p.subgrid ? ds.nmy : ds.ny;
  const int ox = p.subgrid ? ds.ix1 - 1 : 0, oy = p.subgrid ? ds.iy1 - 1 : 0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int iy = 1; iy <= vrows; ++iy)
    for (int ix = 1; ix <= vcols; ++ix) {
      // Whatever an inactive cell holds must not stretch the range, or levels would be laid where
      // no contour can run.
      if (!ds.active(ix + ox, iy + oy)) continue;
      const double v = (*p.v)[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(vcols) +
                              static_cast<std::size_t>(ix - 1)];
      if (!std::isfinite(v)) continue;
      lo = std::fmin(lo, v);
      hi = std::fmax(hi, v);
    }
  std::vector<double> levels;
  step = 0;
  // Covers a flat map and also one without a usable value, where lo is still +infinity and hi
  // -infinity. The step then stays 0.
  if (!(hi > lo)) return levels;
  // A level equal to an extreme would only touch single cells or trace a plateau. With ticks at 0,
  // 1 and so on to 10 over a range of 0 to 10, the levels 1 to 9 remain.
  for (double l : nice_ticks(lo, hi, 10, step))
    if (l > lo && l < hi) levels.push_back(l);
  return levels;
}

// A cursor (lx, ly) that moves right within x0 to x0 + width and down on wrapping, with the
// finished markup gathered in `o`. legend() fills it by position, so the order of the first five
// fields matters. After the last entry ly is the baseline of the lowest line, from which map_svg
// places the scale bar.
struct Legend {
  double x0, width, lx, ly;
  std::string o;
  int rows = 1;
  // Room for an entry of `label` with a symbol of `sym` px, wrapping to a new line.
  std::pair<double, double> place(const std::string& label, double sym = 14) {
    // Text cannot be measured here, so its width is estimated at 6.3 px a character: "pumping
    // well" takes 14 + 8 + 75.6 + 16 = 113.6 px.
    const double w = sym + 8 + 6.3 * static_cast<double>(label.size()) + 16;
    // The first condition keeps an entry wider than the whole line from wrapping away from a line
    // that is still empty.
    if (lx > x0 && lx + w > x0 + width) {
      lx = x0;
      ly += 20;
      ++rows;
    }
    // Saved before the cursor moves on: the caller draws the symbol at this place, with the
    // label's baseline as its y.
    const std::pair<double, double> at{lx, ly};
    o += text(lx + sym + 4, ly, label);
    lx += w;
    return at;
  }
};

}  // namespace

namespace {

// Where the parts of a map picture go, in px, and where its values lie in the
// grid.
struct MapFrame {
  double W, H;                 // the grid's extent, ft
  double s;                    // px per ft
  double mw, mh;               // the map's size
  double sx, sy;               // px per cell
  double ML, MT;               // the map's left and top margins
  double bar_x, bar_h, bar_w;  // the colour bar
  double legend_y;             // the legend's first line
  double width;                // the picture's width
  int vcols;                   // values per row
  int ox, oy;                  // the grid column and row before the values' first
};

MapFrame frame_of(const MapPicture& p) {
  const Dataset& ds = *p.ds;
  MapFrame f;
  f.W = ds.nx * ds.xdel;
  f.H = ds.ny * ds.ydel;
  f.s = std::fmin(600.0 / f.W, 520.0 / f.H);
  f.mw = f.W * f.s;
  f.mh = f.H * f.s;
  f.sx = ds.xdel * f.s;
  f.sy = ds.ydel * f.s;
  f.ML = 46;
  f.MT = p.site && p.site->given ? 92 : 72;  // room for the corners' site coordinates
  f.bar_x = f.ML + f.mw + 28;
  f.bar_h = std::fmax(f.mh, 180.0);
  f.bar_w = 16;
  f.legend_y = f.MT + std::fmax(f.mh, f.bar_h) + 68;  // the north arrow sits above it
  f.width = std::fmax(f.bar_x + f.bar_w + 90, 620.0);
  f.vcols = p.subgrid ? ds.nmx : ds.nx;
  f.ox = p.subgrid ? ds.ix1 - 1 : 0;
  f.oy = p.subgrid ? ds.iy1 - 1 : 0;
  return f;
}

// What the map shows, for its legend.
struct Shown {
  bool pumping = false, injection = false;                 // wells of either kind
  bool inactive = false;                                   // inactive cells
  bool fixed_head = false, leaky = false, source = false;  // cell marks
  bool contour = false;                                    // a contour line drawn
  bool limit = false;                                      // a limit line drawn
  double level_step = 0;                                   // between contour levels
  int level_decimals = 0;                                  // of the level labels
};

// The shapes of the cell marks, centred on (x, y), half-size q.
std::string mark_square(double x, double y, double q) {
  return "M" + px(x - q) + " " + px(y - q) + "h" + px(2 * q) + "v" + px(2 * q) + "h" + px(-2 * q) +
         "z";
}
std::string mark_circle(double x, double y, double q) {
  return "M" + px(x - q) + " " + px(y) + "a" + px(q) + " " + px(q) + " 0 1 0 " + px(2 * q) + " 0a" +
         px(q) + " " + px(q) + " 0 1 0 " + px(-2 * q) + " 0";
}
std::string mark_cross(double x, double y, double q) {
  return "M" + px(x - q) + " " + px(y - q) + "l" + px(2 * q) + " " + px(2 * q) + "M" + px(x - q) +
         " " + px(y + q) + "l" + px(2 * q) + " " + px(-2 * q);
}

// The colour bar's gradient, the title, and the column and row numbers.
std::string heading(const MapPicture& p, const MapFrame& f) {
  const Dataset& ds = *p.ds;
  const double ML = f.ML, MT = f.MT, sx = f.sx, sy = f.sy;
  std::string o;
  o += "<defs><linearGradient id=\"bar\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
  const auto& stops = p.scale == Scale::DIVERGING ? diverging_stops() : palette_stops();
  for (std::size_t k = 0; k < stops.size(); ++k)
    o += "<stop offset=\"" + fixed(static_cast<double>(k) / 10.0, 1) + "\" stop-color=\"" +
         hex(stops[k]) + "\"/>";
  o += "</linearGradient></defs>\n";

  // Title: the run, then what and when.
  o += text(ML, 22, ds.title, "font-size=\"14\" font-weight=\"bold\"");
  o += text(ML, 40, p.quantity + " (" + p.unit + "), " + p.when);

  // Column and row numbers.
  const int cs = index_step(sx, 22), rs = index_step(sy, 14);
  o += "<g id=\"columns\" text-anchor=\"middle\" font-size=\"10\">\n";
  for (int ix = 1; ix <= ds.nx; ++ix)
    if (ix == 1 || ix % cs == 0) o += text(ML + (ix - 0.5) * sx, MT - 6, std::to_string(ix));
  o += "</g>\n<g id=\"rows\" text-anchor=\"end\" font-size=\"10\">\n";
  for (int iy = 1; iy <= ds.ny; ++iy)
    if (iy == 1 || iy % rs == 0) o += text(ML - 5, MT + (iy - 0.5) * sy + 3.5, std::to_string(iy));
  o += "</g>\n";
  return o;
}

// The cells: one pixel each of an embedded image, scaled to the cells'
// true size and drawn without smoothing, so a map of any size is one element.
std::string cell_image(const MapPicture& p, const MapFrame& f, Shown& shown) {
  const Dataset& ds = *p.ds;
  const int vcols = f.vcols, ox = f.ox, oy = f.oy;
  constexpr uint16_t GREY = 256, WHITE = 257;
  std::vector<uint16_t> code(static_cast<std::size_t>(ds.nx) * static_cast<std::size_t>(ds.ny));
  for (int iy = 1; iy <= ds.ny; ++iy)
    for (int ix = 1; ix <= ds.nx; ++ix) {
      uint16_t& c = code[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(ds.nx) +
                         static_cast<std::size_t>(ix - 1)];
      const int vx = ix - ox, vy = iy - oy;
      const bool inside = !p.subgrid || (vx >= 1 && vx <= ds.nmx && vy >= 1 && vy <= ds.nmy);
      if (!ds.active(ix, iy)) {
        c = GREY;
        shown.inactive = true;
      } else if (!inside) {
        c = WHITE;  // outside the subgrid: the white ground shows
      } else {
        const double v = (*p.v)[static_cast<std::size_t>(vy - 1) * static_cast<std::size_t>(vcols) +
                                static_cast<std::size_t>(vx - 1)];
        c = !std::isfinite(v) ? WHITE : static_cast<uint16_t>(palette_index(scale_position(p, v)));
      }
    }
  // The image's palette holds only the colours used.
  std::vector<int> slot(258, -1);
  std::vector<Rgb> colours;
  for (uint16_t& c : code) {
    if (slot[c] < 0) {
      slot[c] = static_cast<int>(colours.size());
      colours.push_back(c == GREY                     ? Rgb{0x9e, 0x9e, 0x9e}
                        : c == WHITE                  ? Rgb{255, 255, 255}
                        : p.scale == Scale::DIVERGING ? diverging(c / 255.0)
                                                      : palette(c / 255.0));
    }
    c = static_cast<uint16_t>(slot[c]);
  }
  std::string o;
  o += "<image id=\"cells\" x=\"" + px(f.ML) + "\" y=\"" + px(f.MT) + "\" width=\"" +
       fixed(f.mw, 2) + "\" height=\"" + fixed(f.mh, 2) + "\" data-cols=\"" +
       std::to_string(ds.nx) + "\" data-rows=\"" + std::to_string(ds.ny) +
       "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
       "style=\"image-rendering:pixelated\" "
       "xlink:href=\"data:image/png;base64,";
  o += base64(png(ds.nx, ds.ny, code, colours));
  o += "\"/>\n";
  return o;
}

// A rectangle in px that a label must keep clear of.
struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A label of `text` centred at (x, y) on the baseline's middle.
Box label_box(double x, double y, const std::string& text) {
  const double w = 6.0 * static_cast<double>(text.size()) + 6;
  return {x - w / 2, y - 11, x + w / 2, y + 3};
}

// The well marks and their labels, which contour labels keep clear of.
struct WellLabel {
  double x, y;  // the mark's centre
  std::string text;
  Box box;  // mark and label together
};

std::string rate_text(double rate) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3g", rate);
  return b;
}

// Pumping wells "P<number> <rate> ft3/s" (the data set's sign: + withdrawal,
// - injection), observation wells by their number, each label to the right
// of its mark.
std::vector<WellLabel> well_labels(const MapPicture& p, const MapFrame& f) {
  const Dataset& ds = *p.ds;
  const double wr = std::fmax(4.0, std::fmin(7.0, std::fmin(f.sx, f.sy) * 0.4));
  std::vector<WellLabel> out;
  for (const Well& w : ds.wells_of(p.period)) {
    const double x = f.ML + (w.ix - 0.5) * f.sx, y = f.MT + (w.iy - 0.5) * f.sy;
    const std::string t =
        "P" + std::to_string(ds.well_number(w.ix, w.iy)) + " " + rate_text(w.rate) + " ft\u00b3/s";
    const double tw = 5.6 * static_cast<double>(t.size() - 1);
    out.push_back({x, y, t, {x - wr - 1, y - wr - 1, x + wr + 3 + tw, y + wr + 1}});
  }
  for (std::size_t k = 0; k < ds.obs.size(); ++k) {
    const double x = f.ML + (ds.obs[k].ix - 0.5) * f.sx, y = f.MT + (ds.obs[k].iy - 0.5) * f.sy;
    const std::string t = std::to_string(k + 1);
    out.push_back(
        {x,
         y,
         t,
         {x - wr - 1, y - wr - 1, x + wr + 3 + 6.0 * static_cast<double>(t.size()), y + wr + 1}});
  }
  return out;
}

// The lines of one level and their label, placed on the piece nearest the
// middle of the level's pieces whose label keeps clear of every well and
// every label placed before; a level with no such place goes unlabelled
// rather than hide a well.
struct LevelLines {
  std::string path;
  bool drawn = false;
};

LevelLines level_lines(const MapPicture& p, const MapFrame& f, const std::vector<char>& act,
                       int vrows, double level, const std::string& label, double tolerance,
                       std::vector<Box>& taken, std::string& labels) {
  LevelLines out;
  const std::vector<Segment> seg = contour(*p.v, act, f.vcols, vrows, level);
  if (seg.empty()) return out;
  out.drawn = true;
  const auto lines = polylines(seg, f.sx, f.sy, tolerance);
  double mx = 0, my = 0, np = 0;
  for (const auto& l : lines) {
    for (std::size_t i = 0; i < l.size(); i += 2) {
      out.path += (i == 0 ? "M" : "L") + fixed(l[i] - 0.5 + f.ox, 2) + " " +
                  fixed(l[i + 1] - 0.5 + f.oy, 2);
      mx += l[i];
      my += l[i + 1];
      np += 1;
    }
  }
  mx /= np;
  my /= np;
  std::vector<std::pair<double, std::size_t>> order;
  for (std::size_t k = 0; k < seg.size(); ++k) {
    const double dx = ((seg[k].x0 + seg[k].x1) / 2 - mx) * f.sx,
                 dy = ((seg[k].y0 + seg[k].y1) / 2 - my) * f.sy;
    order.push_back({dx * dx + dy * dy, k});
  }
  std::sort(order.begin(), order.end());
  for (const auto& [d, k] : order) {
    const Segment& g = seg[k];
    const double x = f.ML + ((g.x0 + g.x1) / 2 - 0.5 + f.ox) * f.sx;
    const double y = f.MT + ((g.y0 + g.y1) / 2 - 0.5 + f.oy) * f.sy + 3.5;
    const Box b = label_box(x, y, label);
    if (std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return t.overlaps(b); }))
      continue;
    taken.push_back(b);
    labels += text(x, y, label);
    break;
  }
  return out;
}

// The contour lines of the map's own levels (heads and drawdowns) and the
// limit lines asked for, in cell units, with their labels, in px, into `labels`.
std::string contours(const MapPicture& p, const MapFrame& f, Shown& shown, std::string& labels,
                     std::vector<Box>& taken) {
  const Dataset& ds = *p.ds;
  const int vcols = f.vcols, ox = f.ox, oy = f.oy;
  double level_step = 0;
  const std::vector<double> levels = !p.levels.empty() ? p.levels
                                     : p.contours      ? own_levels(p, level_step)
                                                       : std::vector<double>{};
  for (std::size_t k = 1; k < p.levels.size(); ++k)
    if (level_step == 0 || p.levels[k] - p.levels[k - 1] < level_step)
      level_step = p.levels[k] - p.levels[k - 1];
  const int level_decimals = decimals_for(p.levels.size() == 1 ? p.levels[0] : level_step);
  shown.level_step = level_step;
  shown.level_decimals = level_decimals;
  std::string o;
  if (levels.empty() && p.limits.empty()) return o;
  const int vrows = p.subgrid ? ds.nmy : ds.ny;
  std::vector<char> act(static_cast<std::size_t>(vcols) * static_cast<std::size_t>(vrows));
  for (int iy = 1; iy <= vrows; ++iy)
    for (int ix = 1; ix <= vcols; ++ix)
      act[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(vcols) +
          static_cast<std::size_t>(ix - 1)] = ds.active(ix + ox, iy + oy);
  o += "<g id=\"contours\" stroke=\"#000000\" stroke-opacity=\"0.75\" stroke-width=\"1\">\n";
  for (double level : levels) {
    // Lines thinned to within a quarter pixel, points to a hundredth of a cell.
    const LevelLines l =
        level_lines(p, f, act, vrows, level, fixed(level, level_decimals), 0.25, taken, labels);
    if (!l.drawn) continue;
    shown.contour = true;
    o += "<path data-level=\"" + fixed(level, level_decimals) + "\" d=\"" + l.path +
         "\" vector-effect=\"non-scaling-stroke\"/>\n";
  }
  o += "</g>\n";
  if (p.limits.empty()) return o;
  // Limit lines unthinned, so each passes exactly where its level lies
  // between two cell centres.
  o += "<g id=\"limits\" stroke=\"#ffffff\" stroke-width=\"2.2\">\n";
  for (double level : p.limits) {
    const LevelLines l = level_lines(p, f, act, vrows, level, num(level), -1, taken, labels);
    if (!l.drawn) continue;
    shown.limit = true;
    o += "<path data-limit=\"" + num(level) + "\" d=\"" + l.path +
         "\" vector-effect=\"non-scaling-stroke\"/>\n";
    o += "<path d=\"" + l.path +
         "\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-dasharray=\"5 2\" "
         "vector-effect=\"non-scaling-stroke\"/>\n";
  }
  o += "</g>\n";
  return o;
}

// Overlays in cell units, whose strokes keep their screen width: the cell
// lines where cells are large enough, the contours, the subgrid and the
// grid's outline.
std::string overlays(const MapPicture& p, const MapFrame& f, Shown& shown, std::string& labels,
                     std::vector<Box>& taken) {
  const Dataset& ds = *p.ds;
  const double sx = f.sx, sy = f.sy;
  std::string o;
  o += "<g transform=\"translate(" + px(f.ML) + " " + px(f.MT) + ") scale(" + fixed(sx, 4) + " " +
       fixed(sy, 4) + ")\" fill=\"none\">\n";
  if (sx >= 6 && sy >= 6) {
    std::string d;
    for (int ix = 1; ix < ds.nx; ++ix)
      d += "M" + std::to_string(ix) + " 0V" + std::to_string(ds.ny);
    for (int iy = 1; iy < ds.ny; ++iy)
      d += "M0 " + std::to_string(iy) + "H" + std::to_string(ds.nx);
    o += "<path d=\"" + d +
         "\" stroke=\"#ffffff\" stroke-opacity=\"0.35\" stroke-width=\"0.5\" "
         "vector-effect=\"non-scaling-stroke\"/>\n";
  }
  o += contours(p, f, shown, labels, taken);
  if (ds.isub)
    o += "<rect id=\"subgrid\" x=\"" + std::to_string(ds.ix1 - 1) + "\" y=\"" +
         std::to_string(ds.iy1 - 1) + "\" width=\"" + std::to_string(ds.nmx) + "\" height=\"" +
         std::to_string(ds.nmy) +
         "\" stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray=\"6 3\" "
         "vector-effect=\"non-scaling-stroke\"/>\n";
  o += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(ds.nx) + "\" height=\"" +
       std::to_string(ds.ny) +
       "\" stroke=\"#000000\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\"/>\n";
  o += "</g>\n";
  return o;
}

// Cell marks at the cell centres, one path per kind, drawn twice: a white
// halo under a dark line keeps them readable on every colour.
std::string cell_marks(const MapPicture& p, const MapFrame& f, Shown& shown) {
  const Dataset& ds = *p.ds;
  const double sx = f.sx, sy = f.sy;
  const std::vector<uint8_t>& marks = ds.marks_of(p.period);
  const auto mark = [&](int ix, int iy) -> uint8_t {
    return marks.empty()
               ? 0
               : marks[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(ds.nx) +
                       static_cast<std::size_t>(ix - 1)];
  };
  const double r = std::fmax(2.5, std::fmin(6.0, std::fmin(sx, sy) * 0.32));
  std::string fixed_d, leaky_d, source_d;
  for (int iy = 1; iy <= ds.ny; ++iy)
    for (int ix = 1; ix <= ds.nx; ++ix) {
      const uint8_t m = mark(ix, iy);
      if (!m) continue;
      const double x = f.ML + (ix - 0.5) * sx, y = f.MT + (iy - 0.5) * sy;
      if (m & FIXED_HEAD) fixed_d += mark_square(x, y, r * 0.8);
      if (m & LEAKY) leaky_d += mark_circle(x, y, r * 0.75);
      if (m & SOURCE) source_d += mark_cross(x, y, r * 0.7);
    }
  shown.fixed_head = !fixed_d.empty();
  shown.leaky = !leaky_d.empty();
  shown.source = !source_d.empty();
  std::string o;
  const auto halo_path = [&](const char* id, const std::string& d, const char* colour) {
    if (d.empty()) return;
    o += "<g id=\"" + std::string(id) +
         "\" fill=\"none\" stroke-linecap=\"round\">"
         "<path d=\"" +
         d +
         "\" stroke=\"#ffffff\" stroke-width=\"3.2\"/>"
         "<path d=\"" +
         d + "\" stroke=\"" + colour + "\" stroke-width=\"1.4\"/></g>\n";
  };
  halo_path("fixed-head", fixed_d, "#000000");
  halo_path("leaky", leaky_d, "#000000");
  halo_path("sources", source_d, SOURCE_COLOUR);
  return o;
}

// Wells of the period and the observation wells, at their cell centres, each
// with its label.
std::string well_marks(const MapPicture& p, const MapFrame& f, Shown& shown,
                       const std::vector<WellLabel>& labels) {
  const Dataset& ds = *p.ds;
  const double wr = std::fmax(4.0, std::fmin(7.0, std::fmin(f.sx, f.sy) * 0.4));
  const char* halo = "paint-order=\"stroke\" stroke=\"#ffffff\" stroke-width=\"3\"";
  std::string o;
  o += "<g id=\"wells\">\n";
  const std::vector<Well>& wells = ds.wells_of(p.period);
  for (std::size_t k = 0; k < wells.size(); ++k) {
    const Well& w = wells[k];
    const WellLabel& l = labels[k];
    o += triangle(l.x, l.y, wr, /*down=*/w.rate > 0, w.rate > 0 ? PUMPING : INJECTION);
    o += text(l.x + wr + 2, l.y + 4, l.text,
              std::string("class=\"well-label\" font-size=\"10\" ") + halo);
    (w.rate > 0 ? shown.pumping : shown.injection) = true;
  }
  for (std::size_t k = 0; k < ds.obs.size(); ++k) {
    const WellLabel& l = labels[wells.size() + k];
    o += diamond(l.x, l.y, wr * 0.8);
    o += text(l.x + wr * 0.8 + 1, l.y - wr * 0.8, l.text,
              std::string("font-size=\"10\" font-weight=\"bold\" ") + halo);
  }
  o += "</g>\n";
  return o;
}

// Colour bar with its unit; both ends name the series' lowest and highest
// values (a log bar: its floor and highest; a diverging bar: the largest
// size either way), the round ticks between them keep clear of the ends.
std::string colour_bar(const MapPicture& p, const MapFrame& f) {
  const double bar_x = f.bar_x, bar_h = f.bar_h, bar_w = f.bar_w;
  const double bt = f.MT, bb = f.MT + bar_h;
  std::string o;
  o += "<g id=\"colourbar\"" +
       std::string(p.scale == Scale::LOG         ? " data-scale=\"log\""
                   : p.scale == Scale::DIVERGING ? " data-scale=\"diverging\""
                                                 : "") +
       ">\n";
  o += "<rect x=\"" + px(bar_x) + "\" y=\"" + px(bt) + "\" width=\"" + px(bar_w) + "\" height=\"" +
       px(bar_h) + "\" fill=\"url(#bar)\" stroke=\"#000000\" stroke-width=\"0.8\"/>\n";
  o += text(bar_x, bt - 8, p.unit + (p.scale == Scale::LOG ? ", log scale" : ""),
            "font-weight=\"bold\"");
  const auto tick = [&](double y, const std::string& label, const char* cls) {
    o += "<line x1=\"" + px(bar_x + bar_w) + "\" y1=\"" + px(y) + "\" x2=\"" +
         px(bar_x + bar_w + 4) + "\" y2=\"" + px(y) + "\" stroke=\"#000000\"/>\n";
    o += text(bar_x + bar_w + 7, y + 4, label, std::string("class=\"") + cls + "\"");
  };
  const auto y_of = [&](double v) { return bb - scale_position(p, v) * bar_h; };
  if (p.scale == Scale::LOG && p.floor > 0 && p.hi > p.floor) {
    tick(bb, end_label(p.floor, p.hi, p.floor), "end");
    tick(bt, end_label(p.floor, p.hi, p.hi), "end");
    for (double d = std::pow(10.0, std::ceil(std::log10(p.floor))); d < p.hi; d *= 10) {
      const double y = y_of(d);
      if (y > bt + 14 && y < bb - 14) tick(y, num(d), "tick");
    }
  } else if (p.scale == Scale::DIVERGING) {
    const double m = std::fmax(std::fabs(p.lo), std::fabs(p.hi));
    tick(bb, end_label(-m, m, -m), "end");
    tick(bt, end_label(-m, m, m), "end");
    double step = 1;
    const std::vector<double> ticks = nice_ticks(-m, m, 6, step);
    const int dec = decimals_for(step);
    if (m > 0)
      for (double t : ticks) {
        const double y = y_of(t);
        if (y > bt + 14 && y < bb - 14) tick(y, fixed(t, dec), "tick");
      }
  } else {
    tick(bb, end_label(p.lo, p.hi, p.lo), "end");
    tick(bt, end_label(p.lo, p.hi, p.hi), "end");
    double step = 1;
    const std::vector<double> ticks = nice_ticks(p.lo, p.hi, 6, step);
    const int dec = decimals_for(step);
    if (p.hi > p.lo)
      for (double t : ticks) {
        const double y = bb - (t - p.lo) / (p.hi - p.lo) * bar_h;
        if (y > bt + 14 && y < bb - 14) tick(y, fixed(t, dec), "tick");
      }
  }
  o += "</g>\n";
  return o;
}

// North: the columns point `rotation` degrees counter-clockwise from east and
// the rows down the picture, so north is that angle clockwise from the
// picture's up. Without site coordinates the grid is taken as drawn, north up.
std::string north_arrow(const MapPicture& p, const MapFrame& f) {
  const double rot = p.site ? p.site->rotation : 0;
  const double cx = f.bar_x + 8, cy = f.MT + f.bar_h + 44;
  std::string o =
      "<g id=\"north\" transform=\"translate(" + px(cx) + " " + px(cy) + ") rotate(" +
      fixed(rot, 3) +
      ")\"><path d=\"M0 -16L6 8L0 3L-6 8z\" fill=\"#000000\" stroke=\"#ffffff\" "
      "stroke-width=\"0.8\"/>"
      "<text x=\"0\" y=\"-19\" text-anchor=\"middle\" font-weight=\"bold\">N</text></g>\n";
  return o;
}

// The site coordinates of the grid's four outer corners, with its CRS.
std::string site_corners(const MapPicture& p, const MapFrame& f) {
  if (!p.site || !p.site->given) return {};
  const Site& st = *p.site;
  const Dataset& ds = *p.ds;
  const auto at = [&](double u, double v) {
    double x = 0, y = 0;
    st.at(u, v, x, y);
    return fixed(x, 1) + ", " + fixed(y, 1);
  };
  const double W = ds.nx * ds.xdel, H = ds.ny * ds.ydel;
  const char* a = "font-size=\"9\" fill=\"#333333\"";
  std::string o = "<g id=\"site\">\n";
  o += text(f.ML, f.MT - 20, at(0, 0), a);
  o += text(f.ML + f.mw, f.MT - 20, at(W, 0), std::string(a) + " text-anchor=\"end\"");
  o += text(f.ML, f.MT + f.mh + 14, at(0, H), a);
  o += text(f.ML + f.mw, f.MT + f.mh + 14, at(W, H), std::string(a) + " text-anchor=\"end\"");
  o += text(
      f.ML, 56,
      "site coordinates (" + st.unit + ")" + (st.crs.empty() ? "" : ", " + st.crs) +
          ", origin at the outer corner of cell (1,1)" +
          (st.rotation != 0 ? ", columns turned " + num(st.rotation) + "\u00b0 from east" : ""),
      "font-size=\"10\"");
  o += "</g>\n";
  return o;
}

// Legend: only what the map shows.
Legend legend(const MapPicture& p, const MapFrame& f, const Shown& shown) {
  const Dataset& ds = *p.ds;
  Legend lg{f.ML, f.width - f.ML - 10, f.ML, f.legend_y, {}};
  if (shown.pumping) {
    const auto at = lg.place("pumping well");
    lg.o += triangle(at.first + 7, at.second - 4, 5, true, PUMPING);
  }
  if (shown.injection) {
    const auto at = lg.place("injection well");
    lg.o += triangle(at.first + 7, at.second - 4, 5, false, INJECTION);
  }
  if (!ds.obs.empty()) {
    const auto at = lg.place("observation well");
    lg.o += diamond(at.first + 7, at.second - 4, 5);
  }
  const auto legend_halo = [&](const std::string& d, const char* colour) {
    lg.o += "<g fill=\"none\" stroke-linecap=\"round\"><path d=\"" + d +
            "\" stroke=\"#ffffff\" stroke-width=\"3.2\"/><path d=\"" + d + "\" stroke=\"" + colour +
            "\" stroke-width=\"1.4\"/></g>\n";
  };
  if (shown.source) {
    const auto at = lg.place("contaminant source");
    legend_halo(mark_cross(at.first + 7, at.second - 4, 4), SOURCE_COLOUR);
  }
  if (shown.fixed_head) {
    const auto at = lg.place("fixed-head cell");
    legend_halo(mark_square(at.first + 7, at.second - 4, 4.5), "#000000");
  }
  if (shown.leaky) {
    const auto at = lg.place("leaky node");
    legend_halo(mark_circle(at.first + 7, at.second - 4, 4.5), "#000000");
  }
  if (shown.inactive) {
    const auto at = lg.place("inactive cell");
    lg.o += "<rect x=\"" + px(at.first + 2) + "\" y=\"" + px(at.second - 9) +
            "\" width=\"10\" height=\"10\" fill=\"" + INACTIVE +
            "\" stroke=\"#000000\" stroke-width=\"0.6\"/>\n";
  }
  if (shown.limit) {
    std::string list;
    for (double l : p.limits) list += (list.empty() ? "" : ", ") + num(l);
    const auto at = lg.place("limit lines at " + list + " " + p.unit, 22);
    lg.o += "<line x1=\"" + px(at.first) + "\" y1=\"" + px(at.second - 4) + "\" x2=\"" +
            px(at.first + 22) + "\" y2=\"" + px(at.second - 4) +
            "\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-dasharray=\"5 2\"/>\n";
  }
  if (shown.contour) {
    std::string at_levels;
    for (std::size_t k = 0; k < p.levels.size(); ++k)
      at_levels += (k == 0                     ? ""
                    : k + 1 == p.levels.size() ? " and "
                                               : ", ") +
                   fixed(p.levels[k], shown.level_decimals);
    const auto at = lg.place(
        (p.levels.empty() ? "contour every " + fixed(shown.level_step, shown.level_decimals)
                          : "contours at " + at_levels) +
            " " + p.unit,
        22);
    lg.o += "<line x1=\"" + px(at.first) + "\" y1=\"" + px(at.second - 4) + "\" x2=\"" +
            px(at.first + 22) + "\" y2=\"" + px(at.second - 4) +
            "\" stroke=\"#000000\" stroke-opacity=\"0.75\"/>\n";
  }
  if (ds.isub) {
    const auto at =
        lg.place(p.subgrid ? "transport subgrid (values inside only)" : "transport subgrid", 22);
    lg.o += "<line x1=\"" + px(at.first) + "\" y1=\"" + px(at.second - 4) + "\" x2=\"" +
            px(at.first + 22) + "\" y2=\"" + px(at.second - 4) +
            "\" stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
  }
  return lg;
}

// A scale bar of a round length near a quarter of the grid's width, on the
// line at y.
std::string scale_bar(const MapFrame& f, double y2) {
  double dstep = 1;
  const std::vector<double> d = nice_ticks(0, f.W / 4, 1, dstep);
  const double len = dstep * f.s;
  std::string o;
  o += "<path d=\"M" + px(f.ML) + " " + px(y2 - 4) + "V" + px(y2) + "H" + px(f.ML + len) + "V" +
       px(y2 - 4) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
  o += text(f.ML + len + 6, y2, fixed(dstep, decimals_for(dstep)) + " ft");
  return o;
}

}  // namespace

std::string map_svg(const MapPicture& p) {
  const MapFrame f = frame_of(p);
  Shown shown;
  std::string labels;  // the contour labels, drawn above the marks
  const std::vector<WellLabel> wl = well_labels(p, f);
  std::vector<Box> taken;
  for (const WellLabel& l : wl) taken.push_back(l.box);
  std::string o = heading(p, f);
  o += cell_image(p, f, shown);
  o += overlays(p, f, shown, labels, taken);
  o += cell_marks(p, f, shown);
  if (!labels.empty())
    o += "<g id=\"contour-labels\" text-anchor=\"middle\" font-size=\"10\" paint-order=\"stroke\" "
         "stroke=\"#ffffff\" stroke-width=\"3\" fill=\"#000000\">\n" +
         labels + "</g>\n";
  o += well_marks(p, f, shown, wl);
  o += colour_bar(p, f);
  o += north_arrow(p, f);
  o += site_corners(p, f);
  const Legend lg = legend(p, f, shown);
  o += "<g id=\"legend\">\n" + lg.o + "</g>\n";
  const double y2 = lg.ly + 24;
  o += scale_bar(f, y2);
  o += "</svg>\n";
  return svg_open(f.width, y2 + 16) + o;
}

namespace {

constexpr double CHART_ML = 70, CHART_MR = 150, CHART_PW = 520, CHART_PH = 190, CHART_GAP = 46;

// One panel's place on the chart and the ranges its axes span.
struct ChartPanel {
  double py, x0, x1, y0, y1;
  double X(double x) const { return CHART_ML + (x - x0) / (x1 - x0) * CHART_PW; }
  double Y(double y) const { return py + CHART_PH - (y - y0) / (y1 - y0) * CHART_PH; }
};

// The x range shared by every panel.
void chart_x_range(const std::vector<Panel>& panels, double& x0, double& x1) {
  x0 = 1e300, x1 = -1e300;
  for (const Panel& p : panels)
    for (const Curve& c : p.curves)
      for (double x : c.x) {
        x0 = std::fmin(x0, x);
        x1 = std::fmax(x1, x);
      }
  if (!(x1 > x0)) {
    x0 = x0 > 1e299 ? 0 : x0;
    x1 = x0 + 1;
  }
}

// A panel's own y range over its finite values, widened where it is flat.
void panel_y_range(const Panel& p, double& y0, double& y1) {
  y0 = 1e300, y1 = -1e300;
  for (const Curve& c : p.curves)
    for (double y : c.y)
      if (std::isfinite(y)) {
        y0 = std::fmin(y0, y);
        y1 = std::fmax(y1, y);
      }
  if (y0 > y1) y0 = 0, y1 = 1;
  if (!(y1 > y0)) {
    const double pad = y0 == 0 ? 1 : std::fabs(y0) * 0.05;
    y0 -= pad;
    y1 += pad;
  }
}

// The panel's frame, grid lines with their tick labels, the period markers
// and the axis labels.
std::string panel_axes(const ChartPanel& a, const Panel& p, const std::string& x_label,
                       const std::vector<double>& xt, int xd, const std::vector<double>& yt, int yd,
                       const std::vector<Marker>& markers) {
  const double ML = CHART_ML, PW = CHART_PW, PH = CHART_PH, py = a.py;
  std::string o;
  o += "<rect x=\"" + px(ML) + "\" y=\"" + px(py) + "\" width=\"" + px(PW) + "\" height=\"" +
       px(PH) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
  for (double t : xt) {
    o += "<line x1=\"" + px(a.X(t)) + "\" y1=\"" + px(py) + "\" x2=\"" + px(a.X(t)) + "\" y2=\"" +
         px(py + PH) + "\" stroke=\"#dddddd\"/>\n";
    o += text(a.X(t), py + PH + 14, fixed(t, xd), "text-anchor=\"middle\"");
  }
  for (double t : yt) {
    o += "<line x1=\"" + px(ML) + "\" y1=\"" + px(a.Y(t)) + "\" x2=\"" + px(ML + PW) + "\" y2=\"" +
         px(a.Y(t)) + "\" stroke=\"#dddddd\"/>\n";
    o += text(ML - 5, a.Y(t) + 4, fixed(t, yd), "text-anchor=\"end\"");
  }
  for (const Marker& m : markers) {
    if (!(m.x >= a.x0 && m.x <= a.x1)) continue;
    o += "<line class=\"period-start\" x1=\"" + px(a.X(m.x)) + "\" y1=\"" + px(py) + "\" x2=\"" +
         px(a.X(m.x)) + "\" y2=\"" + px(py + PH) +
         "\" stroke=\"#555555\" stroke-dasharray=\"4 3\"/>\n";
    o += text(a.X(m.x) + 3, py + 11, m.label, "font-size=\"10\" fill=\"#555555\"");
  }
  o += text(16, py + PH / 2, p.y_label,
            "text-anchor=\"middle\" transform=\"rotate(-90 16 " + px(py + PH / 2) + ")\"");
  o += text(ML + PW / 2, py + PH + 30, x_label, "text-anchor=\"middle\"");
  return o;
}

// The panel's curves (or points) and their legend entries to the right.
std::string panel_curves(const ChartPanel& a, const Panel& p) {
  const double ML = CHART_ML, PW = CHART_PW;
  std::string o;
  double ly = a.py + 14;
  for (const Curve& c : p.curves) {
    std::string d;
    bool pen = false;
    for (std::size_t k = 0; k < c.x.size(); ++k) {
      if (!std::isfinite(c.y[k])) {
        pen = false;
        continue;
      }
      d += (pen ? "L" : "M") + px(a.X(c.x[k])) + " " + px(a.Y(c.y[k]));
      pen = true;
    }
    if (c.points_only) {
      for (std::size_t k = 0; k < c.x.size(); ++k)
        if (std::isfinite(c.y[k]))
          o += "<rect class=\"observed\" data-name=\"" + xml_escape(c.name) + "\" x=\"" +
               px(a.X(c.x[k]) - 3.5) + "\" y=\"" + px(a.Y(c.y[k]) - 3.5) +
               "\" width=\"7\" height=\"7\" fill=\"#ffffff\" stroke=\"" + c.colour +
               "\" stroke-width=\"1.6\"/>\n";
      o += "<rect x=\"" + px(ML + PW + 18.5) + "\" y=\"" + px(ly - 7.5) +
           "\" width=\"7\" height=\"7\" fill=\"#ffffff\" stroke=\"" + c.colour +
           "\" stroke-width=\"1.6\"/>\n";
      o += text(ML + PW + 36, ly, c.name);
      ly += 16;
      continue;
    }
    o += "<path class=\"curve\" data-name=\"" + xml_escape(c.name) + "\" d=\"" + d +
         "\" fill=\"none\" stroke=\"" + c.colour + "\" stroke-width=\"1.6\"/>\n";
    if (c.x.size() <= 120)
      for (std::size_t k = 0; k < c.x.size(); ++k)
        if (std::isfinite(c.y[k]))
          o += "<circle cx=\"" + px(a.X(c.x[k])) + "\" cy=\"" + px(a.Y(c.y[k])) +
               "\" r=\"2.2\" fill=\"" + c.colour + "\"/>\n";
    o += "<line x1=\"" + px(ML + PW + 12) + "\" y1=\"" + px(ly - 4) + "\" x2=\"" +
         px(ML + PW + 32) + "\" y2=\"" + px(ly - 4) + "\" stroke=\"" + c.colour +
         "\" stroke-width=\"2\"/>\n";
    o += text(ML + PW + 36, ly, c.name);
    ly += 16;
  }
  return o;
}

}  // namespace

std::string chart_svg(const std::vector<std::string>& title, const std::string& x_label,
                      const std::vector<Panel>& panels, const std::vector<Marker>& markers) {
  const double top = 26 + 18.0 * static_cast<double>(title.size());
  const double width = CHART_ML + CHART_PW + CHART_MR;
  const double height = top + static_cast<double>(panels.size()) * (CHART_PH + CHART_GAP) + 20;
  std::string o = svg_open(width, height);
  for (std::size_t k = 0; k < title.size(); ++k)
    o += text(CHART_ML, 22 + 18.0 * static_cast<double>(k), title[k],
              k == 0 ? "font-size=\"14\" font-weight=\"bold\"" : "");

  ChartPanel a{};
  chart_x_range(panels, a.x0, a.x1);
  double xs = 1;
  const std::vector<double> xt = nice_ticks(a.x0, a.x1, 7, xs);
  const int xd = decimals_for(xs);

  a.py = top;
  for (const Panel& p : panels) {
    panel_y_range(p, a.y0, a.y1);
    double ys = 1;
    const std::vector<double> yt = nice_ticks(a.y0, a.y1, 5, ys);
    const int yd = decimals_for(ys);
    o += panel_axes(a, p, x_label, xt, xd, yt, yd, markers);
    o += panel_curves(a, p);
    a.py += CHART_PH + CHART_GAP;
  }
  o += "</svg>\n";
  return o;
}

}  // namespace tmx::maps
