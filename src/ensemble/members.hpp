#pragma once
// The members table: a header naming the overridden items, then one row per
// member with one number per item. Fields follow the usual CSV rules: commas
// between fields, double quotes around a field holding a comma or a quote
// ("WELL(10,6)"), a doubled quote for a quote inside one.
#include <istream>
#include <string>
#include <vector>

namespace tmx::ensemble {

struct MemberRow {
  int line = 0;                     // line of the row in its file
  std::vector<std::string> values;  // as written, blanks around them removed
};

struct Members {
  std::string file;
  std::vector<std::string> columns;
  std::vector<MemberRow> rows;
};

// Reads and checks the table: every row has a number for every column.
Members read_members(std::istream& in, const std::string& file);
Members read_members_file(const std::string& path);

std::string csv_field(const std::string& s);
std::string members_csv(const Members& m);

// A number as a members table may give it: decimal, with or without a point
// or an exponent; false for anything else (and for infinities and NaN).
bool plain_number(const std::string& text, double& v);

}  // namespace tmx::ensemble
