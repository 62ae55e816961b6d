/*
 * Lets a test set up a run, hand it to the map export and read the products back with code of its
 * own. The run comes either from the simulator, started in the test's folder, or from HandRun,
 * which writes a report and result files whose cell values follow simple formulas that a test can
 * evaluate again. The decoders share helpers: read_vti cuts out the binary part, gives the rest to
 * parse_xml and inflates the blocks, and decode_png inflates its pixel rows the same way. Xml,
 * Image and Vti carry an error string that is empty on success, to be checked before their other
 * fields are used.
 */
#pragma once
// Rig of the terramix-maps tests: a scratch run folder, the two programs run
// through the shell, independent readers of what they write (result files,
// CSV, a small XML parser) and a hand-built run of the asymmetric data set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gzip_text.hpp"
#include "report/layout.hpp"

namespace tmx::test {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  // An empty last field is dropped: "a,b," gives two fields and an empty string gives none. Empty
  // fields before the last separator are kept, and csv_rows relies on this by adding one more
  // separator to each line.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// Every number of a free-format result file, in order (integers included).
inline std::vector<std::string> file_tokens(const fs::path& p) { return words(slurp(p)); }

// Each test gets an empty folder of its own, and the programs run with it as their working
// directory, so plain file names are enough in commands and in read and put.
class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '-';  // parameterised tests: "Test/Case"
    // The process id keeps apart tests that run at the same time in separate processes. The
    // suite's name is not part of the folder name, so equal test names in one process use the same
    // folder one after the other, which is why it is emptied first.
    dir_ = fs::temp_directory_path() / ("tmx-maps-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The folder of a failed test stays on disk, so that its report, messages and exports can be
    // looked at.
    if (!HasFailure()) fs::remove_all(dir_);
  }

  int shell(const std::string& cmd) const {
    // With && the command does not run if the folder cannot be entered. The path stands in single
    // quotes, so it may hold spaces but no single quote.
    const std::string full = "cd '" + dir_.string() + "' && " + cmd;
    const int rc = std::system(full.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  // Runs the simulator on a data set copied into the folder.
  int simulate(const fs::path& dataset, const std::string& report) const {
    fs::copy_file(dataset, dir_ / dataset.filename(), fs::copy_options::overwrite_existing);
    // The simulator reads its answers from standard input, so they are laid down in a file first:
    // the data set's name, the report's name and a y, one to a line. The data set is named without
    // its path because the shell has already changed into the folder.
    put("typed.txt", dataset.filename().string() + "\n" + report + "\ny\n");
    return shell(std::string("'") + TERRAMIX_EXE + "' < typed.txt > console.txt 2>&1");
  }
  // Runs terramix-maps; its messages land in maps.err.
  int maps(const std::string& dataset, const std::string& report) const {
    return shell(std::string("'") + TERRAMIX_MAPS_EXE + "' '" + dataset + "' '" + report +
                 "' > maps.out 2> maps.err");
  }
  std::string read(const std::string& name) const { return slurp(dir_ / name); }
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static fs::path data(const std::string& name) {
    return fs::path(TERRAMIX_TEST_DATA) / "maps" / name;
  }

  fs::path dir_;
};

// ---------------------------------------------------------------------------
// A small XML parser: well-formedness (one root, matched tags, quoted
// attributes, known entities) and the elements with their attributes.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attr;
  // Index of the enclosing element in Xml::el, or -1 for the root. An index stays valid while the
  // vector grows during parsing, where a pointer would not.
  int parent = -1;
  std::string text;  // character data directly inside
};

struct Xml {
  // Elements stand in the order of their start tags, so a parent comes before its children. The
  // pointers that the lookups return point into this vector and last only as long as this object
  // does, unchanged.
  std::vector<XmlElement> el;
  std::string error;  // empty when well-formed

  const XmlElement* by_id(const std::string& id) const {
    for (const XmlElement& e : el)
      if (e.attr.count("id") && e.attr.at("id") == id) return &e;
    // An absent id gives a null pointer, which a test must rule out before it passes the result to
    // children.
    return nullptr;
  }
  // Pointer arithmetic, so e must point into this object's own el and not into that of a copy.
  int index_of(const XmlElement* e) const { return static_cast<int>(e - el.data()); }
  std::vector<const XmlElement*> children(const XmlElement* p, const std::string& name) const {
    std::vector<const XmlElement*> out;
    const int pi = index_of(p);
    for (const XmlElement& e : el)
      if (e.parent == pi && e.name == name) out.push_back(&e);
    return out;
  }
  std::vector<const XmlElement*> all(const std::string& name) const {
    std::vector<const XmlElement*> out;
    for (const XmlElement& e : el)
      if (e.name == name) out.push_back(&e);
    return out;
  }
};

inline Xml parse_xml(const std::string& s) {
  Xml x;
  // Indices of the elements whose end tag is still to come, innermost last. The last one receives
  // character data, becomes the parent of the next start tag and must match the next end tag.
  std::vector<int> open;
  std::size_t p = 0;
  bool root_seen = false;
  // The byte reported is where the current piece of markup or text begins, since p moves on only
  // once that piece is accepted. Elements finished before the error stay in the result.
  const auto fail = [&](const std::string& what) {
    x.error = what + " at byte " + std::to_string(p);
    return x;
  };
  const auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
           c == '.';
  };
  // Accepts the five names that XML predefines and any reference that starts with # and has
  // something after it. References are only checked, not decoded, so text and attribute values
  // keep them as written and a test has to compare with the escaped form.
  const auto entities_ok = [](const std::string& t) {
    for (std::size_t a = t.find('&'); a != std::string::npos; a = t.find('&', a + 1)) {
      const std::size_t e = t.find(';', a);
      if (e == std::string::npos) return false;
      const std::string ref = t.substr(a + 1, e - a - 1);
      if (ref != "amp" && ref != "lt" && ref != "gt" && ref != "quot" && ref != "apos" &&
          !(ref.size() > 1 && ref[0] == '#'))
        return false;
    }
    return true;
  };
  while (p < s.size()) {
    if (s[p] != '<') {
      const std::size_t e = s.find('<', p);
      const std::string t = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
      if (!entities_ok(t)) return fail("bad entity in text");
      if (t.find('>') != std::string::npos) return fail("'>' in text");
      const bool blank = t.find_first_not_of(" \t\r\n") == std::string::npos;
      // White space, such as the newline at the end of the file, is allowed outside the root.
      if (open.empty() && !blank) return fail("text outside the root");
      // Pieces of text around child elements are joined: in an element holding a, a child and then
      // c, text becomes "ac", and the child's own text goes to the child.
      if (!open.empty()) x.el[static_cast<std::size_t>(open.back())].text += t;
      p = e == std::string::npos ? s.size() : e;
      continue;
    }
    if (s.compare(p, 5, "<?xml") == 0) {
      if (p != 0) return fail("XML declaration not at the start");
      const std::size_t e = s.find("?>", p);
      if (e == std::string::npos) return fail("unterminated declaration");
      p = e + 2;
      continue;
    }
    if (s.compare(p, 4, "<!--") == 0) {
      const std::size_t e = s.find("-->", p);
      if (e == std::string::npos) return fail("unterminated comment");
      p = e + 3;
      continue;
    }
    if (s.compare(p, 2, "</") == 0) {
      std::size_t q = p + 2;
      while (q < s.size() && name_char(s[q])) ++q;
      const std::string name = s.substr(p + 2, q - p - 2);
      while (q < s.size() && std::isspace(static_cast<unsigned char>(s[q]))) ++q;
      if (q >= s.size() || s[q] != '>') return fail("bad end tag");
      if (open.empty() || x.el[static_cast<std::size_t>(open.back())].name != name)
        return fail("end tag </" + name + "> does not match");
      open.pop_back();
      p = q + 1;
      continue;
    }
    // Start tag.
    std::size_t q = p + 1;
    while (q < s.size() && name_char(s[q])) ++q;
    XmlElement e;
    e.name = s.substr(p + 1, q - p - 1);
    // Markup such as a DOCTYPE or a CDATA section has no name by these rules and ends the parse
    // here.
    if (e.name.empty()) return fail("empty tag name");
    if (open.empty() && root_seen) return fail("second root element");
    e.parent = open.empty() ? -1 : open.back();
    bool closed = false;
    for (;;) {
      while (q < s.size() && std::isspace(static_cast<unsigned char>(s[q]))) ++q;
      if (q >= s.size()) return fail("unterminated tag");
      if (s[q] == '>') {
        ++q;
        break;
      }
      if (s.compare(q, 2, "/>") == 0) {
        q += 2;
        closed = true;
        break;
      }
      std::size_t a = q;
      while (a < s.size() && name_char(s[a])) ++a;
      const std::string an = s.substr(q, a - q);
      if (an.empty() || a >= s.size() || s[a] != '=')
        return fail("bad attribute in <" + e.name + ">");
      const char quote = s[a + 1];
      if (quote != '"' && quote != '\'') return fail("unquoted attribute " + an);
      const std::size_t end = s.find(quote, a + 2);
      if (end == std::string::npos) return fail("unterminated attribute " + an);
      const std::string val = s.substr(a + 2, end - a - 2);
      if (val.find('<') != std::string::npos || !entities_ok(val))
        return fail("bad attribute value " + an);
      if (e.attr.count(an)) return fail("repeated attribute " + an);
      e.attr[an] = val;
      q = end + 1;
    }
    root_seen = true;
    // The element is stored only after all its attributes were read, and its index goes on the
    // stack only if an end tag is to follow. A self-closed element therefore never becomes a
    // parent.
    x.el.push_back(e);
    if (!closed) open.push_back(static_cast<int>(x.el.size()) - 1);
    p = q;
  }
  if (!open.empty())
    return fail("unclosed <" + x.el[static_cast<std::size_t>(open.back())].name + ">");
  if (!root_seen) return fail("no root element");
  return x;
}

// ---------------------------------------------------------------------------
// A run of tests/data/maps/asym.dat written by hand: the result files and the
// report pages terramix-maps reads, in the layouts the simulator prints. Every
// cell value tells its own position, so a transposed or flipped export shows.
struct HandRun {
  static constexpr int NX = 7, NY = 5, IX1 = 3, IY1 = 2, NMX = 4, NMY = 3;
  static constexpr double PINTS = 3155760.0;  // 0.1 year

  // Here b numbers the time steps from 1 through both periods: step 1, column 3, row 2 gives 90 +
  // 3 + 0.2 + 0.01 = 93.21.
  static double head(int b, int ix, int iy) { return 90 + ix + 0.1 * iy + 0.01 * b; }
  // Eighths are exact in a REAL, so the expected value has no rounding.
  static float conc(int b, int ixs, int iys) {
    // Here b numbers the maps from 1, and ixs and iys count within the subgrid: map 2, column 3,
    // row 1 gives 213 / 8 = 26.625.
    return static_cast<float>(b * 100 + iys * 10 + ixs) / 8;
  }
  static float oxy(int b, int ixs, int iys) {
    // Quarters are exact too. Map 1 starts at 27 / 4 = 6.75, while map 4 is negative throughout,
    // from -0.75 down to -2.5, so signs are exercised as well.
    return static_cast<float>(40 - b * 10 - iys * 2 - ixs) / 4;
  }

  struct Step {
    int period, n;
    double sumt;
  };
  // Steps of one, two and four days in each of the two periods of 0.1 year:
  // the periods end after their three steps, long before 0.1 year, and the
  // clock runs on from where the first period left it.
  static std::vector<Step> steps() {
    std::vector<Step> s;
    double t = 0;
    for (int k = 1; k <= 2; ++k)
      for (int n = 1; n <= 3; ++n) {
        // The shift doubles the step: 1, 2 and 4 days. The steps end at 86400, 259200 and 604800
        // s, then at 691200, 864000 and 1209600 s, and the map times below have to agree with
        // these.
        t += 86400.0 * (1 << (n - 1));
        s.push_back({k, n, t});
      }
    return s;
  }
  // Concentration maps: initial, end of period 1, move 2 of 4 in period 2's
  // first step (7 days and half of its one day), end of period 2.
  struct Map {
    // When imov equals moves the map belongs to the end of its step. Otherwise sumt is still the
    // time at the step's end while sumtch stops at the moves done: 604800 + 2/4 of 86400 = 648000,
    // against 691200.
    int kper, n, imov, moves;
    double sumt;
    float sumtch;
  };
  static std::vector<Map> maps() {
    return {{0, 0, 0, 0, 0, 0},
            {1, 3, 4, 4, 604800, 604800},
            {2, 1, 2, 4, 691200, 648000},
            {2, 3, 4, 4, 1209600, 1209600}};
  }

  // Set the switches before calling write. Without oxygen, ODRIFT.TMX is still written, but empty,
  // and a different data set file is copied.
  bool oxygen = true;  // ODRIFT.TMX, oxygen pages and tables
  bool tables = true;  // observation-well tables
  std::string title =
      "ASYMMETRIC 7 BY 5 GRID WITH A SUBGRID, TWO WELLS AND A WELL ADDED IN PERIOD 2";

  // The lines of each output file, collected in memory and written at the end of write. Nothing
  // clears them, so one object serves for one call of write.
  std::vector<std::string> rep, heads, hdrift, odrift;
  // Text after the equals sign of the time lines. Heads leave two equal entries per step, because
  // head_report prints its header twice; concentrations leave one per contaminant page.
  std::vector<std::string> head_time_text, conc_time_text;  // as printed, for the expectations

  template <class... A>
  static std::vector<std::string> L(std::vector<std::string>& to, const char* layout,
                                    const A&... a) {
    const Values v(a...);
    const auto r = render_layout(layout, v.span());
    to.insert(to.end(), r.lines.begin(), r.lines.end());
    // The new lines are returned as well as appended, so that a caller can pick out a printed
    // number exactly as the layout rendered it.
    return r.lines;
  }
  template <class T>
  static void record(std::vector<std::string>& to, const std::vector<T>& row) {
    const Values v(row);
    const auto lines = free_record(v.span());
    to.insert(to.end(), lines.begin(), lines.end());
  }

  void head_header(int n, double t) {
    L(rep, "'1','HEAD DISTRIBUTION - ROW'");
    L(rep, "1X,'NUMBER OF TIME STEPS = ',I5", int32_t{n});
    const auto tl = L(rep, "8X,'TIME(SECONDS) = ',G12.5", t);
    L(rep, "8X,'TIME(DAYS)    = ',E12.5", static_cast<float>(t / 86400));
    L(rep, "8X,'TIME(YEARS)   = ',E12.5", static_cast<float>(t / 31557600));
    L(rep, "' '");
    if (n != 0) head_time_text.push_back(tl[0].substr(tl[0].find('=') + 1));
  }
  void head_report(int b, int n, double t) {
    std::vector<double> row;
    std::vector<int32_t> rounded;
    // The first pass prints the heads with their decimals, the second the same heads as whole
    // numbers. Only the second writes to the heads file, so each step appears there once.
    for (int pass = 0; pass < 2; ++pass) {
      head_header(n, t);
      for (int iy = 1; iy <= NY; ++iy) {
        row.clear();
        rounded.clear();
        for (int ix = 1; ix <= NX; ++ix) {
          row.push_back(head(b, ix, iy));
          // Adding a half and truncating rounds to the nearest whole number, as heads are positive
          // here: 97.56 in column 7, row 5 of step 6 becomes 98.
          rounded.push_back(static_cast<int32_t>(head(b, ix, iy) + 0.5));
        }
        if (pass == 0) {
          L(rep, "'0',10F12.7", row);
        } else {
          record(heads, row);
          L(rep, "'0',30I4", rounded);
        }
      }
    }
  }
  void conc_page(bool o2, int b, const Map& m) {
    L(rep, o2 ? "'1','CONCENTRATION OF OXYGEN',/" : "'1','CONCENTRATION OF CONTAMINANT',/");
    L(rep, "1X,'NUMBER OF TIME STEPS = ',1I5", int32_t{m.n});
    if (m.n != 0) L(rep, "8X,'DELTA T       = ',1G12.5", 86400.0);
    L(rep, "8X,'TIME(SECONDS) = ',1G12.5", m.sumt);
    const auto tl = L(rep, "' ',2X,'CHEM.TIME(SECONDS) = ',E12.5", m.sumtch);
    L(rep, "3X,'CHEM.TIME(DAYS)    = ',1E12.5", m.sumtch / 86400);
    L(rep, "8X,'TIME(YEARS)   = ',1E12.5", static_cast<float>(m.sumt / 31557600));
    L(rep, "' ',2X,'CHEM.TIME(YEARS)   = ',E12.5", m.sumtch / 31557600);
    L(rep, "1X,' NO. MOVES COMPLETED = ',1I5", int32_t{m.imov});
    L(rep, "' '");
    if (!o2) conc_time_text.push_back(tl[0].substr(tl[0].find('=') + 1));
    auto& file = o2 ? odrift : hdrift;
    // The third number is 0 for a map at the end of its step and the move count otherwise: the map
    // after move 2 of 4 writes 2, the initial map 0.
    record(file, std::vector<int32_t>{m.kper, m.n, m.imov == m.moves ? 0 : m.imov});
    std::vector<float> row;
    std::vector<int32_t> rounded;
    for (int iys = 1; iys <= NMY; ++iys) {
      row.clear();
      rounded.clear();
      for (int ixs = 1; ixs <= NMX; ++ixs) {
        row.push_back(o2 ? oxy(b, ixs, iys) : conc(b, ixs, iys));
        // The cast truncates toward zero, so 26.625 prints as 27 while the negative oxygen values
        // -0.75 and -2.5 print as 0 and -2.
        rounded.push_back(static_cast<int32_t>(row.back() + 0.5f));
      }
      record(file, row);
      L(rep, "'0',30I5", rounded);
    }
  }
  // The scale makes the masses of each map differ, so figures taken from the wrong map show: with
  // 2 the boundaries give 3 in and 0.5 out, and the residual is 0.25. The two percentages stay the
  // same.
  void balance(bool o2, float scale) {
    L(rep, "' '");
    L(rep, o2 ? "' ','CHEMICAL MASS BALANCE FOR OXYGEN'" : "' ','CHEMICAL MASS BALANCE'");
    L(rep, "' '");
    L(rep, o2 ? "8X,'MASS IN BOUDARIES      = ',1E12.5" : "8X,'MASS IN BOUNDARIES     = ',1E12.5",
      1.5f * scale);
    L(rep, "8X,'MASS OUT BOUNDARIES    = ',1E12.5", -0.25f * scale);
    L(rep, "8X,'PRESENT MASS DISSOLVED = ',1E12.5", 42.0f * scale);
    L(rep, "' ',5X,'COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION:'");
    L(rep, "8X,'MASS BALANCE RESIDUAL  = ',1E12.5", 0.125f * scale);
    L(rep, "8X,'ERROR  (AS PERCENT)    = ',1E12.5", 2.5f);
    L(rep, "' ',5X,'COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED:'");
    L(rep, "8X,'ERROR  (AS PERCENT)    = ',1E12.5", -1.25f);
  }
  // Slots 0..3 of both wells; well 2 lies outside the subgrid. One head of
  // period 2 overflows its field and prints as asterisks.
  void table(bool o2, int period) {
    // The 1 in the first column is Fortran carriage control for a new page, as in the layouts that
    // begin with '1'.
    rep.push_back("1" + title);
    L(rep,
      o2 ? "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION(O2) AT SELECTED OBSERVATION POINTS',/,/,15X,"
           "'PUMPING PERIOD NO. ',I4,/,/,/,/"
         : "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION AT SELECTED OBSERVATION POINTS',/,/,15X,"
           "'PUMPING PERIOD NO. ',I4,/,/,/,/",
      int32_t{period});
    L(rep, o2 ? "'0',16X,'TRANSIENT  SOLUTION FOR OXYGEN',/,/,/,/"
              : "'0',16X,'TRANSIENT  SOLUTION',/,/,/,/");
    // Column and row of each well in the full grid. Well 2 sits in column 2, left of the subgrid's
    // first column IX1 = 3, hence its note and zero concentration.
    const int at[2][2] = {{3, 2}, {2, 3}};
    for (int k = 1; k <= 2; ++k) {
      L(rep,
        "'0',20X,'OBS.WELL NO.    X    Y',17X,'N',6X,'HEAD (FT)    CONC.(MG/L)    TIME "
        "(YEARS)',/,/,24X,I3,9X,I2,3X,I2,/,/",
        int32_t{k}, int32_t{at[k - 1][0]}, int32_t{at[k - 1][1]});
      if (k == 2)
        L(rep,
          "' ',3X,'** NOTE **  THIS OBS. WELL IS LOCATED OUTSIDE',/,16X,'OF THE TRANSPORT "
          "SUBGRID'");
      L(rep, "' ',58X,I2,6X,F7.1,8X,F7.1,8X,F7.3", int32_t{0}, 100.0f, o2 ? 2.0f : 0.0f, 0.0f);
      for (int j = 1; j <= 3; ++j) {
        // Both periods lie in one list of six: period 2, slot 2 takes index 4, the fifth step.
        const Step s = steps()[static_cast<std::size_t>((period - 1) * 3 + j - 1)];
        // Printed with one decimal, 1e7 needs ten characters and the field F7.1 has seven.
        const float h = (period == 2 && j == 2 && k == 2) ? 1e7f : obs_head(k, s);
        L(rep, "' ',58X,I2,6X,F7.1,8X,F7.1,8X,F7.3", int32_t{j}, h, obs_conc(o2, k, s),
          static_cast<float>(s.sumt / 31557600));
      }
    }
  }
  static float obs_head(int k, const Step& s) {
    return 100.0f - static_cast<float>(k) * 0.5f - static_cast<float>(s.n) * 0.2f -
           static_cast<float>(s.period - 1);
  }
  static float obs_conc(bool o2, int k, const Step& s) {
    // In well 1 the contaminant counts 1 to 6 through the six steps, so a value names its step.
    // Oxygen falls from 1.9 to 1.7 in each period alike.
    return k == 2 ? 0.0f
           : o2   ? 2.0f - static_cast<float>(s.n) * 0.1f
                  : static_cast<float>(s.n) + 3.0f * static_cast<float>(s.period - 1);
  }

  // The report and the three files, written into `dir`.
  void write(const fs::path& dir) {
    L(rep, "'1',31X,'TERRAMIX II'");
    head_header(0, 0.0);
    // This record has to go in ahead of the first conc_page, which appends its map to the same
    // list. The oxygen file gets no such record.
    record(hdrift, std::vector<int32_t>{3, 2, -NX, NY, 1, 0});
    const auto st = steps();
    const auto mp = maps();
    conc_page(false, 1, mp[0]);
    if (oxygen) conc_page(true, 1, mp[0]);
    // Runs on from 1 to 6 across the periods, in step with the b that head expects.
    int b = 1;
    for (int k = 1; k <= 2; ++k) {
      if (k == 2)
        L(rep, "'1',5X,'START PUMPING PERIOD NO. ',I2,/,/,2X,'NO PARAMETERS REDEFINED',/",
          int32_t{2});
      for (const Step& s : st) {
        if (s.period != k) continue;
        head_report(b, s.n, s.sumt);
        L(rep, "'0',10X,'NO. OF PARTICLE MOVES REQUIRED TO COMPLETE THIS TIME STEP  = ',I4",
          int32_t{4});
        ++b;
        // Map 0 was printed before the first step, so the search starts at 1. The b passed on is
        // the index plus 1, which makes the initial map number 1 in conc and oxy.
        for (std::size_t m = 1; m < mp.size(); ++m)
          if (mp[m].kper == k && mp[m].n == s.n) {
            conc_page(false, static_cast<int>(m) + 1, mp[m]);
            balance(false, static_cast<float>(m));
            if (oxygen) {
              conc_page(true, static_cast<int>(m) + 1, mp[m]);
              balance(true, static_cast<float>(m));
            }
          }
      }
      if (tables) {
        table(false, k);
        if (oxygen) table(true, k);
      }
    }
    const auto put = [&](const std::string& name, const std::vector<std::string>& lines) {
      // Binary mode keeps the carriage return and newline written below exactly as they are on
      // every platform.
      std::ofstream f(dir / name, std::ios::binary);
      for (const std::string& l : lines) f << l << "\r\n";
    };
    put("asym.rep", rep);
    put("HEADS.TMX", heads);
    put("HDRIFT.TMX", hdrift);
    put("ODRIFT.TMX", odrift);
    // Either data set lands under the name asym.dat, so the commands in a test do not depend on
    // the oxygen switch.
    fs::copy_file(
        fs::path(TERRAMIX_TEST_DATA) / "maps" / (oxygen ? "asym.dat" : "asym_nooxygen.dat"),
        dir / "asym.dat", fs::copy_options::overwrite_existing);
  }
};

// The caller must know the exact uncompressed size. Damaged data or another length gives the
// marker text instead of an error: decode_png notices it by its length, while read_vti adds it to
// the array's bytes.
inline std::string inflate_zlib(const std::string& z, std::size_t size) {
  std::string out(size, '\0');
  uLongf n = static_cast<uLongf>(size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                 static_cast<uLong>(z.size())) != Z_OK ||
      n != size)
    return "<corrupt zlib block>";
  return out;
}

inline std::string base64_decode(const std::string& s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    // Six bits come in per character and eight go out as soon as they are there. "TWE=" brings 18
    // bits: "M" and "a" go out, the last two bits are dropped and the padding is skipped. Older
    // bits shift out of the top of acc without harm, as only the lowest are read.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 255);
    }
  }
  return out;
}

// A PNG decoded to "#rrggbb" per pixel, row-major from the top: 8-bit indexed
// or RGB images with any of the five row filters.
struct Image {
  int w = 0, h = 0;
  std::vector<std::string> px;
  std::string error;
  // No range check: x and y count from 0 at the top left and must lie inside the picture.
  const std::string& at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

inline Image decode_png(const std::string& f) {
  Image im;
  const auto u32 = [&](std::size_t p) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(f[p])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(f[p + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(f[p + 2])) << 8) |
           static_cast<unsigned char>(f[p + 3]);
  };
  if (f.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return im.error = "not a PNG", im;
  int type = -1;
  std::string plte, idat;
  // A chunk takes at least 12 bytes: four each for length, kind and checksum, with the data
  // between kind and checksum.
  for (std::size_t p = 8; p + 12 <= f.size();) {
    const uint32_t n = u32(p);
    const std::string kind = f.substr(p + 4, 4), data = f.substr(p + 8, n);
    // The checksum covers the kind and the data but not the length, hence n + 4 bytes from p + 4.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(f.data() + p + 4), n + 4));
    if (crc != u32(p + 8 + n)) return im.error = "bad CRC in " + kind, im;
    if (kind == "IHDR") {
      im.w = static_cast<int>(u32(p + 8));
      im.h = static_cast<int>(u32(p + 12));
      if (data[8] != 8) return im.error = "bit depth", im;
      type = data[9];
    } else if (kind == "PLTE") {
      plte = data;
    } else if (kind == "IDAT") {
      // The pixel data is one zlib stream that may be spread over several chunks, so it is joined
      // before it is inflated.
      idat += data;
    }
    p += 12 + n;
  }
  // Bytes per pixel, which is also the distance to the left neighbour in the filters: 1 for
  // palette indices, 3 for RGB, and 0 marks a type that is refused.
  const std::size_t bpp = type == 3 ? 1 : type == 2 ? 3 : 0;
  if (!bpp) return im.error = "colour type", im;
  const std::size_t stride = static_cast<std::size_t>(im.w) * bpp;
  // Every row has one filter byte in front, so an RGB row of 10 pixels takes 31 bytes.
  const std::string raw = inflate_zlib(idat, static_cast<std::size_t>(im.h) * (stride + 1));
  if (raw.size() != static_cast<std::size_t>(im.h) * (stride + 1))
    return im.error = "bad image data", im;
  // The row above the first one counts as zeros.
  std::vector<unsigned char> prev(stride, 0), cur(stride);
  static const char* d = "0123456789abcdef";
  const auto hex = [&](unsigned char r, unsigned char g, unsigned char b) {
    std::string s = "#";
    for (unsigned char v : {r, g, b}) (s += d[v >> 4]) += d[v & 15];
    return s;
  };
  for (int y = 0; y < im.h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * (stride + 1);
    const int filter = static_cast<unsigned char>(raw[at]);
    for (std::size_t i = 0; i < stride; ++i) {
      const int x = static_cast<unsigned char>(raw[at + 1 + i]);
      // Left, above and above left, taken from bytes already decoded, which is why the bytes must
      // be handled in order. Left of the first pixel they count as 0.
      const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int pr = 0;
      if (filter == 1) pr = a;
      if (filter == 2) pr = b;
      if (filter == 3) pr = (a + b) / 2;
      if (filter == 4) {
        // The Paeth filter takes the neighbour closest to a + b - c, with ties going to a, then b.
        // For a = 10, b = 20, c = 15 the estimate is 15 and c is taken.
        const int q = a + b - c, qa = std::abs(q - a), qb = std::abs(q - b), qc = std::abs(q - c);
        pr = qa <= qb && qa <= qc ? a : qb <= qc ? b : c;
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      cur[i] = static_cast<unsigned char>(x + pr);
    }
    for (int x = 0; x < im.w; ++x) {
      if (bpp == 1) {
        const std::size_t k = 3 * static_cast<std::size_t>(cur[static_cast<std::size_t>(x)]);
        // A palette may hold fewer than 256 colours, so an index can point past its end.
        if (k + 2 >= plte.size()) return im.error = "index outside the palette", im;
        im.px.push_back(hex(static_cast<unsigned char>(plte[k]),
                            static_cast<unsigned char>(plte[k + 1]),
                            static_cast<unsigned char>(plte[k + 2])));
      } else {
        const std::size_t k = 3 * static_cast<std::size_t>(x);
        im.px.push_back(hex(cur[k], cur[k + 1], cur[k + 2]));
      }
    }
    prev = cur;
  }
  return im;
}

// A VTK XML image with raw appended data: the XML part and each array
// decoded through its compressed-block header.
struct Vti {
  Xml xml;
  std::map<std::string, std::string> bytes;  // array name -> its uncompressed bytes
  std::string error;
};

inline Vti read_vti(const std::string& f) {
  Vti v;
  const std::string mark = "<AppendedData encoding=\"raw\">";
  const std::size_t a = f.find(mark);
  if (a == std::string::npos) return v.error = "no appended data", v;
  // The underscore ends the XML side of the section, and the offsets of the arrays count from the
  // byte after it.
  const std::size_t us = f.find('_', a + mark.size());
  // Searched from the end, because the raw bytes before it could happen to contain the same text.
  const std::size_t close = f.rfind("</AppendedData>");
  if (us == std::string::npos || close == std::string::npos || close < us)
    return v.error = "appended data not closed", v;
  // The raw bytes may hold < or &, which parse_xml would reject, so an empty element takes the
  // place of the section. The 15 is the length of its end tag.
  v.xml = parse_xml(f.substr(0, a) + "<AppendedData/>" + f.substr(close + 15));
  if (!v.xml.error.empty()) return v.error = v.xml.error, v;
  const char* base = f.data() + us + 1;
  const std::size_t avail = close - us - 1;
  // Reads eight bytes with the lowest first, whatever the byte order of the machine.
  const auto u64 = [&](std::size_t p) {
    uint64_t x = 0;
    for (int k = 7; k >= 0; --k)
      x = (x << 8) | static_cast<unsigned char>(base[p + static_cast<std::size_t>(k)]);
    return x;
  };
  for (const XmlElement* e : v.xml.all("DataArray")) {
    if (!e->attr.count("offset")) continue;
    std::size_t p = std::stoul(e->attr.at("offset"));
    if (p + 24 > avail) return v.error = "offset beyond the data", v;
    // Each array opens with the number of blocks, their uncompressed size and the size of a
    // shorter last block, then one compressed size per block. With two blocks the data thus begins
    // 24 + 16 = 40 bytes after p.
    const uint64_t nb = u64(p), bs = u64(p + 8), last = u64(p + 16);
    std::size_t q = p + 24 + 8 * nb;
    std::string out;
    for (uint64_t b = 0; b < nb; ++b) {
      const uint64_t cs = u64(p + 24 + 8 * b);
      // A last size of 0 means that the final block is full. For 70000 bytes in blocks of 32768
      // there are three blocks, the last of 4464.
      const uint64_t size = b + 1 == nb && last != 0 ? last : bs;
      if (q + cs > avail) return v.error = "block beyond the data", v;
      out += inflate_zlib(std::string(base + q, cs), size);
      q += cs;
    }
    v.bytes[e->attr.at("Name")] = out;
  }
  return v;
}

template <class T>
std::vector<T> as_values(const std::string& bytes) {
  // Bytes beyond the last whole value are ignored. They are copied rather than cast because a
  // string's data need not be aligned for T, and they are read in the machine's own byte order.
  std::vector<T> v(bytes.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

// Rows of a CSV file after its header, split at commas.
inline std::vector<std::vector<std::string>> csv_rows(const std::string& text,
                                                      std::string* header = nullptr) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = split(text, '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      if (header) *header = lines[0];
      continue;
    }
    // The added comma keeps an empty last field: "a,b," gives three fields rather than two. A
    // blank line between rows gives a row with one empty field.
    std::vector<std::string> f = split(lines[i] + ",", ',');
    rows.push_back(f);
  }
  return rows;
}

}  // namespace tmx::test
