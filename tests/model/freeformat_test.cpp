// Free-format reader: every case of the reference table of list-directed records,
// then the exact error texts and the title record.
#include "model/freeformat.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/errors.hpp"

namespace tmx {
namespace {

// Exercises the free-format reader through a fixture table, hand-written failures with their whole
// message, numbers generated at run time, and its title, line count and observer calls. For a
// table row, load_cases builds a Case and make_slots lays out one Slot per item. The reader then
// writes through Targets that point into those slots, which are compared with copies set from the
// expected text. The error cases read into variables at namespace scope, so values there carry
// over from one case to the next.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece is pushed even when it is empty, so n separators give n + 1 pieces: "a,,b"
  // gives "a", "" and "b". Empty columns at the end of a fixture row therefore still count towards
  // the nine that load_cases expects.
  out.push_back(cur);
  return out;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  // With blanks only, b is npos and substr would throw, hence the early return.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The input column: between double quotes, with \n \t \r \\ escapes.
std::string decode(const std::string& quoted) {
  EXPECT_GE(quoted.size(), 2u);
  EXPECT_EQ(quoted.front(), '"');
  EXPECT_EQ(quoted.back(), '"');
  std::string out;
  // The bounds leave out both quotes. Writing i + 1 < size() avoids an unsigned subtraction that
  // would wrap on an empty string.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      out += quoted[i];
      continue;
    }
    // The increment consumes the character after the backslash together with it, so two
    // backslashes followed by n decode to one backslash and a plain n, not to a line end.
    switch (quoted[++i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        ADD_FAILURE() << "unknown escape in " << quoted;
    }
  }
  return out;
}

struct Case {
  std::string id, input, items, initial, expected, error, note;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.id << " (" << c.note << ")"; }

// Called while the parameterised tests are being registered, outside the body of any test.
std::vector<Case> load_cases() {
  std::ifstream f(std::string(TERRAMIX_TEST_DATA) + "/fixtures/listread.tsv");
  EXPECT_TRUE(f.is_open());
  std::vector<Case> cases;
  std::string line;
  std::getline(f, line);  // header
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    const auto col = split(line, '\t');
    EXPECT_EQ(col.size(), 9u) << line;
    // A row of the wrong width is reported and then dropped, because the line below indexes up to
    // col[8].
    if (col.size() != 9) continue;
    // The order must follow the member order of Case. Columns 5 and 7 are passed over.
    cases.push_back({col[0], decode(col[1]), col[2], col[3], col[4], col[6], col[8]});
  }
  return cases;
}

// One item's storage; bit patterns are compared so that -0.0 differs from 0.0.
struct Slot {
  char kind;  // 'I', 'F' (REAL) or 'D' (DOUBLE)
  int32_t i = 0;
  float f = 0;
  double d = 0;
  // The Target points into this Slot, so the vector that holds it must not grow or move while a
  // reader may still store through it. make_slots completes the vector before any target is taken.
  Target target() { return kind == 'I' ? Target(&i) : kind == 'F' ? Target(&f) : Target(&d); }
  // Parses in the precision of the item itself: strtof for a REAL, since going through strtod and
  // narrowing could round twice. Only the member that belongs to kind is changed.
  void set(const std::string& text) {
    const char* s = text.c_str();
    if (kind == 'I') i = static_cast<int32_t>(std::strtol(s, nullptr, 10));
    if (kind == 'F') f = std::strtof(s, nullptr);
    if (kind == 'D') d = std::strtod(s, nullptr);
  }
  // Both slots must be of the same kind. Comparing bits also makes a NaN equal to an identical
  // NaN, which == would deny.
  bool same(const Slot& o) const {
    if (kind == 'I') return i == o.i;
    if (kind == 'F') return std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(o.f);
    return std::bit_cast<uint64_t>(d) == std::bit_cast<uint64_t>(o.d);
  }
  // The digits printed are enough to tell any two different values apart, so a mismatch in the
  // last bit shows up in the failure text.
  std::string show() const {
    char buf[64];
    if (kind == 'I') std::snprintf(buf, sizeof buf, "%d", i);
    if (kind == 'F') std::snprintf(buf, sizeof buf, "%.9e", static_cast<double>(f));
    if (kind == 'D') std::snprintf(buf, sizeof buf, "%.17e", d);
    return buf;
  }
};

std::vector<Slot> make_slots(const std::vector<std::vector<std::string>>& records) {
  std::vector<Slot> slots;
  for (const auto& r : records)
    for (const auto& t : r) slots.push_back({t == "I" ? 'I' : t == "R4" ? 'F' : 'D'});
  return slots;
}

class ListRead : public ::testing::TestWithParam<Case> {};

TEST_P(ListRead, Row) {
  const Case& c = GetParam();
  std::vector<std::vector<std::string>> records;
  // A bar separates the READ statements and a comma the items of one statement, so "I,R4|R8" means
  // two reads, of two items and then one.
  for (const auto& r : split(c.items, '|')) records.push_back(split(r, ','));
  std::vector<Slot> slots = make_slots(records);
  const auto initial = split(c.initial, ',');
  ASSERT_EQ(initial.size(), slots.size());
  // Storage starts from the row's initial values because an empty item, r* or a slash leaves its
  // item as it was, and the expected column has to show that old value.
  for (std::size_t k = 0; k < slots.size(); ++k) slots[k].set(trim(initial[k]));

  std::istringstream in(c.input);
  FreeFormatReader rd(in, "case.dat");
  std::string message;
  // Index in slots of the current record's first item. With records of two items and one item it
  // is 0 and then 2.
  std::size_t first = 0;
  try {
    for (std::size_t r = 0; r < records.size(); ++r) {
      std::vector<Target> targets;
      for (std::size_t k = 0; k < records[r].size(); ++k)
        targets.push_back(slots[first + k].target());
      // The reader passes a zero-based index within the record, while the text counts from one: k
      // = 1 and r = 0 give "item 2 in READ 1". The checks on the message below search for exactly
      // this wording.
      rd.record(targets, [r](std::size_t k) {
        return "item " + std::to_string(k + 1) + " in READ " + std::to_string(r + 1);
      });
      first += records[r].size();
    }
  } catch (const InputError& e) {
    message = e.what();
  }

  if (c.expected == "ERROR") {
    ASSERT_FALSE(message.empty()) << "accepted data that must be refused";
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind("case.dat:", 0), 0u) << message;
    // Where the reference runtime refused the data too, its message names the
    // record, the kind of failure and, for a bad value, the item.
    std::smatch m;
    // Group 1 is the number of the failing READ and group 2 its iostat, where -1 stands for end of
    // file. The reader must speak of an end of file exactly when the reference did. A row whose
    // error text has another form skips this check.
    if (std::regex_search(c.error, m, std::regex(R"(READ (\d+) of \d+: iostat=(-?\d+))"))) {
      EXPECT_NE(message.find(" in READ " + m[1].str() + ":"), std::string::npos) << message;
      const bool eof = m[2].str() == "-1";
      EXPECT_EQ(message.find("unexpected end of file") != std::string::npos, eof) << message;
    }
    if (std::regex_search(c.error, m, std::regex(R"(item (\d+))"))) {
      // The " in" after the number keeps item 1 from being satisfied by a message about item 12.
      EXPECT_NE(message.find("item " + m[1].str() + " in"), std::string::npos) << message;
    }
    return;
  }
  ASSERT_TRUE(message.empty()) << message;
  const auto expected = split(c.expected, ',');
  ASSERT_EQ(expected.size(), slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // Copying the slot carries over its kind, which decides how the expected text is parsed.
    Slot want = slots[k];
    want.set(trim(expected[k]));
    EXPECT_TRUE(slots[k].same(want))
        << "item " << k + 1 << ": read " << slots[k].show() << ", expected " << want.show();
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ListRead, ::testing::ValuesIn(load_cases()),
                         [](const auto& row_info) {
                           // Test names may hold only letters, digits and underscores, so hyphens
                           // are replaced. Ids must stay unique after that, or two tests would get
                           // the same name.
                           std::string name = row_info.param.id;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// --- exact error texts -------------------------------------------------------

std::string error_of(const std::string& text, void (*read)(FreeFormatReader&)) {
  std::istringstream in(text);
  FreeFormatReader rd(in, "site.dat");
  try {
    read(rd);
  } catch (const InputError& e) {
    // The status is checked here, so every case that ends in an InputError covers it as well as
    // the text.
    EXPECT_EQ(e.status, EXIT_INPUT);
    return e.what();
  }
  return "(no error)";
}

// The read functions below are passed as plain function pointers and cannot capture locals, so
// their targets live at namespace scope.
int32_t a, b, c4;
float x, y;
double z;

void control(FreeFormatReader& rd) {
  rd.record("the control record", {{&a, "NTIM"}, {&b, "NPMP"}, {&c4, "NX"}});
}
void params(FreeFormatReader& rd) {
  rd.record("the parameter record", {{&z, "PINT"}, {&x, "POROS"}, {&y, "BETA"}});
}
void row(FreeFormatReader& rd) {
  // All three items share one variable, since only the message is of interest. The name is built
  // from the index: k = 2 gives TNODE(3,4).
  std::vector<Target> t{&z, &z, &z};
  rd.record(t, [](std::size_t k) {
    return "TNODE(" + std::to_string(k + 1) + ",4) in the transmissivity map";
  });
}
void title_then_control(FreeFormatReader& rd) {
  rd.read_title("the title record");
  control(rd);
}
void title(FreeFormatReader& rd) { rd.read_title("the title record"); }

struct ErrorCase {
  const char* input;
  void (*read)(FreeFormatReader&);
  const char* message;
};

TEST(FreeFormatErrors, MessagesNameFileLineColumnAndItem) {
  // Lines and columns count from one, and a bad value is quoted whole, with its repeat count, at
  // the column where it starts. Blank lines are skipped but counted. At end of file there is no
  // column and the line is one past the last: "1 2" gives 2 with or without its line end, and "1"
  // followed by two blank lines gives 4.
  const ErrorCase cases[] = {
      {"10 2.5 3\n", control,
       "site.dat:1:4: NPMP in the control record: expected an integer, found '2.5'"},
      {"\n\n  7\t8\n 1.5\n", control,
       "site.dat:4:2: NX in the control record: expected an integer, found '1.5'"},
      {"1e3 1 1\n", control,
       "site.dat:1:1: NTIM in the control record: expected an integer, found '1e3'"},
      {"1 2 3*1.5\n", control,
       "site.dat:1:5: NX in the control record: expected an integer, found '3*1.5'"},
      {"1, 2x5 3\n", params,
       "site.dat:1:4: POROS in the parameter record: expected a number, found '2x5'"},
      {"1.0 0.3 abc\n", params,
       "site.dat:1:9: BETA in the parameter record: expected a number, found 'abc'"},
      {"1.0 1e39 1\n", params, "site.dat:1:5: POROS in the parameter record: value out of range"},
      {"1e309\n", params, "site.dat:1:1: PINT in the parameter record: value out of range"},
      {"2147483648 1 1\n", control, "site.dat:1:1: NTIM in the control record: value out of range"},
      {"1 0*5\n", control,
       "site.dat:1:3: NPMP in the control record: expected a repeat count of 1 or more, found "
       "'0*5'"},
      {"1 2\n", control, "site.dat:2: NX in the control record: unexpected end of file"},
      {"1 2", control, "site.dat:2: NX in the control record: unexpected end of file"},
      {"1\n\n\n", control, "site.dat:4: NPMP in the control record: unexpected end of file"},
      {"", control, "site.dat:1: NTIM in the control record: unexpected end of file"},
      {"A TITLE\n", title_then_control,
       "site.dat:2: NTIM in the control record: unexpected end of file"},
      {"", title, "site.dat:1: the title record: unexpected end of file"},
      {"1.0 2.0\r\n7;8\r\n", row,
       "site.dat:2:1: TNODE(3,4) in the transmissivity map: expected a number, found '7;8'"},
      {"1.0 2q0 3\n", row,
       "site.dat:1:5: TNODE(2,4) in the transmissivity map: expected a number, found '2q0'"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.input, c.read), c.message) << c.input;
}

TEST(FreeFormatErrors, ValuesBeforeTheBadOneAreStored) {
  // A failing record is not rolled back: 3 is stored, 4.0 is refused as an integer, and the items
  // from there on keep their -1.
  a = b = c4 = -1;
  EXPECT_NE(error_of("3 4.0 5\n", control), "(no error)");
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c4, -1);
}

// --- rounding against the C library ------------------------------------------

// Random decimal texts in every form the reader takes (D and letterless exponents,
// leading '+', long mantissas, both ends of the range), read as REAL and DOUBLE and
// compared bit for bit with strtof / strtod, which round correctly from the text.
TEST(FreeFormatRounding, MatchesStrtofAndStrtod) {
  uint64_t seed = 0x9e3779b97f4a7c15u;
  // Returns a number from 0 to n - 1. The fixed seed repeats the same texts on each run, and the
  // shift takes the high bits because the low bits of such a generator have short periods. Adding
  // or reordering calls changes all the texts that follow.
  auto next = [&seed](uint32_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(seed >> 33) % n;
  };
  int checked = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::string mantissa;
    const uint32_t int_digits = next(4) == 0 ? 0 : next(25);
    for (uint32_t k = 0; k < int_digits; ++k) mantissa += static_cast<char>('0' + next(10));
    if (int_digits == 0 || next(2) == 0) {
      mantissa += '.';
      // Without integer digits a point and at least one fraction digit are forced, so the mantissa
      // is never empty or a lone point. With integer digits the fraction may be empty, as in
      // "12.".
      const uint32_t frac_digits = next(25) + (int_digits == 0 ? 1 : 0);
      for (uint32_t k = 0; k < frac_digits; ++k) mantissa += static_cast<char>('0' + next(10));
    }
    static const char* signs[] = {"", "-", "+"};
    const std::string sign = signs[next(3)];
    std::string text = sign + mantissa;                        // as written in the data set
    std::string c_text = (sign == "-" ? "-" : "") + mantissa;  // as strtod takes it
    if (next(4) != 0) {
      static const char* letters[] = {"e", "E", "d", "D", ""};
      const std::string letter = letters[next(5)];
      // Half near the ends of the REAL range, half across the DOUBLE range.
      const int e =
          (next(2) == 0 ? static_cast<int>(next(100)) - 50 : static_cast<int>(next(700)) - 350) -
          static_cast<int>(int_digits);
      // Without a letter the sign alone marks the exponent, so it is always written there. A
      // mantissa of 1.5 with exponent 3 becomes "1.5+3" for the reader and "1.5e+3" for the C
      // library.
      const std::string esign = e < 0 ? "-" : (letter.empty() || next(2) == 0) ? "+" : "";
      const std::string digits = std::to_string(e < 0 ? -e : e);
      text += letter + esign + digits;
      c_text += "e" + esign + digits;
    }

    // If the reader refuses a number it should take, the -1 stays in place and the comparison
    // fails with the reader's message beside it.
    float f = -1.0f;
    double d = -1.0;
    const float want_f = std::strtof(c_text.c_str(), nullptr);
    const double want_d = std::strtod(c_text.c_str(), nullptr);
    for (int precision = 0; precision < 2; ++precision) {
      std::istringstream in(text + "\n");
      FreeFormatReader rd(in, "r.dat");
      const std::vector<Target> t{precision == 0 ? Target(&f) : Target(&d)};
      std::string message;
      try {
        rd.record(t, [](std::size_t) { return std::string("V in R"); });
      } catch (const InputError& e) {
        message = e.what();
      }
      // Overflow is judged per precision: 1e39 is infinite as a REAL but not as a DOUBLE. Values
      // too small for the type are no error and must match the library's subnormal or zero.
      const bool overflow = precision == 0 ? std::isinf(want_f) : std::isinf(want_d);
      if (overflow) {
        EXPECT_EQ(message, "r.dat:1:1: V in R: value out of range") << text;
      } else if (precision == 0) {
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(want_f))
            << text << " " << message;
      } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(want_d))
            << text << " " << message;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 40000);
}

// --- title record and line count ---------------------------------------------

TEST(FreeFormatTitle, FirstEightyCharactersPadded) {
  // 81 characters, one more than a title keeps: the y is number 80 and stays, the z is dropped.
  const std::string long_line = std::string(79, 'x') + "yz";
  std::istringstream in("SITE A\tPLUME\r\n" + long_line + "\n1 2 3\nLAST");
  FreeFormatReader rd(in, "t.dat");
  EXPECT_EQ(rd.line(), 0);
  // The CR is removed and the tab kept as one character, so 12 characters and 68 blanks make 80.
  EXPECT_EQ(rd.read_title("the title record"), "SITE A\tPLUME" + std::string(68, ' '));
  EXPECT_EQ(rd.read_title("the title record"), std::string(79, 'x') + "y");
  int32_t v = 0;
  rd.record("r", {{&v, "V"}});
  EXPECT_EQ(v, 1);
  EXPECT_EQ(rd.line(), 3);
  EXPECT_EQ(rd.read_title("the title record"), "LAST" + std::string(76, ' '));
  EXPECT_EQ(rd.line(), 4);
}

TEST(FreeFormatRecord, LongRowWithRepeatsOverSeveralLines) {
  // A map row of 20 values: 5 read, 10 zeros by repeat, 5 on the next line.
  std::istringstream in("1.5 2.5 3.5 4.5 5.5 10*0.\n6 7 8 9 10 ignored\n");
  FreeFormatReader rd(in, "m.dat");
  // Filled with -1 so that a zero the repeat failed to store would show.
  std::vector<double> row(20, -1.0);
  std::vector<Target> t(row.size());
  for (std::size_t k = 0; k < row.size(); ++k) t[k] = &row[k];
  rd.record(t, [](std::size_t) { return std::string("never called"); });
  const double want[20] = {1.5, 2.5, 3.5, 4.5, 5.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 7, 8, 9, 10};
  for (std::size_t k = 0; k < row.size(); ++k) EXPECT_EQ(row[k], want[k]) << k;
  EXPECT_EQ(rd.line(), 2);
}

}  // namespace
}  // namespace tmx

namespace tmx {
namespace {

// Every stored item is told with the characters that held it; items a slash,
// an empty item or r* leave unchanged are not, since no text holds them.
TEST(FreeFormatObserver, TellsWhereEachStoredValueStood) {
  std::istringstream in("1, 2*4.5 ,, 7D0 9\n8 /\n");
  FreeFormatReader rd(in, "x.dat");
  struct Seen {
    std::string item;
    int line;
    std::size_t column, length, repeat, copy;
    std::string value;
  };
  std::vector<Seen> seen;
  // The details are copied into Seen, so the checks after the reads do not depend on the objects
  // handed to the callback.
  rd.observe([&](const std::string& item, const ValueKey&, const ValueSite& s, const Target&) {
    seen.push_back({item, s.line, s.column, s.length, s.repeat, s.copy, std::string(s.value)});
  });
  int32_t ia = 0;
  double db = 0, dc = 0, d = -1, de = 0;
  float f = 0;
  rd.record("the record", {{&ia, "A"}, {&db, "B"}, {&dc, "C"}, {&d, "D"}, {&de, "E"}});
  rd.record("the next record", {{&f, "F"}, {&ia, "G"}});
  // Seven items are asked for and five are stored: the empty item D and G after the slash are not
  // reported.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].item, "A in the record");
  EXPECT_EQ(seen[0].column, 1u);
  EXPECT_EQ(seen[1].item, "B in the record");
  EXPECT_EQ(seen[1].column, 4u);
  // Column and length cover the whole "2*4.5", while value holds only the "4.5". B and C come from
  // the same characters and differ in copy, 0 and 1.
  EXPECT_EQ(seen[1].length, 5u);
  EXPECT_EQ(seen[1].repeat, 2u);
  EXPECT_EQ(seen[1].copy, 0u);
  EXPECT_EQ(seen[1].value, "4.5");
  EXPECT_EQ(seen[2].item, "C in the record");
  EXPECT_EQ(seen[2].copy, 1u);
  EXPECT_EQ(seen[3].item, "E in the record");  // D was an empty item
  EXPECT_EQ(seen[3].column, 13u);
  EXPECT_EQ(seen[3].value, "7D0");
  EXPECT_EQ(d, -1);
  EXPECT_EQ(seen[4].item, "F in the next record");
  EXPECT_EQ(seen[4].line, 2);
  EXPECT_EQ(ia, 1);  // G stood after the slash

  double v = 0;
  EXPECT_TRUE(read_real_text("7D0", v));
  EXPECT_EQ(v, 7.0);
  EXPECT_TRUE(read_real_text("+1.5-3", v));
  EXPECT_EQ(v, 1.5e-3);
  // One character left over refuses the whole text, and so does an empty text.
  EXPECT_FALSE(read_real_text("1.5x", v));
  EXPECT_FALSE(read_real_text("", v));
}

}  // namespace
}  // namespace tmx
