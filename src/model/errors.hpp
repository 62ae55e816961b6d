#pragma once
// Failures that end a run. Each carries its exit status; main writes the message
// to the console (and to the report where it is open) and flushes every file.
#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tmx {

enum ExitStatus : int {
  EXIT_COMPLETE = 0,
  EXIT_FILE = 1,     // a file could not be opened or written
  EXIT_INPUT = 2,    // the data set is malformed or refused
  EXIT_SOLVER = 3,   // the flow solver or the particle transport stopped the run
  EXIT_CONSOLE = 4,  // console input ended before the run could start
};

struct RunError : std::runtime_error {
  RunError(int status_, const std::string& what, bool report_it = true)
      : std::runtime_error(what), status(status_), in_report(report_it) {}
  int status;
  bool in_report;  // false when the report already closes with the failure's own text
  // The cause in full, for the error stream, where the console's message is
  // only the program's own terse stop line; empty when the message says it all.
  std::string reason;
};

struct FileError : RunError {
  explicit FileError(const std::string& what) : RunError(EXIT_FILE, what) {}
};
struct InputError : RunError {
  explicit InputError(const std::string& what) : RunError(EXIT_INPUT, what) {}
};
struct SolverStop : RunError {
  explicit SolverStop(const std::string& what, bool report_it = true)
      : RunError(EXIT_SOLVER, what, report_it) {}
};
// The particle store or a particle's cell left the storage the data set sized:
// continuing would write outside it, so the run stops with the solver's status.
struct TransportStop : RunError {
  explicit TransportStop(const std::string& what) : RunError(EXIT_SOLVER, what) {}
};
// A message's text with the control characters of a data set (NUL, a form
// feed, an escape that would start a terminal sequence) written as \xHH, so
// that the message reaches a terminal as the characters it shows.
inline std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
      continue;
    }
    constexpr char HEX[] = "0123456789ABCDEF";
    out += "\\x";
    out += HEX[u >> 4];
    out += HEX[u & 15];
  }
  return out;
}

// The one form of an input error: "file:line:column: item: what" (no column
// when it is 0), e.g. "site.dat:14:9: NTIM in the control record: ...".
[[noreturn]] inline void throw_input_error(std::string_view file, int line, std::size_t column,
                                           std::string_view item, std::string_view what) {
  std::string msg(file);
  msg += ':';
  msg += std::to_string(line);
  if (column > 0) {
    msg += ':';
    msg += std::to_string(column);
  }
  msg += ": ";
  msg += item;
  msg += ": ";
  msg += what;
  throw InputError(printable(msg));
}

// A value as messages show it: the shortest digits that read back as the
// value, plain where they stay short (0.0005, -86400), with an exponent beyond
// (1e-200, 1e+30).
template <class T>
std::string message_number(T v) {
  static_assert(std::is_floating_point_v<T>);
  char buf[64];
  const T a = v < 0 ? -v : v;
  const auto format = (a == 0 || (a >= T(1e-4) && a < T(1e7))) ? std::chars_format::fixed
                                                               : std::chars_format::scientific;
  const auto r = std::to_chars(buf, buf + sizeof buf, v, format);
  return std::string(buf, r.ptr);
}

struct ConsoleEnded : RunError {
  explicit ConsoleEnded(const std::string& what) : RunError(EXIT_CONSOLE, what, false) {}
};

}  // namespace tmx
