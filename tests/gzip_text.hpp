#pragma once
// The text of a gzip file, every member inflated and joined, as gunzip and
// pandas read it. The tests' own reader, independent of the tools' writers.
#include <zlib.h>

#include <string>

namespace tmx::test {

inline std::string gunzip(const std::string& z) {
  std::string out;
  z_stream s{};
  if (inflateInit2(&s, 15 + 16) != Z_OK) return "<inflateInit2 failed>";
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = static_cast<uInt>(z.size());
  char buf[1 << 16];
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    const int rc = inflate(&s, Z_NO_FLUSH);
    out.append(buf, sizeof buf - s.avail_out);
    if (rc == Z_STREAM_END) {
      if (s.avail_in == 0) break;
      inflateReset(&s);
      continue;
    }
    if (rc != Z_OK) {
      out += "<corrupt gzip>";
      break;
    }
  }
  inflateEnd(&s);
  return out;
}

}  // namespace tmx::test
