/*
 * Sorts a command line into options and operands by the table of known options its caller hands
 * in. parse walks the arguments once and files each option under its long name, even when it was
 * written short, so has, value and refuse_unless are asked with the long spelling. A broken rule
 * leaves as UsageError.
 */
#include "driver/options.hpp"

#include <algorithm>

namespace tmx::cli {

namespace {

const Option* find_long(std::span<const Option> known, std::string_view name) {
  for (const Option& o : known)
    if (o.name == name) return &o;
  return nullptr;
}

const Option* find_short(std::span<const Option> known, char c) {
  for (const Option& o : known)
    if (o.short_name != 0 && o.short_name == c) return &o;
  return nullptr;
}

// An option as the user wrote it, for messages: "-h" or "--input".
std::string quoted(std::string_view written) { return "'" + std::string(written) + "'"; }

}  // namespace

bool CommandLine::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& o) { return o.first == name; });
}

// A repeated option is caught here, when its value is asked for, not in parse. A flag that was
// given yields an empty string, not nullopt.
std::optional<std::string> CommandLine::value(std::string_view name) const {
  std::optional<std::string> v;
  for (const auto& [n, given] : options) {
    if (n != name) continue;
    if (v) throw UsageError("option " + quoted(name) + " is given twice");
    v = given;
  }
  return v;
}

CommandLine parse(const std::vector<std::string>& args, std::span<const Option> known) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      cl.operands.insert(cl.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                         args.end());
      break;
    }
    // The length test makes an empty argument and a lone "-" operands.
    if (a.size() < 2 || a[0] != '-') {
      cl.operands.push_back(a);
      continue;
    }
    const Option* o = nullptr;
    std::optional<std::string> attached;
    std::string written = a;
    if (a[1] == '-') {
      // Splits at the first '=', so "--levels=head=5" gives the value "head=5".
      const std::size_t eq = a.find('=');
      written = a.substr(0, eq);
      o = find_long(known, written);
      if (o && eq != std::string::npos) attached = a.substr(eq + 1);
    } else {
      // With a value-taking 'j', "-j4" attaches "4"; "-hx" on a flag 'h' is refused whole as
      // unknown.
      o = find_short(known, a[1]);
      if (o && a.size() > 2) {
        if (o->takes_value)
          attached = a.substr(2);
        else
          o = nullptr;  // short options are not bundled
      }
      if (o) written = a.substr(0, 2);
    }
    if (!o) throw UsageError("unknown option " + quoted(written));
    if (!o->takes_value) {
      if (attached) throw UsageError("option " + quoted(written) + " takes no value");
      cl.options.emplace_back(o->name, "");
    } else if (attached) {
      cl.options.emplace_back(o->name, *attached);
    } else {
      // The next argument is taken as the value even if it begins with '-'.
      if (i + 1 >= args.size()) throw UsageError("option " + quoted(written) + " needs a value");
      cl.options.emplace_back(o->name, args[++i]);
    }
  }
  return cl;
}

void refuse_unless(const CommandLine& cl, bool allowed,
                   std::initializer_list<std::string_view> names, const std::string& why) {
  if (allowed) return;
  for (std::string_view n : names)
    if (cl.has(n)) throw UsageError("option " + quoted(n) + " " + why);
}

}  // namespace tmx::cli
