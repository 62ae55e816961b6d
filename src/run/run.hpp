#pragma once
// One run: the model state and the channels it writes. Channels are streams
// owned by the caller (main opens files; tests pass string streams), so any
// procedure can run against in-memory text.
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "report/channel.hpp"
#include "run/console.hpp"
#include "run/kept_file.hpp"
#include "run/work.hpp"
#include "run/workers.hpp"

namespace tmx {

// True when the two names lead to one file: the same path once the current
// folder, ".", ".." and symbolic links are resolved, whether or not the file
// exists yet, or one existing file under two paths (a hard link).
bool same_file(const std::string& a, const std::string& b);

// A name that holds a NUL or another control character is refused (FileError)
// before any file is opened: a NUL would cut the name where the system reads
// it, so the file opened would not be the one checked. `what` says whose name
// it is ("the report"). control_character_reason gives the message, or
// nothing for a sound name.
std::string control_character_reason(const std::string& name, const std::string& what);
void refuse_control_characters(const std::string& name, const std::string& what);

// The velocity punch file has no name of its own: it is created at its first
// write, named by the next unused command-line argument or, failing that, by
// the name the user types at the console prompt. The name is taken relative to
// the run's folder (empty: the current folder).
class PunchFile {
 public:
  PunchFile() = default;
  explicit PunchFile(std::vector<std::string> args, std::filesystem::path folder = {})
      : args_(std::move(args)), folder_(std::move(folder)) {}
  void attach(std::ostream& os) { os_ = &os; }  // for tests: skip the naming
  // A file the punch file must never replace (the data set, the report).
  void protect(std::string name) { protected_.push_back(std::move(name)); }
  std::ostream& stream(Console& con);  // opens the file at the first call
  bool opened() const { return os_ != nullptr; }
  // The file as the run ends (null before its first write or for a test's stream).
  KeptFile* file() { return file_.get(); }
  // Writes text lines, each followed by CR LF.
  void write_lines(Console& con, const std::vector<std::string>& lines);
  void flush();

 private:
  std::vector<std::string> args_;
  std::filesystem::path folder_;
  std::vector<std::string> protected_;
  std::size_t next_arg_ = 0;
  std::unique_ptr<KeptFile> file_;
  std::ostream* os_ = nullptr;
};

class Run {
 public:
  Run(std::istream& input, std::string input_name, Console& console)
      : in(input, std::move(input_name)), con(console) {}

  Model m;
  FreeFormatReader in;  // the input data set
  Console& con;         // dialogue and progress screen
  OutFile rep;          // the report file
  OutFile heads;        // "HEADS.TMX"
  OutFile hdrift;       // "HDRIFT.TMX", contaminant maps
  OutFile odrift;       // "ODRIFT.TMX", oxygen maps
  PunchFile punch;      // velocity punch file, opened at its first write

  // Threads asked for (--threads, TERRAMIX_THREADS); 0 leaves the choice to
  // start_threads. The run's results do not depend on it, bit for bit.
  int threads = 0;
  // A ceiling on the run's threads, asked or chosen, from a caller that shares
  // the cores among several runs (the ensemble's workers); 0: none.
  int most_threads = 0;
  Workers workers;  // one thread until start_threads
  // Starts the run's threads once the data set has sized the grids: the
  // number asked for, or else as many as the grid keeps busy: one for a small
  // grid, all cores for a large one (run.cpp gives the rule).
  void start_threads();
  // The algorithms' work between their own steps (run/work.hpp).
  Work work;

  void flush_all();
};

}  // namespace tmx
