// Placeholder until the free-format reader exists.
#include "model/freeformat.hpp"
namespace tmx {
// The stream is held by address and not owned, so it must outlive every use the reader makes of
// it; the name is moved into the reader.
FreeFormatReader::FreeFormatReader(std::istream& in, std::string file_name) : in_(&in), file_(std::move(file_name)) {}
std::string FreeFormatReader::read_title(std::string_view) { return std::string(80, ' '); }
void FreeFormatReader::record(std::string_view, std::initializer_list<Item>) {}
void FreeFormatReader::record(std::span<const Target>, const std::function<std::string(std::size_t)>&) {}
bool FreeFormatReader::next_line() { return false; }
}  // namespace tmx
