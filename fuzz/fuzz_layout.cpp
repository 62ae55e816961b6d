// libFuzzer target: the layout interpreter over arbitrary layouts and values.
// The first line of the input is the layout; each byte after it picks a value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = in.find('\n');
  const std::string_view layout = in.substr(0, nl);
  std::vector<tmx::Value> values;
  if (nl != std::string_view::npos) {
    for (std::size_t i = nl + 1; i + 5 <= in.size() && values.size() < 64; i += 5) {
      uint32_t bits;
      std::memcpy(&bits, in.data() + i + 1, 4);
      switch (static_cast<unsigned char>(in[i]) % 4) {
        case 0:
          values.emplace_back(static_cast<int32_t>(bits));
          break;
        case 1: {
          float f;
          std::memcpy(&f, &bits, 4);
          values.emplace_back(f);
          break;
        }
        case 2: {
          double d = static_cast<double>(static_cast<int32_t>(bits)) * 1e-3;
          values.emplace_back(d);
          break;
        }
        default:
          values.emplace_back(std::string_view("TEXT"));
          break;
      }
    }
  }
  try {
    (void)tmx::render_layout(layout, values);
  } catch (const std::logic_error&) {
    // An unparsable layout is refused with an exception: that is the one error path.
  }
  (void)tmx::free_record(values);
  return 0;
}
