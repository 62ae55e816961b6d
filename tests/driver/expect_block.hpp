#pragma once
// Compares a block of report or result-file lines with its expected text,
// line by line, and names the first few lines that differ.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tmx::testing {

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
