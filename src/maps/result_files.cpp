// Readers of "HEADS.TMX", "HDRIFT.TMX" and "ODRIFT.TMX". The files are
// free-format output records of a known shape (3 DOUBLE, 4 REAL or 6 integers
// a line, each record on new lines), so every line is checked against the
// count the data set implies: a file written for another grid, or cut short,
// is refused at the first line that does not fit instead of being read
// shifted, as the lenient rules of the data-set reader would allow.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "maps/run_files.hpp"
#include "model/errors.hpp"

namespace tmx::maps {

std::string slurp(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw FileError(path + ": is a folder, not a file");
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) throw FileError(path + ": cannot open for reading");
  const std::streamoff size = f.tellg();
  std::string s;
  if (size > 0) {
    s.resize(static_cast<std::size_t>(size));
    f.seekg(0);
    f.read(s.data(), size);
  }
  if (!f) throw FileError(path + ": cannot be read");
  return s;
}

namespace {

enum class Kind { INTEGER, REAL, DOUBLE };

int per_line(Kind k) { return k == Kind::INTEGER ? 6 : k == Kind::REAL ? 4 : 3; }

std::string values(int n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

class RecordReader {
 public:
  // Every record line ends with its line end: a file whose last line has
  // none was cut short, and its last value may have lost digits (1.500000E+01
  // cut by three bytes still reads as a number).
  explicit RecordReader(std::string path) : file_(std::move(path)), text_(slurp(file_)) {
    if (!text_.empty() && text_.back() != '\n') {
      const int last = static_cast<int>(std::count(text_.begin(), text_.end(), '\n')) + 1;
      throw_input_error(file_, last, 0, "the last record",
                        "the file ends inside a line, without its line end: it was cut short");
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }
  int line() const { return line_; }
  const std::string& file() const { return file_; }

  // One record of `count` values into out[0..count); `item` names the values
  // of one line for a message, given the 0-based index of its first and last.
  template <class Item>
  void record(Kind kind, int count, double* out, const Item& item) {
    const int k = per_line(kind);
    for (int first = 0; first < count; first += k) {
      const int want = count - first < k ? count - first : k;
      const int last = first + want - 1;
      std::string_view ln;
      if (!next(ln))
        throw_input_error(file_, line_ + 1, 0, item(first, last),
                          "expected " + values(want) + ", found the end of the file");
      int got = 0;
      std::size_t p = 0;
      for (;;) {
        while (p < ln.size() && (ln[p] == ' ' || ln[p] == '\t')) ++p;
        if (p >= ln.size()) break;
        std::size_t e = p;
        while (e < ln.size() && ln[e] != ' ' && ln[e] != '\t') ++e;
        const std::string_view tok = ln.substr(p, e - p);
        if (got < want && !parse(kind, tok, out[first + got]))
          throw_input_error(
              file_, line_, p + 1, item(first + got, first + got),
              std::string(kind == Kind::INTEGER ? "expected an integer" : "expected a number") +
                  ", found '" + std::string(tok) + "'");
        ++got;
        p = e;
      }
      if (got != want)
        throw_input_error(file_, line_, 0, item(first, last),
                          "expected " + values(want) + ", found " + std::to_string(got));
    }
  }

 private:
  bool next(std::string_view& ln) {
    if (at_end()) return false;
    std::size_t e = text_.find('\n', pos_);
    if (e == std::string::npos) e = text_.size();
    ln = std::string_view(text_).substr(pos_, e - pos_);
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    pos_ = e + 1;
    ++line_;
    return true;
  }
  static bool parse(Kind kind, std::string_view tok, double& v) {
    const char* b = tok.data();
    const char* e = b + tok.size();
    if (*b == '+') ++b;
    if (kind == Kind::INTEGER) {
      int32_t i = 0;
      const auto r = std::from_chars(b, e, i);
      v = i;
      return r.ec == std::errc() && r.ptr == e;
    }
    if (kind == Kind::REAL) {
      // Rounded once from the text to 32 bits, as the value was written.
      float f = 0;
      const auto r = std::from_chars(b, e, f);
      v = f;
      return r.ec == std::errc() && r.ptr == e;
    }
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
  }

  std::string file_;
  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

std::string range(int a, int b) {
  return a == b ? std::to_string(a) : std::to_string(a) + ".." + std::to_string(b);
}

// Reads the row records of one map; `name` is the array's name, `what` the map's.
void read_rows(RecordReader& rd, Kind kind, int cols, int rows, const std::string& name,
               const std::string& what, Block& b) {
  b.v.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  for (int iy = 1; iy <= rows; ++iy) {
    double* row = b.v.data() + static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(cols);
    rd.record(kind, cols, row, [&](int first, int last) {
      return name + "(" + range(first + 1, last + 1) + "," + std::to_string(iy) + ") of " + what;
    });
  }
}

}  // namespace

Series read_heads(const std::string& path, const Dataset& ds) {
  RecordReader rd(path);
  Series s;
  s.file = path;
  s.cols = ds.nx;
  s.rows = ds.ny;
  while (!rd.at_end()) {
    Block b;
    b.line = rd.line() + 1;
    read_rows(rd, Kind::DOUBLE, ds.nx, ds.ny, "HK",
              "head map " + std::to_string(s.blocks.size() + 1), b);
    s.blocks.push_back(std::move(b));
  }
  s.end_line = rd.line();
  return s;
}

Series read_drift(const std::string& path, const Dataset& ds, bool file_header) {
  RecordReader rd(path);
  Series s;
  s.file = path;
  s.cols = ds.nmx;
  s.rows = ds.nmy;
  s.real = true;
  const std::string solute = file_header ? "contaminant" : "oxygen";
  const std::string name = file_header ? "CONC" : "CONCO";
  if (file_header) {
    static const char* const names[] = {"NTIM", "NPMP", "NX", "NY", "NPNT", "NPNTMV"};
    double h[6];
    rd.record(Kind::INTEGER, 6, h, [](int first, int last) {
      return first == last ? std::string(names[first]) + " in the file header"
                           : std::string("the file header (NTIM, NPMP, NX, NY, NPNT, NPNTMV)");
    });
    const auto check = [&](int k, int want) {
      if (static_cast<int>(h[k]) != want)
        throw_input_error(path, rd.line(), 0, std::string(names[k]) + " in the file header",
                          "is " + std::to_string(static_cast<int>(h[k])) + " but the data set " +
                              ds.file + " has " + std::to_string(want) +
                              ": the file belongs to another run");
    };
    check(2, ds.nx_as_read);
    check(3, ds.ny);
  }
  while (!rd.at_end()) {
    const std::string what = solute + " map " + std::to_string(s.blocks.size() + 1);
    Block b;
    b.line = rd.line() + 1;
    double h[3];
    rd.record(Kind::INTEGER, 3, h,
              [&](int, int) { return "the block header (KPER, N, IMOV) of " + what; });
    b.kper = static_cast<int>(h[0]);
    b.n = static_cast<int>(h[1]);
    b.imov = static_cast<int>(h[2]);
    if (b.kper < 0 || b.n < 0 || b.imov < 0)
      throw_input_error(path, rd.line(), 0, "the block header (KPER, N, IMOV) of " + what,
                        "expected three integers of 0 or more");
    read_rows(rd, Kind::REAL, ds.nmx, ds.nmy, name, what, b);
    s.blocks.push_back(std::move(b));
  }
  s.end_line = rd.line();
  return s;
}

}  // namespace tmx::maps
