// Free-format output records: the field of each kind and the 79-column line
// rule (one leading blank, one blank before every later value on a line).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "report/layout.hpp"

namespace {

using tmx::Value;

// Checks how single values are laid out as free-format fields and how records are broken into
// lines. counts_per_line supports the record tests: each value takes one blank plus its field, so
// a line's length divided by field + 1 is its number of values, and 64 columns of 15-wide fields
// give 4. It suits only records whose fields share one width, so the mixed text and integer
// records are compared as whole strings.
std::vector<std::size_t> counts_per_line(const std::vector<std::string>& lines, std::size_t field) {
  std::vector<std::size_t> n;
  for (const std::string& l : lines) {
    EXPECT_EQ(l[0], ' ');
    // 1 + field + (k - 1) * (field + 1) columns for k values
    EXPECT_EQ((l.size() - 1 + 1) % (field + 1), 0u) << "[" << l << "]";
    n.push_back((l.size()) / (field + 1));
  }
  return n;
}

TEST(FreeField, KindsAndWidths) {
  EXPECT_EQ(tmx::free_field(0.5f), "   5.000000E-01");
  EXPECT_EQ(tmx::free_field(12.5f), "      12.500000");
  EXPECT_EQ(tmx::free_field(int32_t{-42}), "        -42");
  EXPECT_EQ(tmx::free_field(0.5), "  5.000000000000000E-001");
  EXPECT_EQ(tmx::free_field(std::string_view("AB  ")), "AB  ");
}

TEST(FreeField, ValuesThatAreNotFinite) {
  EXPECT_EQ(tmx::free_field(std::numeric_limits<float>::infinity()), "       Infinity");
  EXPECT_EQ(tmx::free_field(-std::numeric_limits<float>::infinity()), "      -Infinity");
  EXPECT_EQ(tmx::free_field(std::numeric_limits<double>::quiet_NaN()),
            std::string(21, ' ') + "NaN");
}

// Four values take 4 * 16 = 64 columns, and a fifth would need 80, one more than the line holds.
TEST(FreeRecord, TenRealsGiveLinesOfFourFourAndTwo) {
  std::vector<float> row;
  for (int i = 1; i <= 10; ++i) row.push_back(static_cast<float>(i));
  const tmx::Values v(row);
  const auto lines = tmx::free_record(v.span());
  EXPECT_EQ(counts_per_line(lines, 15), (std::vector<std::size_t>{4, 4, 2}));
  EXPECT_EQ(lines[2],
            " " + std::string(7, ' ') + "9.000000" + " " + std::string(6, ' ') + "10.000000");
}

// Six values take 6 * 12 = 72 columns, and a seventh would need 84.
TEST(FreeRecord, IntegersSixPerLine) {
  std::vector<int32_t> row;
  for (int32_t i = 1; i <= 13; ++i) row.push_back(i);
  const tmx::Values v(row);
  const auto lines = tmx::free_record(v.span());
  EXPECT_EQ(counts_per_line(lines, 11), (std::vector<std::size_t>{6, 6, 1}));
  EXPECT_EQ(lines[2], "          13");
  EXPECT_EQ(lines[0].size(), 72u);
}

// Three values take 3 * 25 = 75 columns, and a fourth would need 100.
TEST(FreeRecord, DoublesThreePerLine) {
  const std::vector<double> row(7, -1.0);
  const tmx::Values v(row);
  const auto lines = tmx::free_record(v.span());
  EXPECT_EQ(counts_per_line(lines, 24), (std::vector<std::size_t>{3, 3, 1}));
  const std::string f = std::string(6, ' ') + "-1.000000000000000";
  EXPECT_EQ(lines[0], " " + f + " " + f + " " + f);
}

TEST(FreeRecord, TextThenNumberAndLongText) {
  const tmx::Values msg("STEP", int32_t{3});
  EXPECT_EQ(tmx::free_record(msg.span()), (std::vector<std::string>{" STEP           3"}));
  // 67 columns of text leave 12 free: an 11-column integer with its blank does
  // not fit (its width must be smaller than the free columns).
  const std::string text(67, 'x');
  const tmx::Values v(text, int32_t{1});
  EXPECT_EQ(tmx::free_record(v.span()), (std::vector<std::string>{" " + text, "           1"}));
  // One character less: the leading blank and the text take 67 columns, and the integer with its
  // blank takes 12, which fills the line to exactly 79.
  const std::string shorter(66, 'x');
  const tmx::Values w(shorter, int32_t{1});
  EXPECT_EQ(tmx::free_record(w.span()), (std::vector<std::string>{" " + shorter + "           1"}));
}

TEST(FreeRecord, NoValuesIsOneBlankLine) {
  EXPECT_EQ(tmx::free_record({}), (std::vector<std::string>{" "}));
}

}  // namespace
