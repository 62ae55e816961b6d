#pragma once
// Output channels of a run: the report file and the result files, written
// through the layout notation or as free-format records. Lines end with CR LF.
#include <ostream>
#include <string_view>
#include <utility>

#include "report/layout.hpp"

namespace tmx {

class OutFile {
 public:
  OutFile() = default;
  explicit OutFile(std::ostream& os, std::string name = {}) : os_(&os), name_(std::move(name)) {}
  void attach(std::ostream& os, std::string name = {}) {
    os_ = &os;
    name_ = std::move(name);
  }
  bool attached() const { return os_ != nullptr; }
  const std::string& name() const { return name_; }
  std::ostream& stream() { return *os_; }

  // One report write: `rep.line("'0',5X,'N = ',I4", N);`
  template <class... A>
  void line(std::string_view layout, const A&... a) {
    Values v(a...);
    write_layout(layout, v);
  }
  void write_layout(std::string_view layout, const Values& v);

  // One free-format output record: `heads.record(row_of_heads);`
  template <class... A>
  void record(const A&... a) {
    Values v(a...);
    write_record(v);
  }
  void write_record(const Values& v);

  // Writes finished text lines, each followed by CR LF.
  void write_lines(const std::vector<std::string>& lines);
  void flush();

 private:
  std::ostream* os_ = nullptr;
  std::string name_;
};

}  // namespace tmx
