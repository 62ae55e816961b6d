#pragma once
// The command-line rules every program of the project follows, GNU's: long
// options as "--name VALUE" or "--name=VALUE", a short one as "-x" (with its
// value attached or in the next argument), "--" ends the options, a lone "-"
// is an operand, and an argument that starts with "-" and names no option ends
// the program with status 2 before anything is read or written. Long names are
// never abbreviated: "--thread" is a typo, not "--threads".
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/errors.hpp"

namespace tmx::cli {

struct Option {
  std::string_view name;  // "--input"
  char short_name = 0;    // 'h' for "-h"; 0 for none
  bool takes_value = false;
};

// A command line that breaks the rules, or that a program refuses: exit
// status 2, and a message that ends by pointing at --help.
struct UsageError : RunError {
  explicit UsageError(const std::string& what)
      : RunError(EXIT_INPUT, what + "; see --help", false) {}
};

class CommandLine {
 public:
  // Options by their long name, in the order given, and the operands.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value of an option given at most once (UsageError when it is given twice).
  std::optional<std::string> value(std::string_view name) const;
};

CommandLine parse(const std::vector<std::string>& args, std::span<const Option> known);

// Refuses the options of `names` that were given unless `allowed`, naming the
// first one and `why`.
void refuse_unless(const CommandLine& cl, bool allowed,
                   std::initializer_list<std::string_view> names, const std::string& why);

}  // namespace tmx::cli
