// docs/input.md states the reader's refusal and warning rules with their
// messages: row for row the table the reader builds its messages from, no rule
// missing and none stated otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/rules.hpp"

namespace tmx {
namespace {

std::vector<std::string> reference_rows() {
  std::ifstream f(std::string(TERRAMIX_EXAMPLES) + "/../docs/input.md");
  EXPECT_TRUE(f) << "docs/input.md not found";
  std::vector<std::string> rows;
  bool in = false;
  for (std::string line; std::getline(f, line);) {
    if (line == "<!-- rules begin -->")
      in = true;
    else if (line == "<!-- rules end -->")
      in = false;
    else if (in && line.rfind("| ", 0) == 0 && line.rfind("| Kind", 0) != 0)
      rows.push_back(line);
  }
  return rows;
}

TEST(InputReference, StatesEveryRuleOfTheReader) {
  std::vector<std::string> code;
  for (const Rule* r : RULES)
    code.push_back("| " + std::string(r->kind) + " | " + std::string(r->record) + " | " +
                   std::string(r->rule) + " | `" + std::string(r->message) + "` |");
  const std::vector<std::string> doc = reference_rows();
  for (const std::string& c : code)
    EXPECT_NE(std::find(doc.begin(), doc.end(), c), doc.end()) << "the reference misses: " << c;
  for (const std::string& d : doc)
    EXPECT_NE(std::find(code.begin(), code.end(), d), code.end())
        << "the reference states a rule the reader does not have: " << d;
  EXPECT_EQ(doc, code) << "the rules stand in another order";
}

}  // namespace
}  // namespace tmx
