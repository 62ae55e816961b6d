#pragma once
// Members run as ordinary runs, each in its own folder, in parallel worker
// threads of one process. A member's data set is written to its folder and
// run by the simulator with a scripted console: the two file names are
// typed, every later read finds the input ended, so no pause ever waits.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ensemble/ensemble.hpp"

namespace tmx {
class Console;
}

namespace tmx::ensemble {

// The simulator as a member runs it: the whole program over a console, its
// arguments, the folder its names are taken in, and a ceiling on its threads
// (0: none); returns the exit status. The program that sits above the
// ensemble hands it down.
using Program = std::function<int(Console&, const std::vector<std::string>&,
                                  const std::filesystem::path&, int)>;

struct Outcome {
  int status = -1;      // the run's exit status; -1: not run
  std::string message;  // the run's closing message when it failed
  double seconds = 0;
  bool kept = false;  // complete from an earlier run and left as it was
  std::string marks;  // a complete run's files as it left them (member.status)
};

// Runs one member in its folder: earlier files of the member are removed, the
// data set is written, the run's status is kept in member.status.
// `most_threads`: a ceiling on the member's threads, below which the run
// makes its own choice; 0: the cores the process may use.
Outcome run_member(const Program& program, const std::filesystem::path& folder,
                   const std::string& text, int most_threads = 0);

// True when the folder holds a complete run of exactly this data set: its
// status 0 and every file the run left as it left it.
bool member_complete(const std::filesystem::path& folder, const std::string& text);

// Empty when the run's files are as `recorded` (read from the folder's
// status) marks them; else what is missing or changed.
std::string unchanged(const std::filesystem::path& folder, const Outcome& recorded);

// The status a member's folder records; -1 with an explanation when it has none.
Outcome recorded_outcome(const std::filesystem::path& folder);

// Runs the members `which` (indices) with `jobs` worker threads; with `resume`
// a member already complete is kept. Progress goes to `out`: a bar redrawn in
// place on a terminal, one plain line per member otherwise.
std::vector<Outcome> run_members(const Program& program, const Ensemble& e,
                                 const std::vector<std::size_t>& which, unsigned jobs, bool resume,
                                 std::ostream& out, bool terminal);

}  // namespace tmx::ensemble
