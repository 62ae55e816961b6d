#include "run/run.hpp"

#include <filesystem>

#include "model/errors.hpp"

namespace tmx {

std::ostream& PunchFile::stream(Console& con) {
  if (os_) return *os_;
  std::string name;
  while (next_arg_ < args_.size() && name.empty()) {
    name = args_[next_arg_++];
    while (!name.empty() && name.back() == ' ') name.pop_back();
  }
  if (name.empty()) {
    con.record("File name missing or blank - please enter file name");
    con.line("1X,'UNIT ',I1,'? ',\\", 7);
    if (!con.read_line(name)) throw FileError("velocity punch file: no file name was given");
    if (name.size() > 81) name.resize(81);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) throw FileError("velocity punch file: no file name was given");
  }
  for (const std::string& keep : protected_) {
    std::error_code ec;
    if (name == keep || std::filesystem::equivalent(name, keep, ec))
      throw FileError(name + ": the velocity punch file would replace " + keep);
  }
  file_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
  if (!*file_) throw FileError(name + ": cannot open the velocity punch file for writing");
  os_ = file_.get();
  return *os_;
}

void PunchFile::write_lines(Console& con, const std::vector<std::string>& lines) {
  std::ostream& os = stream(con);
  for (const std::string& l : lines) os << l << "\r\n";
  if (!os) throw FileError("velocity punch file: write failed");
}

void PunchFile::flush() {
  if (os_) os_->flush();
}

void Run::flush_all() {
  for (OutFile* f : {&rep, &heads, &hdrift, &odrift})
    if (f->attached()) f->flush();
  punch.flush();
  con.out().flush();
}

}  // namespace tmx
