// The members table. A field is taken as written (blanks around it
// removed), so the text a member's data set receives is the text of the
// table, digit for digit.
#include "ensemble/members.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "model/errors.hpp"
#include "model/freeformat.hpp"

namespace tmx::ensemble {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// One line of fields; false with `what` set when a quote is not closed.
bool split_csv(const std::string& line, std::vector<std::string>& out, std::string& what) {
  out.clear();
  std::string f;
  // quoted means inside the quotes; was_quoted stays set until the next comma, so that blanks
  // after the closing quote are dropped, other text there is refused, and the field is kept
  // untrimmed.
  bool quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one, and the extra step of i skips its second
      // half: "a""b" yields a"b.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        f += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        f += c;
      }
    } else if (c == '"' && trim(f).empty() && !was_quoted) {
      // Blanks before an opening quote are not part of the field. A quote that follows other text
      // is taken literally.
      f.clear();
      quoted = was_quoted = true;
    } else if (c == ',') {
      out.push_back(was_quoted ? f : trim(f));
      f.clear();
      was_quoted = false;
    } else if (was_quoted && c != ' ' && c != '\t') {
      what = "text after a closing quote";
      return false;
    } else if (!was_quoted) {
      f += c;
    }
  }
  if (quoted) {
    what = "a quote that is not closed";
    return false;
  }
  out.push_back(was_quoted ? f : trim(f));
  return true;
}

}  // namespace

// True only if the whole text is a finite number that both from_chars and read_real_text accept. v
// may have been written even when the result is false.
bool plain_number(const std::string& text, double& v) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  // from_chars takes no leading plus, so it is stepped over. The first-character test refuses inf
  // and nan; -inf gets past it and is caught by isfinite.
  if (*b == '+') ++b;
  if (b == e || !(std::isdigit(static_cast<unsigned char>(*b)) || *b == '.' || *b == '-'))
    return false;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  // The data set's reader must take the same text.
  double w = 0;
  return read_real_text(text, w);
}

// The first line that is not blank is the header, and each later one must match its width and hold
// only numbers. Blank lines are skipped but counted, so the line numbers in messages agree with
// the file.
Members read_members(std::istream& in, const std::string& file) {
  Members m;
  m.file = file;
  std::string raw, what;
  int line = 0;
  std::vector<std::string> f;
  bool header = false;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (line == 1 && raw.starts_with("\xEF\xBB\xBF"))
      raw.erase(0, 3);  // a spreadsheet's byte-order mark
    if (trim(raw).empty()) continue;
    if (!split_csv(raw, f, what))
      throw_input_error(file, line, 0, header ? "a member row" : "the header", what);
    if (!header) {
      std::set<std::string> seen;
      for (std::size_t k = 0; k < f.size(); ++k) {
        // WELL(10,6) written without quotes comes apart at its comma.
        if (f[k].find('(') != std::string::npos && f[k].find(')') == std::string::npos &&
            k + 1 < f.size() && f[k + 1].find(')') != std::string::npos &&
            f[k + 1].find('(') == std::string::npos)
          throw_input_error(
              file, line, 0, f[k] + "," + f[k + 1],
              "quote a column name that holds a comma: \"" + f[k] + "," + f[k + 1] + "\"");
        if (f[k].empty())
          throw_input_error(file, line, 0, "column " + std::to_string(k + 1) + " of the header",
                            "expected the name of an item");
        if (!seen.insert(f[k]).second)
          throw_input_error(file, line, 0, f[k], "named twice in the header");
      }
      m.columns = f;
      header = true;
      continue;
    }
    // f.size() is also the index of the first missing column: a row with 2 of 3 fields names
    // columns[2].
    if (f.size() < m.columns.size())
      throw_input_error(file, line, 0, m.columns[f.size()],
                        "missing: the row has " + std::to_string(f.size()) + " of the " +
                            std::to_string(m.columns.size()) + " columns");
    if (f.size() > m.columns.size())
      throw_input_error(file, line, 0, "column " + std::to_string(m.columns.size() + 1),
                        "the row has " + std::to_string(f.size()) +
                            " fields but the header names " + std::to_string(m.columns.size()) +
                            " columns");
    for (std::size_t k = 0; k < f.size(); ++k) {
      double v = 0;
      if (!plain_number(f[k], v))
        throw_input_error(file, line, 0, m.columns[k],
                          f[k].empty() ? "expected a number, found an empty field"
                                       : "expected a number, found '" + f[k] + "'");
    }
    // The text is stored, not v, so the digits stay as written; the line number lets later checks
    // name the row.
    m.rows.push_back({line, f});
  }
  if (!header) throw_input_error(file, line + 1, 0, "the header", "the members file is empty");
  if (m.rows.empty())
    throw_input_error(file, line + 1, 0, "the first member",
                      "the members file has a header but no member");
  return m;
}

Members read_members_file(const std::string& path) {
  std::error_code ec;
  // On some systems a directory opens as a stream without an error, so it is refused before the
  // open.
  if (std::filesystem::is_directory(path, ec))
    throw FileError(path + ": is a folder, not a members file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path + ": cannot open the members file for reading");
  return read_members(in, path);
}

// Quotes a field only when it holds a comma, a quote or a newline, and doubles inner quotes:
// WELL(10,6) becomes "WELL(10,6)".
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) o += c == '"' ? std::string("\"\"") : std::string(1, c);
  return o + "\"";
}

// Only the column names pass through csv_field. Values are written as stored, so they must hold no
// comma or quote, as is true of those admitted by plain_number.
std::string members_csv(const Members& m) {
  std::string o;
  for (std::size_t k = 0; k < m.columns.size(); ++k) o += (k ? "," : "") + csv_field(m.columns[k]);
  o += "\n";
  for (const MemberRow& r : m.rows) {
    for (std::size_t k = 0; k < r.values.size(); ++k) o += (k ? "," : "") + r.values[k];
    o += "\n";
  }
  return o;
}

}  // namespace tmx::ensemble
