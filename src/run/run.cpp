/*
 * Opens the velocity punch file when it is first needed, chooses the number of worker threads and
 * flushes the run's outputs. The punch file's name comes from the arguments or a console question,
 * and has to pass the checks on protected files and control characters before a KeptFile is
 * opened. Later writes reuse that stream.
 */
#include "run/run.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "model/errors.hpp"
#include "run/thread_tuning.hpp"

namespace tmx {

namespace fs = std::filesystem;

// equivalent() needs existing files; for a name not yet created, the paths that opening each would
// reach are compared instead.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return written_path(a) == written_path(b);
}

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
    // The whole line is the name: a cut name would write somewhere else.
    if (!con.asks())
      throw FileError(
          "velocity punch file: the data set asks for one, and no --punch FILE names it");
    if (!con.read_line(name)) throw FileError("velocity punch file: no file name was given");
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) throw FileError("velocity punch file: no file name was given");
  }
  // Names are taken in the run's folder.
  const auto at = [this](const std::string& n) {
    return folder_.empty() ? n : (folder_ / n).string();
  };
  for (const std::string& keep : protected_) {
    if (same_file(at(name), at(keep)))
      throw FileError(name + ": the velocity punch file would replace " + keep);
  }
  refuse_control_characters(name, "the velocity punch file");
  file_ = std::make_unique<KeptFile>(name, at(name));
  file_->open();
  // Set last, so after a refused name or a failed open the next call looks for a name again, from
  // the argument after those already used.
  os_ = &file_->stream();
  return *os_;
}

void PunchFile::write_lines(Console& con, const std::vector<std::string>& lines) {
  std::ostream& os = stream(con);
  for (const std::string& l : lines) os << l << "\r\n";
  // Bytes gather in a 64 KiB buffer, so a full disk may show only at a later write or flush.
  if (!os) throw FileError("velocity punch file: write failed");
}

void PunchFile::flush() {
  // Goes round stream(), which would ask for a name when no punch file is open.
  if (os_) os_->flush();
}

std::string control_character_reason(const std::string& name, const std::string& what) {
  for (const char ch : name) {
    const auto u = static_cast<unsigned char>(ch);
    // The unsigned value lets bytes above 127, as in UTF-8 names, pass. A tab between A and B is
    // refused, shown as A?B with code 09.
    if (u >= ' ' && u != 127) continue;
    char code[8];
    std::snprintf(code, sizeof code, "%02X", u);
    std::string shown;
    for (const char c : name) shown += static_cast<unsigned char>(c) < ' ' || c == 127 ? '?' : c;
    return "'" + shown + "': the name of " + what + " holds a control character (byte 0x" + code +
           "); no file was opened";
  }
  return {};
}

void refuse_control_characters(const std::string& name, const std::string& what) {
  if (std::string why = control_character_reason(name, what); !why.empty()) throw FileError(why);
}

void Run::start_threads() {
  if (threads >= 1) {
    workers.resize(threads, true);
    return;
  }
  const int64_t cells = static_cast<int64_t>(m.ISUB == 1 ? m.NCSUB : m.NCELLS);
  const int64_t particles = cells * (m.NPTPND > 0 ? m.NPTPND : 1);
  const int64_t grid = static_cast<int64_t>(m.NX) * m.NY;
  // The larger of the two demands wins, within 1 and the cores: particles enough for 3 threads and
  // a grid enough for 5 give 5, or 4 on four cores. Whole division gives 0 for small models,
  // raised to 1 below.
  int64_t n = particles / tuning::PARTICLES_PER_THREAD;
  if (grid / tuning::CELLS_PER_THREAD > n) n = grid / tuning::CELLS_PER_THREAD;
  const int cores =
      most_threads >= 1 ? std::min(most_threads, available_cores()) : available_cores();
  workers.resize(n < 1 ? 1 : n > cores ? cores : static_cast<int>(n), false);
}

void Run::flush_all() {
  for (OutFile* f : {&rep, &heads, &hdrift, &odrift})
    if (f->attached()) f->flush();
  punch.flush();
  con.out().flush();
}

}  // namespace tmx
