#pragma once
// Report and result-file text in the tests: its lines, and the comparison of a
// block of lines with its expected text.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tmx::testing {

// The lines of `text` without their ends: a line ends at LF, with the CR
// before it dropped; a last line without an end is kept.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    const std::size_t next = e == std::string::npos ? text.size() : e + 1;
    if (e == std::string::npos) e = text.size();
    if (e > b && text[e - 1] == '\r') --e;
    out.push_back(text.substr(b, e - b));
    b = next;
  }
  return out;
}

// The lines of a channel's text, every one of which must end with CR LF: a
// bare LF, or a last line without its end, fails the test (`what` names the
// channel).
inline std::vector<std::string> crlf_lines(const std::string& text, const std::string& what) {
  for (std::size_t b = 0; b < text.size();) {
    const std::size_t e = text.find('\n', b);
    if (e == std::string::npos) {
      ADD_FAILURE() << what << ": last line has no CR LF";
      break;
    }
    if (e == b || text[e - 1] != '\r')
      ADD_FAILURE() << what << ": bare LF after [" << text.substr(b, e - b) << "]";
    b = e + 1;
  }
  return lines_of(text);
}

inline void expect_block(const std::vector<std::string>& got, std::size_t from,
                         const std::vector<std::string>& want, const std::string& what) {
  ASSERT_LE(from + want.size(), got.size()) << what;
  int shown = 0;
  for (std::size_t i = 0; i < want.size() && shown < 5; ++i)
    if (got[from + i] != want[i]) {
      ADD_FAILURE() << what << " line " << i + 1 << "\n  got:  [" << got[from + i] << "]\n  want: ["
                    << want[i] << "]";
      ++shown;
    }
}

}  // namespace tmx::testing
