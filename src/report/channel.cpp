// Output channels. Each write is assembled in one buffer and handed to the
// stream at once; an unattached channel discards what it is given, so that a
// procedure can run without every file of a run.
#include "report/channel.hpp"

#include "model/errors.hpp"
#include "report/layout_internal.hpp"

namespace tmx {

namespace {

constexpr std::string_view kEol = "\r\n";

void put(std::ostream& os, const std::string& name, const std::string& text) {
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!os) throw FileError((name.empty() ? std::string("output file") : name) + ": write failed");
}

std::string& scratch() {
  thread_local std::string buf;
  buf.clear();
  return buf;
}

}  // namespace

void OutFile::write_layout(std::string_view layout, const Values& v) {
  std::string& buf = scratch();
  detail::render_layout_into(layout, v.span(), buf, kEol);
  if (os_) put(*os_, name_, buf);
}

void OutFile::write_record(const Values& v) { write_lines(free_record(v.span())); }

void OutFile::write_lines(const std::vector<std::string>& lines) {
  if (!os_) return;
  std::string& buf = scratch();
  for (const std::string& l : lines) {
    buf += l;
    buf += kEol;
  }
  put(*os_, name_, buf);
}

void OutFile::flush() {
  if (!os_) return;
  os_->flush();
  if (!*os_)
    throw FileError((name_.empty() ? std::string("output file") : name_) + ": write failed");
}

}  // namespace tmx
