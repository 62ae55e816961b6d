#pragma once
// Allocation-free entry points of the layout interpreter for the output
// channels, which write many lines per second into one buffer.
#include <span>
#include <string>
#include <string_view>

#include "report/layout.hpp"

namespace tmx::detail {

// Appends the rendered layout to `out`, `eol` after every ended line; returns
// true when the last line is left open (no `eol` after it).
bool render_layout_into(std::string_view layout, std::span<const Value> values, std::string& out,
                        std::string_view eol);

}  // namespace tmx::detail
