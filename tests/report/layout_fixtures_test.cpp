// Table-driven checks of single fields and whole layouts against the reference
// vectors in tests/data/fixtures (edit_descriptors.tsv, layouts.tsv).
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/layout.hpp"

namespace {

using tmx::Value;

// Runs the layout functions over two fixture tables and compares each result with the quoted text
// in its row. read_tsv supplies the rows without their header and without blank lines, and keeps
// empty columns. Single fields go through row_value to format_field or free_field, while whole
// layouts go through parse_values to render_layout and are compared line by line.
std::vector<std::vector<std::string>> read_tsv(const std::string& file) {
  std::ifstream in(std::string(TERRAMIX_TEST_DATA) + "/fixtures/" + file);
  EXPECT_TRUE(in) << "cannot open " << file;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    // getline stops at LF only, so a CR left here would stick to the last column and hide its
    // closing quote from unquote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> cols;
    std::size_t b = 0;
    for (;;) {
      const std::size_t t = line.find('\t', b);
      // Without a further tab the rest of the line is the last column, and a line that ends in a
      // tab gets an empty one.
      cols.push_back(line.substr(b, t == std::string::npos ? std::string::npos : t - b));
      if (t == std::string::npos) break;
      b = t + 1;
    }
    rows.push_back(std::move(cols));
  }
  return rows;
}

// The quotes protect blanks at either end of a field. Only the outer pair is removed and no
// escapes are decoded.
std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  ADD_FAILURE() << "expected a quoted field: " << s;
  return s;
}

// The value of an edit_descriptors.tsv row: from its bit pattern when given,
// else parsed in the row's own precision.
Value row_value(const std::string& kind, const std::string& text, const std::string& bits) {
  if (kind == "int") return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  if (kind == "real4") {
    if (!bits.empty())
      return std::bit_cast<float>(static_cast<uint32_t>(std::stoul(bits, nullptr, 16)));
    return std::strtof(text.c_str(), nullptr);
  }
  if (!bits.empty())
    return std::bit_cast<double>(static_cast<uint64_t>(std::stoull(bits, nullptr, 16)));
  return std::strtod(text.c_str(), nullptr);
}

TEST(EditDescriptorFixtures, EveryRowGivesTheExpectedField) {
  const auto rows = read_tsv("edit_descriptors.tsv");
  // Keeps a truncated table from passing merely because the loop had little to do.
  ASSERT_GT(rows.size(), 1000u);
  int failures = 0;
  for (const auto& r : rows) {
    ASSERT_GE(r.size(), 6u);
    const std::string& id = r[0];
    const std::string& desc = r[1];
    const Value v = row_value(r[2], r[3], r[4]);
    const std::string expected = unquote(r[5]);
    std::string got;
    // Both names lead to the same call, where the type held in v tells REAL from DOUBLE.
    if (desc == "free-R4" || desc == "free-R8") {
      got = tmx::free_field(v);
    } else {
      got = tmx::format_field(desc, v);
    }
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << id << " " << desc << " " << r[2] << " " << r[3] << "\n  expected \""
                    << expected << "\"\n  got      \"" << got << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
}

// Values of a layouts.tsv row: `I:1..45`, `I:3`, `R4:1.5`, `R8:1e-3`, `A:'text'`.
std::vector<Value> parse_values(const std::string& s, std::deque<std::string>& texts) {
  std::vector<Value> v;
  std::size_t p = 0;
  while (p < s.size()) {
    if (s[p] == ' ') {
      ++p;
      continue;
    }
    const std::size_t colon = s.find(':', p);
    const std::string kind = s.substr(p, colon - p);
    p = colon + 1;
    if (kind == "A") {
      // p stands on the opening quote, and the text runs to the next quote, so it may contain
      // blanks.
      const std::size_t close = s.find('\'', p + 1);
      // The value refers to this string through a view. A deque does not move its elements when it
      // grows at the end, so earlier views stay valid, but the caller must keep texts alive as
      // long as the values.
      texts.push_back(s.substr(p + 1, close - p - 1));
      v.emplace_back(std::string_view(texts.back()));
      p = close + 1;
      continue;
    }
    std::size_t end = s.find(' ', p);
    if (end == std::string::npos) end = s.size();
    const std::string tok = s.substr(p, end - p);
    p = end;
    if (kind == "I") {
      const std::size_t dots = tok.find("..");
      if (dots == std::string::npos) {
        v.emplace_back(static_cast<int32_t>(std::stol(tok)));
      } else {
        // Both ends are included, so I:1..45 gives 45 values.
        const int32_t lo = std::stoi(tok.substr(0, dots)), hi = std::stoi(tok.substr(dots + 2));
        for (int32_t i = lo; i <= hi; ++i) v.emplace_back(i);
      }
    } else if (kind == "R4") {
      v.emplace_back(std::strtof(tok.c_str(), nullptr));
    } else if (kind == "R8") {
      v.emplace_back(std::strtod(tok.c_str(), nullptr));
    } else {
      ADD_FAILURE() << "unknown value kind " << kind;
    }
  }
  return v;
}

std::vector<std::string> split_lines(const std::string& s) {
  // Starts with one line, so an empty string gives one empty line, and a final \n adds an empty
  // line at the end.
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out.emplace_back();
      ++i;
    } else {
      out.back().push_back(s[i]);
    }
  }
  return out;
}

TEST(LayoutFixtures, EveryRowGivesTheExpectedLines) {
  const auto rows = read_tsv("layouts.tsv");
  ASSERT_GT(rows.size(), 20u);
  for (const auto& r : rows) {
    ASSERT_GE(r.size(), 4u);
    std::deque<std::string> texts;
    const std::vector<Value> values = parse_values(r[2], texts);
    const tmx::Rendered got = tmx::render_layout(r[1], values);
    EXPECT_EQ(got.lines, split_lines(unquote(r[3]))) << r[0] << " " << r[1];
    EXPECT_FALSE(got.open) << r[0];
  }
}

}  // namespace
