// Layout rules beyond the reference vectors: rounding of exact binary ties,
// scale factors, groups, literals, the open console line, value kinds and the
// parser's refusals with their texts.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/layout.hpp"

namespace {

using tmx::Value;

struct Case {
  const char* layout;
  std::vector<Value> values;
  std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.layout; }

class LayoutRule : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutRule, Renders) {
  const Case& c = GetParam();
  const tmx::Rendered r = tmx::render_layout(c.layout, c.values);
  EXPECT_EQ(r.lines, c.lines) << c.layout;
  EXPECT_FALSE(r.open);
}

// Expected texts worked out by hand from the exact binary values.
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutRule,
    ::testing::Values(
        // Exact ties round away from zero, also left of the point and in E form.
        Case{"F5.0", {2.5}, {"   3."}}, Case{"F5.0", {-0.5f}, {"  -1."}},
        Case{"F5.0", {9.5}, {"  10."}}, Case{"F6.1", {0.25}, {"   0.3"}},
        Case{"F7.2", {-9.995}, {"  -9.99"}},   // DOUBLE 9.995 is 9.99499999...
        Case{"F7.3", {9.9995f}, {" 10.000"}},  // REAL 9.9995 is 9.99950027...
        Case{"E9.1", {25.0}, {"  0.3E+02"}}, Case{"E9.1", {15.0}, {"  0.2E+02"}},
        Case{"1PE9.1", {2.25}, {"  2.3E+00"}},
        Case{"1PE9.1", {9.95}, {"  9.9E+00"}},  // 9.95 below the tie
        Case{"1PE9.1", {9.75}, {"  9.8E+00"}}, Case{"E10.2", {0.995}, {"  0.99E+00"}},
        Case{"1PE10.2", {9.995e-3}, {"  1.00E-02"}}, Case{"E9.2", {99.5}, {" 0.10E+03"}},
        // Scale factors: negative and larger than one; F is never scaled.
        Case{"-1PE12.4", {25.0}, {"  0.0250E+03"}}, Case{"2PE12.4", {25.0}, {"  25.000E+00"}},
        Case{"2P,F6.2,E10.3", {1.5, 1.5}, {"  1.50 15.00E-01"}},
        // Exponent width given: Ew.dEe.
        Case{"E12.4E3", {1.5e-7}, {" 0.1500E-006"}}, Case{"E10.4E1", {1.5e-17}, {"**********"}},
        // An integer through a real descriptor prints its value.
        Case{"F6.2", {int32_t{3}}, {"  3.00"}},
        // Groups, counts on X and slash, comma-free items, doubled quotes.
        Case{"(' ',2(I2,'x'))", {int32_t{1}, int32_t{2}}, {"  1x 2x"}},
        Case{"' ',2(I2,'x')", {int32_t{1}, int32_t{2}, int32_t{3}}, {"  1x 2x", "  3x"}},
        Case{"'a'3/'b'", {}, {"a", "", "", "b"}}, Case{"X,'a'", {}, {" a"}},
        Case{"1PE10.2'|'F4.1", {1.0, 1.0}, {"  1.00E+00| 1.0"}},
        Case{"'it''s',1X,\"say \"\"hi\"\"\"", {}, {"it's say \"hi\""}},
        Case{"'a,b (c)'", {}, {"a,b (c)"}},
        // A without a width takes the text as it stands.
        Case{"' ',A,'|',A3", {std::string_view("abc de"), std::string_view("x")}, {" abc de|  x"}},
        // A trailing slash after reuse: every pass ends with an empty line.
        Case{"I2,/", {int32_t{1}, int32_t{2}}, {" 1", "", " 2", ""}},
        // Not finite: the field is filled with asterisks.
        Case{"F6.1,E10.3,G10.3",
             {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::quiet_NaN()},
             {"**************************"}}));

TEST(LayoutOpenLine, BackslashLeavesTheLastLineOpen) {
  const std::vector<Value> v{int32_t{7}};
  const tmx::Rendered r = tmx::render_layout("1X,'UNIT ',I1,'? ',\\", v);
  EXPECT_EQ(r.lines, std::vector<std::string>{" UNIT 7? "});
  EXPECT_TRUE(r.open);
  const tmx::Rendered plain = tmx::render_layout("1X,'UNIT ',I1,'? '", v);
  EXPECT_FALSE(plain.open);
}

TEST(FormatField, OneValueThroughOneDescriptor) {
  EXPECT_EQ(tmx::format_field("I5", int32_t{123456}), "*****");
  EXPECT_EQ(tmx::format_field("F12.7", 1234.1f), "1234.0999756");
  EXPECT_EQ(tmx::format_field("F12.7", 1234.1), "1234.1000000");
  EXPECT_EQ(tmx::format_field("G12.5", 0.0999999), " 0.10000E+00");
  EXPECT_EQ(tmx::format_field("E12.5", 1e100), " 0.10000+101");
}

struct Bad {
  const char* layout;
  std::vector<Value> values;
  const char* message;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.layout; }

class LayoutRefusal : public ::testing::TestWithParam<Bad> {};

TEST_P(LayoutRefusal, NamesTheLayoutAndTheFault) {
  const Bad& b = GetParam();
  try {
    tmx::render_layout(b.layout, b.values);
    ADD_FAILURE() << "no error for " << b.layout;
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), b.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutRefusal,
    ::testing::Values(
        Bad{"I", {}, "layout \"I\", column 2: expected a field width"},
        Bad{"'0',F8", {}, "layout \"'0',F8\", column 5: the descriptor needs .d"},
        Bad{"'abc", {}, "layout \"'abc\", column 1: unterminated literal"},
        Bad{"5X,Q3", {}, "layout \"5X,Q3\", column 4: unknown descriptor"},
        Bad{"(I5", {}, "layout \"(I5\", column 1: unbalanced parenthesis"},
        Bad{"I5)", {}, "layout \"I5)\", column 3: unbalanced parenthesis"},
        Bad{"'a',3", {}, "layout \"'a',3\", column 5: a count must be followed by a descriptor"},
        Bad{"-1I5", {}, "layout \"-1I5\", column 1: a sign is allowed only before P"},
        Bad{"P,E10.2", {}, "layout \"P,E10.2\", column 1: P needs a scale factor before it"},
        Bad{"0I5", {}, "layout \"0I5\", column 1: a count must be at least 1"},
        Bad{"I0", {}, "layout \"I0\", column 2: field width must be 1 to 255"},
        Bad{"E10.2E9", {}, "layout \"E10.2E9\", column 1: exponent digits must be 1 to 5"},
        Bad{"I5", {1.5}, "layout \"I5\": a non-integer value met an I descriptor"},
        Bad{"F5.1",
            {std::string_view("x")},
            "layout \"F5.1\": a text value met a numeric descriptor"},
        Bad{"A4", {int32_t{1}}, "layout \"A4\": a numeric value met an A descriptor"},
        Bad{"' ','x'",
            {int32_t{1}},
            "layout \"' ','x'\": values given to a layout without descriptors for them"}));

}  // namespace
