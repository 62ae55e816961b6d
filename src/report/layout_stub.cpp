// Placeholder until the layout interpreter exists.
#include "report/layout.hpp"
#include "report/channel.hpp"
namespace tmx {
// Each definition ignores its arguments: the functions return empty strings, an empty vector or a
// value-initialised Rendered, and the OutFile members write nothing, so callers link but get no
// text.
Rendered render_layout(std::string_view, std::span<const Value>) { return {}; }
std::string format_field(std::string_view, const Value&) { return {}; }
std::string free_field(const Value&) { return {}; }
std::vector<std::string> free_record(std::span<const Value>) { return {}; }
void OutFile::write_layout(std::string_view, const Values&) {}
void OutFile::write_record(const Values&) {}
void OutFile::write_lines(const std::vector<std::string>&) {}
void OutFile::flush() {}
}  // namespace tmx
