/*
 * Turns a comma-separated table of field measurements into observations and computes what a
 * finished run gives at the place and time of each. The header settles which field holds which
 * column, and each later row is checked against it as it is read. The second stage takes the
 * parsed rows in order, picks the map series of the row's kind, weighs the cells around the point
 * and interpolates linearly between two maps in time. Unusable input is reported through
 * throw_input_error with file and line, and the code after such a call relies on it not returning.
 */
#include "maps/observed.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "maps/draw.hpp"
#include "model/errors.hpp"
#include "model/model.hpp"

namespace tmx::maps {

namespace {

// The order must match COLUMN_NAMES: a value here indexes both that array and Header::at. NCOLS
// stays last as the count.
enum Col { WELL, X, Y, TIME, KIND, VALUE, WEIGHT, NCOLS };
const char* const COLUMN_NAMES[NCOLS] = {"well", "x", "y", "time_days", "kind", "value", "weight"};

// The text is a view into the table's text, so a Field must not outlive it.
struct Field {
  std::string_view text;
  std::size_t column = 0;  // 1-based column of the field's first character in its line
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line at its commas; blanks around a field and one pair of double
// quotes around it (as spreadsheets write) are removed.
std::vector<Field> fields_of(std::string_view ln) {
  std::vector<Field> out;
  std::size_t p = 0;
  // Each pass adds a field before testing for the end, so a trailing comma yields an empty last
  // field: "a,b," gives three.
  for (;;) {
    std::size_t e = ln.find(',', p);
    if (e == std::string_view::npos) e = ln.size();
    std::size_t a = p, b = e;
    while (a < b && blank(ln[a])) ++a;
    while (b > a && blank(ln[b - 1])) --b;
    // The line is already split here, so quotes do not shield a comma. Blanks inside the quotes
    // stay.
    if (b - a >= 2 && ln[a] == '"' && ln[b - 1] == '"') ++a, --b;
    out.push_back({ln.substr(a, b - a), a + 1});
    if (e == ln.size()) break;
    p = e + 1;
  }
  return out;
}

std::string quoted(std::string_view t) { return "'" + std::string(t) + "'"; }

// Hands out the table's lines as views into the caller's text, which must outlive them.
class TableReader {
 public:
  explicit TableReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF"))
      text_.remove_prefix(3);  // a spreadsheet's byte-order mark
  }

  // The next line that is not blank; false at the end.
  bool next(std::string_view& ln) {
    while (pos_ < text_.size()) {
      std::size_t e = text_.find('\n', pos_);
      if (e == std::string_view::npos) e = text_.size();
      ln = text_.substr(pos_, e - pos_);
      pos_ = e + 1;
      // Blank lines are counted too, so line() gives the line's number in the file.
      ++line_;
      // Without this a CRLF file would leave "\r" on the last field, and its column name would not
      // match.
      if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
      if (ln.find_first_not_of(" \t") != std::string_view::npos) return true;
    }
    return false;
  }
  int line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

// Column index of each known column in the header, -1 where absent.
struct Header {
  int at[NCOLS];
  std::size_t width = 0;
};

// The names must match exactly, in any order. On return TIME, KIND and VALUE are present, together
// with either WELL or both X and Y; read_row indexes its fields relying on that.
Header read_header(std::string_view ln, const std::string& file, int line) {
  Header h;
  for (int& a : h.at) a = -1;
  const std::vector<Field> f = fields_of(ln);
  h.width = f.size();
  for (std::size_t i = 0; i < f.size(); ++i) {
    int c = 0;
    while (c < NCOLS && f[i].text != COLUMN_NAMES[c]) ++c;
    if (c == NCOLS)
      throw_input_error(
          file, line, f[i].column, "the header",
          "expected the columns well (or x and y), time_days, kind, value and an optional "
          "weight, found " +
              quoted(f[i].text));
    if (h.at[c] >= 0)
      throw_input_error(file, line, f[i].column, "the header",
                        "the column " + quoted(f[i].text) + " is named twice");
    h.at[c] = static_cast<int>(i);
  }
  const bool well = h.at[WELL] >= 0, x = h.at[X] >= 0, y = h.at[Y] >= 0;
  if (well && (x || y))
    throw_input_error(file, line, 0, "the header",
                      "expected either a well column or x and y columns, found both");
  if (!well && x != y)
    throw_input_error(file, line, 0, "the header",
                      x ? "an x column needs a y column" : "a y column needs an x column");
  if (!well && !x)
    throw_input_error(file, line, 0, "the header", "expected a well column, or x and y columns");
  for (int c : {TIME, KIND, VALUE})
    if (h.at[c] < 0)
      throw_input_error(file, line, 0, "the header",
                        std::string("expected a column ") + COLUMN_NAMES[c]);
  return h;
}

Observation read_row(std::string_view ln, const Header& h, const std::string& file, int line) {
  const std::vector<Field> f = fields_of(ln);
  // Must come before any field is read: the header's positions are valid indices only in a row of
  // the same width.
  if (f.size() != h.width)
    throw_input_error(file, line, 0, "the observation",
                      "expected " + std::to_string(h.width) + " fields as in the header, found " +
                          std::to_string(f.size()));
  Observation o;
  o.line = line;
  // Call it only for a column the header has; an absent one holds -1, which the cast would turn
  // into a huge index.
  const auto number = [&](Col c, const char* expected) {
    const Field& fd = f[static_cast<std::size_t>(h.at[c])];
    double v = 0;
    if (!finite_number(fd.text, v))
      throw_input_error(file, line, fd.column, COLUMN_NAMES[c],
                        std::string("expected ") + expected + ", found " + quoted(fd.text));
    return v;
  };
  const auto refuse = [&](Col c, const std::string& what) {
    throw_input_error(file, line, f[static_cast<std::size_t>(h.at[c])].column, COLUMN_NAMES[c],
                      what);
  };
  if (h.at[WELL] >= 0) {
    const Field& fd = f[static_cast<std::size_t>(h.at[WELL])];
    int w = 0;
    // The whole field must be the number: "3a" stops short of the end, an overflowing value sets
    // ec, and 0 parses but fails w < 1.
    const auto r = std::from_chars(fd.text.data(), fd.text.data() + fd.text.size(), w);
    if (fd.text.empty() || r.ec != std::errc() || r.ptr != fd.text.data() + fd.text.size() || w < 1)
      refuse(WELL, "expected an observation well's number (1, 2, ...), found " + quoted(fd.text));
    o.well = w;
  } else {
    o.x = number(X, "a distance in ft");
    o.y = number(Y, "a distance in ft");
  }
  o.days = number(TIME, "a time in days");
  if (o.days < 0)
    refuse(TIME, "expected a time of 0 days or more, found " + message_number(o.days));
  {
    const Field& fd = f[static_cast<std::size_t>(h.at[KIND])];
    // Counts through the values of ObservedKind, so a new kind needs this bound, kind_name and the
    // choice of series in simulated_one changed together.
    int k = 0;
    while (k < 4 && fd.text != kind_name(static_cast<ObservedKind>(k))) ++k;
    if (k == 4)
      refuse(KIND, "expected head, drawdown, contaminant or oxygen, found " + quoted(fd.text));
    o.kind = static_cast<ObservedKind>(k);
  }
  o.value = number(VALUE, "a number");
  // An empty weight field is allowed and leaves the weight an Observation starts with.
  if (h.at[WEIGHT] >= 0 && !f[static_cast<std::size_t>(h.at[WEIGHT])].text.empty()) {
    o.weight = number(WEIGHT, "a weight");
    if (!(o.weight > 0))
      refuse(WEIGHT, "expected a weight above 0, found " + message_number(o.weight));
  }
  return o;
}

// The position of a value along one axis of a series: the lower of the two
// cells whose centres bracket it and the share of the upper one. `u` counts
// cells of the series, cell k's centre at k. Between the edge and the
// outermost centre the outermost cell's value holds.
void bracket(double u, int cells, int& k, double& a) {
  if (cells == 1) {
    k = 1;
    a = 0;
    return;
  }
  // With 10 cells, u = 3.25 gives k = 3 and a = 0.25. At the edges u = 0.5 is clamped to k = 1, a
  // = 0, and u = 10.5 to k = 9, a = 1, so cell k + 1 exists in both cases.
  k = static_cast<int>(std::floor(u));
  if (k < 1) k = 1;
  if (k > cells - 1) k = cells - 1;
  a = u - k;
  if (a < 0) a = 0;
  if (a > 1) a = 1;
}

std::string ft(double v) { return message_number(v) + " ft"; }

// One map's value at the point: the active cells among the four around it,
// their bilinear weights scaled to sum to 1.
double in_map(const Block& b, const Series& s, int kx, int ky, const double wt[4]) {
  // The corners must be in the same order as the weights built in simulated_one.
  const int ix[4] = {kx, kx + 1, kx, kx + 1}, iy[4] = {ky, ky, ky + 1, ky + 1};
  double v = 0;
  for (int c = 0; c < 4; ++c) {
    // A corner of weight 0 may be inactive or lie outside the series, so its value is not read.
    if (wt[c] == 0) continue;
    // Cells are numbered from 1 and stored row by row: with 10 columns, cell (3, 2) is at index
    // 12.
    v += wt[c] * b.v[static_cast<std::size_t>(iy[c] - 1) * static_cast<std::size_t>(s.cols) +
                     static_cast<std::size_t>(ix[c] - 1)];
  }
  return v;
}

double simulated_one(const Observation& o, const std::string& file, const Dataset& ds,
                     const RunMaps& run) {
  const TimedSeries& ts = o.kind == ObservedKind::head          ? run.head
                          : o.kind == ObservedKind::drawdown    ? run.drawdown
                          : o.kind == ObservedKind::contaminant ? run.contaminant
                                                                : run.oxygen;
  const std::string kind = kind_name(o.kind);
  if (ts.s == nullptr || ts.s->blocks.empty())
    throw_input_error(file, o.line, 0, "kind", "the run has no " + kind + " maps");
  double x = o.x, y = o.y;
  const char* const where = o.well ? "well" : "x, y";
  if (o.well) {
    if (o.well > static_cast<int>(ds.obs.size()))
      throw_input_error(file, o.line, 0, "well",
                        "the data set " + ds.file + " has " + std::to_string(ds.obs.size()) +
                            " observation wells, not " + std::to_string(o.well));
    const Well& w = ds.obs[static_cast<std::size_t>(o.well - 1)];
    // A well sits at its cell's centre: ix = 4 with 50 ft cells gives 175 ft, which bracket later
    // receives as u = 4.
    x = (w.ix - 0.5) * ds.xdel;
    y = (w.iy - 0.5) * ds.ydel;
  }
  const std::string at =
      o.well ? "well " + std::to_string(o.well) : "(" + ft(x) + ", " + ft(y) + ")";
  // Written as a negated test so that a NaN would be refused too; points on the edge are accepted.
  if (!(x >= 0 && x <= ds.nx * ds.xdel && y >= 0 && y <= ds.ny * ds.ydel))
    throw_input_error(file, o.line, 0, where,
                      at + " lies outside the grid, 0 to " + ft(ds.nx * ds.xdel) + " by 0 to " +
                          ft(ds.ny * ds.ydel));
  // Cell k of the series has its centre at k in u.
  int col0 = 0, row0 = 0;  // primary-grid column and row before the series' first
  if (ts.subgrid) {
    col0 = ds.ix1 - 1;
    row0 = ds.iy1 - 1;
    if (!(x >= col0 * ds.xdel && x <= ds.ix2 * ds.xdel && y >= row0 * ds.ydel &&
          y <= ds.iy2 * ds.ydel))
      throw_input_error(file, o.line, 0, where,
                        at + " lies outside the transport subgrid (columns " +
                            std::to_string(ds.ix1) + " to " + std::to_string(ds.ix2) + ", rows " +
                            std::to_string(ds.iy1) + " to " + std::to_string(ds.iy2) +
                            "), which the " + kind + " maps cover");
  }
  int kx = 0, ky = 0;
  double ax = 0, ay = 0;
  bracket(x / ds.xdel + 0.5 - col0, ts.s->cols, kx, ax);
  bracket(y / ds.ydel + 0.5 - row0, ts.s->rows, ky, ay);
  double wt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
  const int ix[4] = {kx, kx + 1, kx, kx + 1}, iy[4] = {ky, ky, ky + 1, ky + 1};
  double active = 0;
  for (int c = 0; c < 4; ++c) {
    if (c % 2 == 1 && ts.s->cols == 1) wt[c] = 0;
    if (c >= 2 && ts.s->rows == 1) wt[c] = 0;
    // Activity is looked up on the primary grid, hence the offsets. The weight is tested first so
    // that a neighbour beyond a one-cell series is not looked up.
    if (wt[c] != 0 && !ds.active(ix[c] + col0, iy[c] + row0)) wt[c] = 0;
    active += wt[c];
  }
  if (!(active > 0))
    throw_input_error(file, o.line, 0, where,
                      at + " lies amid inactive cells, which have no " + kind);
  // If ax = 0.25, ay = 0.5 and the upper row is inactive, 0.375 and 0.125 remain and become 0.75
  // and 0.25.
  for (double& w : wt) w /= active;

  const double t = o.days * DAY;
  // Needs one time per block in ascending order, since a position found here also indexes the
  // blocks.
  const std::vector<double>& times = ts.t;
  // Times are compared to a part in 10^9 of the run's last map: a time in
  // days written with all its digits lands on its map.
  const double slack = 1e-9 * std::fmax(1.0, std::fabs(times.back()));
  if (t < times.front() - slack || t > times.back() + slack)
    throw_input_error(file, o.line, 0, "time_days",
                      message_number(o.days) + " days lies outside the reported " + kind +
                          " maps, " + message_number(times.front() / DAY) + " to " +
                          message_number(times.back() / DAY) + " days");
  std::size_t k = 0;  // the last map at or before t
  while (k + 1 < times.size() && times[k + 1] <= t + slack) ++k;
  const double v0 = in_map(ts.s->blocks[k], *ts.s, kx, ky, wt);
  // At the last map there is no later one to read, and a time within the slack of a map takes that
  // map's value unchanged.
  if (k + 1 == times.size() || std::fabs(times[k] - t) <= slack) return v0;
  const double v1 = in_map(ts.s->blocks[k + 1], *ts.s, kx, ky, wt);
  // Here times[k] lies before t and times[k + 1] after it, so the divisor is positive. Maps at 100
  // and 200 s with values 10 and 14 give 11 at 125 s.
  const double share = (t - times[k]) / (times[k + 1] - times[k]);
  return v0 + (v1 - v0) * share;
}

}  // namespace

// These names are also the words read_row accepts in the kind column, so changing one changes the
// table format.
const char* kind_name(ObservedKind k) {
  switch (k) {
    case ObservedKind::head:
      return "head";
    case ObservedKind::drawdown:
      return "drawdown";
    case ObservedKind::contaminant:
      return "contaminant";
    case ObservedKind::oxygen:
      return "oxygen";
  }
  return "";
}

Observed parse_observed(std::string_view text, const std::string& file) {
  TableReader rd(text);
  Observed obs;
  obs.file = file;
  std::string_view ln;
  if (!rd.next(ln))
    throw_input_error(
        file, rd.line() + 1, 0, "the header",
        "expected well,time_days,kind,value (or x,y in place of well), found an empty file");
  const Header h = read_header(ln, file, rd.line());
  // Set by the header alone, even if the weight fields of the rows are empty.
  obs.weighted = h.at[WEIGHT] >= 0;
  while (rd.next(ln)) obs.rows.push_back(read_row(ln, h, file, rd.line()));
  if (obs.rows.empty())
    throw_input_error(file, rd.line() + 1, 0, "the observations",
                      "expected a row after the header, found none");
  return obs;
}

Observed read_observed(const std::string& path) { return parse_observed(slurp(path), path); }

// Entry i belongs to obs.rows[i]. The first observation that cannot be placed in the run ends the
// whole call, with no partial result.
std::vector<double> simulated(const Observed& obs, const Dataset& ds, const RunMaps& run) {
  std::vector<double> out;
  out.reserve(obs.rows.size());
  for (const Observation& o : obs.rows) out.push_back(simulated_one(o, obs.file, ds, run));
  return out;
}

}  // namespace tmx::maps
