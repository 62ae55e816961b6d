// libFuzzer target: the free-format reader over an arbitrary data set, reading
// records of mixed item types until the data run out or are refused.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/errors.hpp"
#include "model/freeformat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  tmx::FreeFormatReader rd(in, "fuzz.dat");
  int32_t i = 0;
  float f = 0;
  double d = 0;
  try {
    rd.read_title("the title record");
    for (int k = 0; k < 1000; ++k) {
      rd.record("a record", {{&i, "I"}, {&f, "F"}, {&d, "D"}, {&i, "J"}});
    }
  } catch (const tmx::InputError&) {
    // Malformed data and the end of the file are refused with a message.
  }
  return 0;
}
