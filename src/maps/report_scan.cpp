// What the result files do not say is in the report: the time of every head
// and concentration map, the observation-well tables and the chemical mass
// balance. The report is scanned once, top to bottom; the current pumping
// period follows the "START PUMPING PERIOD NO." pages.
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "maps/run_files.hpp"
#include "model/errors.hpp"

namespace tmx::maps {

namespace {

using Lines = std::vector<std::string_view>;

// Cuts the text into views without copying, so `text` must outlive the result. A last line without
// a line end still counts, and a final line end adds no empty line: "a\nb" and "a\nb\n" both give
// two lines.
Lines split_lines(const std::string& text) {
  Lines out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string_view ln = std::string_view(text).substr(p, e - p);
    // With a carriage return left on, the exact title comparisons and the five-column check of the
    // map rows would fail.
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    out.push_back(ln);
    p = e + 1;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The text of a line after its carriage-control character.
std::string_view body(std::string_view ln) { return trim(ln.empty() ? ln : ln.substr(1)); }

bool new_page(std::string_view ln) { return !ln.empty() && ln[0] == '1'; }

std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> t;
  std::size_t p = 0;
  while (p < s.size()) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
    if (e > p) t.push_back(s.substr(p, e - p));
    p = e;
  }
  return t;
}

// from_chars accepts no leading plus, so one is taken off first. The whole token must be used up:
// "12.5*" is refused, though v may then already hold 12.5.
bool to_double(std::string_view t, double& v) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// "3.0" stops at the point and is refused, and so is a number too large for an int.
bool to_int(std::string_view t, int& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// A field the report could not fit prints as asterisks: no value.
double value_or_nan(std::string_view t) {
  double v;
  return to_double(t, v) ? v : std::numeric_limits<double>::quiet_NaN();
}

// scan() walks the lines by index and hands a table or balance section to table() or balance().
// Both return the index of the last line they used, so that the loop's own increment moves on to
// the first line not yet used.
class Scanner {
 public:
  Scanner(std::string file, const Lines& lines) : file_(std::move(file)), ln_(lines) {}

  ReportScan scan() {
    ReportScan r;
    r.file = file_;
    r.end_line = static_cast<int>(ln_.size());
    // The two vectors grow together: paired[k] tells whether the second header of head_headers[k]
    // has been seen.
    std::vector<Page> head_headers;
    std::vector<bool> paired;
    int period = 1;
    int nmov = 0;    // moves of the latest step whose flow was solved
    int last_n = 0;  // step of the latest concentration page
    Page last_conc, last_oxy;
    for (std::size_t i = 0; i < ln_.size(); ++i) {
      const std::string_view b = body(ln_[i]);
      if (new_page(ln_[i])) {
        if (b == "HEAD DISTRIBUTION - ROW") {
          Page p = header(i, "head report page", false);
          p.period = period;
          // A report after step 0 prints its header twice; the head file's
          // map is written after the second.
          if (p.n != 0) {
            // Example: a first header with n = 5 is stored as unpaired; the next one with the same
            // n and t marks it paired and goes into r.heads. A further identical header would
            // start a new pair, and a first header that never gets its second adds no map.
            if (!head_headers.empty() && !paired.back() && head_headers.back().n == p.n &&
                head_headers.back().t == p.t) {
              paired.back() = true;
              r.heads.push_back(p);
            } else {
              head_headers.push_back(p);
              paired.push_back(false);
            }
          }
          continue;
        }
        if (b == "CONCENTRATION OF CONTAMINANT" || b == "CONCENTRATION OF OXYGEN") {
          const bool oxy = b.back() == 'N';
          Page p = header(i, oxy ? "oxygen map page" : "contaminant map page", true);
          printed_map(i, p);
          p.period = period;
          p.nmov = nmov;
          last_n = p.n;
          (oxy ? last_oxy : last_conc) = p;
          (oxy ? r.oxy : r.conc).push_back(p);
          continue;
        }
      }
      if (b.starts_with("START PUMPING PERIOD NO.")) {
        // The prefix has 24 characters, and starts_with has made sure they are there, so substr
        // cannot throw.
        const auto t = tokens(b.substr(24));
        if (t.empty() || !to_int(t[0], period))
          fail(i, "the period start",
               "expected the period number after 'START PUMPING PERIOD NO.'");
        continue;
      }
      if (b.starts_with("NO. OF PARTICLE MOVES REQUIRED TO COMPLETE THIS TIME STEP")) {
        const std::size_t eq = b.find('=');
        const auto t = tokens(eq == std::string_view::npos ? std::string_view{} : b.substr(eq + 1));
        if (t.empty() || !to_int(t[0], nmov) || nmov < 1)
          fail(i, "the number of particle moves", "expected a whole number of moves after '='");
        continue;
      }
      if (b.starts_with("TIME VERSUS HEAD AND CONCENTRATION")) {
        const bool oxy = b.starts_with("TIME VERSUS HEAD AND CONCENTRATION(O2)");
        // table() has appended its table by the time it returns, so tables.back() is the one to
        // complete.
        i = table(i, oxy, r);
        r.tables.back().period = period;
        r.tables.back().n = last_n;
        r.tables.back().nmov = nmov;
        continue;
      }
      if (b == "CHEMICAL MASS BALANCE" || b == "CHEMICAL MASS BALANCE FOR OXYGEN") {
        // The contaminant title is exactly 21 characters long, so a longer one is the oxygen
        // title.
        const bool oxy = b.size() > 21;
        Balance& bal = oxy ? r.oxy_balance : r.conc_balance;
        bal = Balance{};
        bal.line = static_cast<int>(i) + 1;
        // The balance takes its times from the latest map page of the same solute. With no such
        // page yet, the page line and times stay 0.
        const Page& at = oxy ? last_oxy : last_conc;
        bal.page = at.line;
        bal.t = at.t;
        bal.days = at.days;
        bal.years = at.years;
        i = balance(i, bal);
        continue;
      }
    }
    ending(r);
    return r;
  }

 private:
  // How the report ends: its pages, the last line with text, and the
  // iteration-limit stop.
  void ending(ReportScan& r) const {
    // Walks every line again, because scan() jumps over those that table() and balance() have
    // used, and the last text may be among them.
    for (std::size_t i = 0; i < ln_.size(); ++i) {
      const std::string_view b = body(ln_[i]);
      const int line = static_cast<int>(i) + 1;
      // Comes before the blank test so that a page line with nothing but its "1" still opens a
      // page. Its last line starts as itself and moves down with each line that has text.
      if (new_page(ln_[i])) r.page_starts.push_back({line, line, std::string(b)});
      if (b.empty()) continue;
      r.last_line = line;
      r.last_text = std::string(b);
      if (!r.page_starts.empty()) r.page_starts.back().last = line;
      if (b.starts_with("***   EXECUTION TERMINATED -- MAX. NO. ITERATIONS EXCEEDED"))
        r.terminated = line;
    }
  }

  [[noreturn]] void fail(std::size_t i, const std::string& item, const std::string& what) const {
    throw_input_error(file_, static_cast<int>(i) + 1, 0, item, what);
  }

  // The lines of a page header up to the next page.
  std::size_t header_end(std::size_t i) const {
    // Looks at 15 lines at most after the page line, so a label missing from the header is not
    // picked up from far down the page: for i = 100 the search covers indices 101 to 115.
    std::size_t e = i + 1;
    while (e < ln_.size() && e < i + 16 && !new_page(ln_[e])) ++e;
    return e;
  }

  // The value after "LABEL =" on the line whose text starts with the label.
  std::string_view field(std::size_t i, std::string_view label, const std::string& item) const {
    // The first matching line wins. Matching at the start of the text keeps "TIME(SECONDS)" from
    // taking the value of a "CHEM.TIME(SECONDS)" line.
    for (std::size_t j = i + 1, e = header_end(i); j < e; ++j) {
      const std::string_view b = body(ln_[j]);
      if (!b.starts_with(label)) continue;
      const std::size_t eq = b.find('=', label.size());
      const auto t = tokens(eq == std::string_view::npos ? std::string_view{} : b.substr(eq + 1));
      if (t.empty()) fail(j, item, "expected a value after '" + std::string(label) + " ='");
      return t[0];
    }
    fail(i, item, "expected a line '" + std::string(label) + " = ...' in the page header");
  }

  Page header(std::size_t i, const std::string& item, bool conc) const {
    Page p;
    p.line = static_cast<int>(i) + 1;
    const std::string_view n = field(i, "NUMBER OF TIME STEPS", item);
    if (!to_int(n, p.n) || p.n < 0)
      fail(i, item, "NUMBER OF TIME STEPS: expected an integer, found '" + std::string(n) + "'");
    const auto number = [&](std::string_view label, double& v) {
      const std::string_view t = field(i, label, item);
      if (!to_double(t, v))
        fail(i, item, std::string(label) + ": expected a number, found '" + std::string(t) + "'");
    };
    number(conc ? "CHEM.TIME(SECONDS)" : "TIME(SECONDS)", p.t);
    number(conc ? "CHEM.TIME(DAYS)" : "TIME(DAYS)", p.days);
    number(conc ? "CHEM.TIME(YEARS)" : "TIME(YEARS)", p.years);
    if (conc) {
      const std::string_view m = field(i, "NO. MOVES COMPLETED", item);
      if (!to_int(m, p.imov))
        fail(i, item, "NO. MOVES COMPLETED: expected an integer, found '" + std::string(m) + "'");
    }
    return p;
  }

  // The map rows after a concentration page's header: "0", 30I5 each.
  void printed_map(std::size_t i, Page& p) const {
    // Moves to the first "0" line that has more than its control character. If a new page or the
    // end comes first, the page keeps an empty map and map_line 0.
    std::size_t j = i + 1;
    while (j < ln_.size() && !new_page(ln_[j]) && !(ln_[j].size() > 1 && ln_[j][0] == '0')) ++j;
    for (; j < ln_.size() && ln_[j].size() > 1 && ln_[j][0] == '0'; ++j) {
      const std::string_view row = ln_[j].substr(1);
      std::vector<int> v;
      // Fields are cut by position because wide numbers may touch: "1234512345" is two values. 24
      // cells make 120 characters, and a length that is not a multiple of 5 is no map row.
      bool ok = row.size() % 5 == 0;
      for (std::size_t k = 0; ok && k < row.size(); k += 5) {
        const std::string_view f = trim(row.substr(k, 5));
        int x = 0;
        // The empty test matters: find_first_not_of also returns npos for an empty field, which
        // would then pass as asterisks. As written, a blank field fails to_int and ends the map.
        if (!f.empty() && f.find_first_not_of('*') == std::string_view::npos)
          v.push_back(PRINTED_NONE);
        else if (to_int(f, x))
          v.push_back(x);
        else
          ok = false;
      }
      // A line is added whole or not at all, since its values wait in v until each field has been
      // read.
      if (!ok) break;
      if (p.printed.empty()) p.map_line = static_cast<int>(j) + 1;
      p.printed.insert(p.printed.end(), v.begin(), v.end());
      p.printed_line.insert(p.printed_line.end(), v.size(), static_cast<int>(j) + 1);
    }
  }

  // An observation-well table: per well a header line, the well's number and
  // position, perhaps a note, then rows of slot, head, concentration, years.
  std::size_t table(std::size_t i, bool oxy, ReportScan& r) const {
    ObsTable t;
    t.line = static_cast<int>(i) + 1;
    t.oxygen = oxy;
    const std::string item =
        oxy ? "the oxygen observation-well table" : "the observation-well table";
    std::size_t j = i + 1;
    // Stays false until a well has been stored, which protects wells.back() below from an empty
    // vector.
    bool in_well = false;
    for (; j < ln_.size(); ++j) {
      const std::string_view b = body(ln_[j]);
      if (new_page(ln_[j])) break;
      if (b.empty() || b.starts_with("PUMPING PERIOD NO.") || b.starts_with("TRANSIENT") ||
          b.starts_with("STEADY-STATE") || b.starts_with("** NOTE **") ||
          b.starts_with("OF THE TRANSPORT SUBGRID"))
        continue;
      if (b.starts_with("OBS.WELL NO.")) {
        std::size_t k = j + 1;
        while (k < ln_.size() && body(ln_[k]).empty() && !new_page(ln_[k])) ++k;
        const auto w = k < ln_.size() ? tokens(body(ln_[k])) : std::vector<std::string_view>{};
        int no = 0, ix = 0, iy = 0;
        // X and Y have two columns: beyond 99 they print as asterisks, and the
        // well is then known by its number alone (0 here).
        const auto coord = [](std::string_view field, int& v) {
          if (field.find_first_not_of('*') == std::string_view::npos) return v = 0, true;
          return to_int(field, v);
        };
        if (w.size() != 3 || !to_int(w[0], no) || !coord(w[1], ix) || !coord(w[2], iy))
          fail(k, item, "expected the well's number, X and Y after 'OBS.WELL NO.    X    Y'");
        if (no != static_cast<int>(t.wells.size()) + 1)
          fail(k, item,
               "expected observation well " + std::to_string(t.wells.size() + 1) + ", found well " +
                   std::to_string(no));
        t.wells.push_back({static_cast<int>(k) + 1, ix, iy, {}});
        t.end = static_cast<int>(k) + 1;
        in_well = true;
        j = k;
        continue;
      }
      const auto v = tokens(b);
      int slot = 0;
      if (!in_well || v.size() != 4 || !to_int(v[0], slot)) break;
      // The report's columns are slot, head, concentration, years, but ObsRow holds years before
      // head, hence v[3], v[1], v[2]. The sample's time is left at 0.
      t.wells.back().rows.push_back({static_cast<int>(j) + 1, slot, value_or_nan(v[3]),
                                     value_or_nan(v[1]), value_or_nan(v[2]), 0});
      t.end = static_cast<int>(j) + 1;
    }
    r.tables.push_back(std::move(t));
    // Line j was not used, so scan() gets it next. Even when the table stops at once this returns
    // i, and the scan still moves forward.
    return j - 1;
  }

  // Label-and-value lines up to the last error line of the section.
  std::size_t balance(std::size_t i, Balance& bal) const {
    std::size_t j = i + 1;
    for (; j < ln_.size(); ++j) {
      if (new_page(ln_[j])) break;
      const std::string_view b = body(ln_[j]);
      if (b.empty() || b.starts_with("COMPARE")) continue;
      const std::size_t eq = b.find('=');
      if (eq == std::string_view::npos) break;
      const auto v = tokens(b.substr(eq + 1));
      if (v.size() != 1) fail(j, "the chemical mass balance", "expected one value after '='");
      bal.items.push_back({std::string(trim(b.substr(0, eq))), std::string(v[0])});
      if (b.starts_with("ERROR")) {
        // The second comparison follows only under its condition.
        std::size_t k = j + 1;
        while (k < ln_.size() && body(ln_[k]).empty() && !new_page(ln_[k])) ++k;
        // The section goes on past an ERROR line only when the next line with text opens the
        // "COMPARE INITIAL" part. Otherwise j is the last line used, so it is returned itself, not
        // j - 1.
        if (k >= ln_.size() || !body(ln_[k]).starts_with("COMPARE INITIAL")) return j;
      }
    }
    return j - 1;
  }

  std::string file_;
  const Lines& ln_;
};

}  // namespace

// The text and the lines live here until the scan is done. The result keeps no views, since what
// is taken from the lines is copied into strings or numbers.
ReportScan scan_report(const std::string& path) {
  const std::string text = slurp(path);
  const Lines lines = split_lines(text);
  Scanner sc(path, lines);
  ReportScan r = sc.scan();
  // The empty test comes first because back() on an empty string is undefined.
  r.line_end = text.empty() || text.back() == '\n';
  return r;
}

}  // namespace tmx::maps
