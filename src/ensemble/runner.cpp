/*
 * Runs the members of an ensemble, each in its own folder, on a pool of worker threads, and
 * decides which finished members can be kept. When resuming, a worker first asks member_complete;
 * otherwise run_member clears the folder, writes the data set, runs the program on a console in
 * memory and records the result last, in a status file. That file holds the sizes and checksums of
 * the run's files, against which unchanged later compares the folder. The counters, the results
 * and the output stream are shared by the workers under one mutex.
 */
#include "ensemble/runner.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <thread>

#include "ensemble/output.hpp"
#include "model/errors.hpp"
#include "run/console.hpp"
#include "run/cores.hpp"

namespace tmx::ensemble {

namespace fs = std::filesystem;

namespace {

// The console of a member: the progress screen is not needed, only its last
// lines, where a failed run leaves its message. Memory stays bounded however
// long the run.
class Tail : public std::streambuf {
 public:
  std::string text() const { return buf_; }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      buf_.push_back(static_cast<char>(c));
      trim();
    }
    // Returning eof would tell the stream that the write had failed, so a call without a character
    // answers with some other value.
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    buf_.append(s, static_cast<std::size_t>(n));
    trim();
    return n;
  }

 private:
  void trim() {
    // Cutting only beyond twice KEEP spares moving the buffer at every write: at 32769 characters
    // it shrinks to the last 16384, and the next cut is at least 16385 characters away.
    if (buf_.size() > 2 * KEEP) buf_.erase(0, buf_.size() - KEEP);
  }
  static constexpr std::size_t KEEP = 16384;
  std::string buf_;
};

std::string last_line(const std::string& s) {
  std::size_t e = s.size();
  while (e > 0) {
    while (e > 0 && (s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == ' ')) --e;
    std::size_t b = s.rfind('\n', e == 0 ? 0 : e - 1);
    b = b == std::string::npos ? 0 : b + 1;
    if (e > b) return s.substr(b, e - b);
    e = b;
  }
  return "";
}

// An empty file and one that cannot be opened both give an empty string; ok tells them apart.
std::string slurp(const fs::path& p, bool& ok) {
  std::ifstream f(p, std::ios::binary);
  ok = static_cast<bool>(f);
  return ok ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
}

// The files a complete run leaves, each with its size and CRC-32, one a line
// after the status and the (empty) message: a member is kept later only when
// every one is still there as the run wrote it.
const char* const RUN_FILES[] = {MEMBER_REPORT, "HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX",
                                 MEMBER_PUNCH};
// The order of RUN_FILES carries meaning: the first MUST_HAVE entries are required, the rest
// optional. A new required file goes before MEMBER_PUNCH and raises this count.
constexpr std::size_t MUST_HAVE = 4;  // the punch file only when the data set asks for one

std::string file_mark(const fs::path& p, bool& ok) {
  const std::string s = slurp(p, ok);
  if (!ok) return "";
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as a uInt, usually 32 bits, so a larger file is fed in pieces of 1 GiB,
  // each continuing the checksum so far.
  for (std::size_t at = 0; at < s.size(); at += 1u << 30) {
    const std::size_t n = std::min<std::size_t>(s.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(s.data() + at), static_cast<uInt>(n));
  }
  char buf[64];
  // A mark reads like "HEADS.TMX 5120 0a1b2c3d". It is compared as text later, so with another
  // format here members recorded earlier no longer match and are run again.
  std::snprintf(buf, sizeof buf, " %zu %08lx", s.size(), static_cast<unsigned long>(crc));
  return p.filename().string() + buf;
}

std::string run_marks(const fs::path& folder) {
  std::string marks;
  for (std::size_t k = 0; k < std::size(RUN_FILES); ++k) {
    bool ok = false;
    const std::string m = file_mark(folder / RUN_FILES[k], ok);
    if (ok)
      marks += m + "\n";
    else if (k < MUST_HAVE)
      throw FileError((folder / RUN_FILES[k]).string() + ": the run left no such file");
  }
  return marks;
}

void write_status(const fs::path& folder, const Outcome& o, const std::string& marks) {
  // Written whole and then renamed, so that a status read never sees half of one.
  const fs::path tmp = folder / (std::string(MEMBER_STATUS) + ".tmp");
  // The message line is written even when empty: for a complete run recorded_outcome drops the
  // second line as the message and takes what follows as marks.
  write_file(tmp, std::to_string(o.status) + "\n" + o.message + "\n" + marks);
  fs::rename(tmp, folder / MEMBER_STATUS);
}

std::string clock_text(double s) {
  // Rounded before it is split, so 59.6 s gives "1:00" and not "0:60"; 3725 s gives "1:02:05".
  const long t = static_cast<long>(s + 0.5);
  char buf[32];
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  return buf;
}

}  // namespace

Outcome run_member(const Program& program, const fs::path& folder, const std::string& text,
                   int most_threads) {
  Outcome o;
  const auto t0 = std::chrono::steady_clock::now();
  try {
    fs::create_directories(folder);
    // The status goes first: if the process stops at a later point, no old status is left to call
    // the folder complete. Old results go too, or a run that wrote none could be marked with the
    // files of an earlier one. A file added to RUN_FILES belongs in this list as well.
    for (const char* f : {MEMBER_STATUS, MEMBER_REPORT, MEMBER_DATASET, MEMBER_PUNCH, "HEADS.TMX",
                          "HDRIFT.TMX", "ODRIFT.TMX"})
      fs::remove(folder / f);
    write_file(folder / MEMBER_DATASET, text);
    // These two lines are all the input there is; a further read meets its end.
    std::istringstream typed(std::string(MEMBER_DATASET) + "\n" + MEMBER_REPORT + "\n");
    Tail tail;
    std::ostream screen(&tail);
    // A command typed at a pause is never run: nothing is typed there.
    Console con(typed, screen, [](const std::string&) {});
    o.status = program(con, {MEMBER_PUNCH}, folder, most_threads);
    if (o.status != EXIT_COMPLETE) o.message = last_line(tail.text());
  } catch (const std::exception& e) {
    o.status = EXIT_FILE;
    o.message = e.what();
  }
  // Taken before the marks are made, so reading the results back for their checksums does not
  // count as run time.
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  try {
    std::string marks;
    if (o.status == EXIT_COMPLETE) {
      // Caught separately so that a missing file turns the run into a failure which is still
      // written to the status below.
      try {
        marks = run_marks(folder);
      } catch (const std::exception& e) {
        o.status = EXIT_FILE;
        o.message = e.what();
      }
    }
    write_status(folder, o, marks);
  } catch (const std::exception& e) {
    // Without a status on disk the member would later pass for not run, so it is not reported as
    // complete. A run that had already failed keeps its first message.
    if (o.status == EXIT_COMPLETE) {
      o.status = EXIT_FILE;
      o.message = e.what();
    }
  }
  return o;
}

Outcome recorded_outcome(const fs::path& folder) {
  Outcome o;
  bool ok = false;
  const std::string s = slurp(folder / MEMBER_STATUS, ok);
  if (!ok) {
    o.message = "not run: " + (folder / MEMBER_STATUS).string() + " is missing";
    return o;
  }
  const auto nl = s.find('\n');
  try {
    // Without a line end nl is npos and the whole text is taken. stoi throws for text that is no
    // number and for one out of range.
    o.status = std::stoi(s.substr(0, nl));
  } catch (const std::exception&) {
    o.status = -1;
    o.message = (folder / MEMBER_STATUS).string() + ": no status";
    return o;
  }
  if (nl != std::string::npos) {
    o.message = s.substr(nl + 1);
    // Marks follow only a complete status. After any other, all the rest is the message, which may
    // span several lines.
    if (o.status == EXIT_COMPLETE) {
      // The message line, then the marks of the run's files.
      const auto end = o.message.find('\n');
      if (end != std::string::npos) {
        o.marks = o.message.substr(end + 1);
        o.message.erase(end);
      }
    }
    while (!o.message.empty() && o.message.back() == '\n') o.message.pop_back();
  }
  return o;
}

std::string unchanged(const fs::path& folder, const Outcome& recorded) {
  if (recorded.marks.empty())
    return (folder / MEMBER_STATUS).string() + ": records none of the run's files";
  std::size_t at = 0, found = 0;
  while (at < recorded.marks.size()) {
    auto nl = recorded.marks.find('\n', at);
    if (nl == std::string::npos) nl = recorded.marks.size();
    const std::string line = recorded.marks.substr(at, nl - at);
    at = nl + 1;
    if (line.empty()) continue;
    const std::string name = line.substr(0, line.find(' '));
    bool ok = false;
    const std::string now = file_mark(folder / name, ok);
    if (!ok) return (folder / name).string() + ": missing";
    // The fresh mark is compared as a whole line, so a change of size or of content shows. A punch
    // file absent from the marks is not looked for.
    if (now != line) return (folder / name).string() + ": not as the run wrote it";
    for (std::size_t k = 0; k < MUST_HAVE; ++k) found += name == RUN_FILES[k];
  }
  if (found < MUST_HAVE)
    return (folder / MEMBER_STATUS).string() + ": does not record every file of the run";
  return "";
}

bool member_complete(const fs::path& folder, const std::string& text) {
  const Outcome o = recorded_outcome(folder);
  if (o.status != EXIT_COMPLETE) return false;
  bool ok = false;
  const std::string was = slurp(folder / MEMBER_DATASET, ok);
  // The stored data set must equal the text the plan gives now, so a changed parameter runs the
  // member again. It is compared first because unchanged reads every recorded file in full.
  return ok && was == text && unchanged(folder, o).empty();
}

// The result is indexed by member, not by position in which; members not asked for keep a default
// Outcome. The indices in which must be distinct, or two workers could write one folder. program
// and e are used by several threads at once.
std::vector<Outcome> run_members(const Program& program, const Ensemble& e,
                                 const std::vector<std::size_t>& which, unsigned jobs, bool resume,
                                 std::ostream& out, bool terminal) {
  std::vector<Outcome> result(e.names.size());
  std::mutex mx;
  std::condition_variable cv;
  std::size_t finished = 0, failed = 0, running = 0, ran = 0;
  const auto start = std::chrono::steady_clock::now();
  const std::size_t total = which.size();

  const auto bar = [&] {  // under the lock
    const std::size_t width = 30;
    const std::size_t fill = total ? finished * width / total : width;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string eta = "--:--";
    // Only members really run count in the rate, as kept ones finish almost at once and would make
    // it too short. After 60 s with 4 run and 2 kept of 10, it is 60 / 4 * 4, "1:00".
    if (ran > 0 && finished < total)
      eta = clock_text(elapsed / static_cast<double>(ran) * static_cast<double>(total - finished));
    if (finished == total) eta = clock_text(0);
    out << "\r[" << std::string(fill, '#') << std::string(width - fill, '.') << "] "
        << finished - failed << "/" << total << " done, " << failed << " failed, " << running
        << " running, " << eta << " left \x1b[K" << std::flush;
  };
  const auto said = [&](const std::string& line) {  // under the lock
    if (terminal) out << "\r\x1b[K";
    out << line << "\n";
    if (terminal) bar();
    out.flush();
  };

  // Workers share the cores: each member may use its share of them and makes
  // its own choice below that, so that a small grid keeps one thread and
  // members of a large grid do not each start a thread for every core. The
  // bytes of a run do not depend on its thread count.
  const unsigned n = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, jobs), which.size()));
  // With 16 cores and 6 workers each member may use 2 threads; with 4 cores and 8 workers the
  // division gives 0 and is raised to 1. The inner max guards the division when which is empty and
  // n is 0.
  const int member_threads = std::max(1, available_cores() / static_cast<int>(std::max(1u, n)));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (;;) {
      // The atomic step gives each position to exactly one worker, without the lock.
      const std::size_t k = next.fetch_add(1);
      if (k >= which.size()) return;
      const std::size_t i = which[k];
      Outcome o;
      bool counted = false;
      try {
        const std::string text = e.text(i);
        if (resume && member_complete(e.folder(i), text)) {
          o = recorded_outcome(e.folder(i));
          o.kept = true;
        } else {
          {
            std::lock_guard<std::mutex> lk(mx);
            ++running;
            counted = true;
          }
          o = run_member(program, e.folder(i), text, member_threads);
        }
      } catch (const std::exception& x) {
        // Nothing may leave a worker thread: the member is reported as failed.
        o = Outcome{EXIT_FILE, x.what(), 0, false, {}};
      }
      // Held to the end of the pass, because said and bar do not lock for themselves. The run
      // itself is outside it, so members run side by side.
      std::lock_guard<std::mutex> lk(mx);
      result[i] = o;
      ++finished;
      // A kept member, or one whose text could not be made, never raised running; lowering it
      // regardless would wrap the unsigned counter.
      if (counted) --running, ++ran;
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.3f s", o.seconds);
      if (o.status != EXIT_COMPLETE) {
        ++failed;
        said(e.names[i] + " failed, status " + std::to_string(o.status) + ": " + o.message);
      } else if (!terminal) {
        said(e.names[i] + (o.kept ? " kept: complete from an earlier run"
                                  : " complete in " + std::string(secs)));
      }
      cv.notify_all();
    }
  };

  {
    // The threads are joined when this block ends, so result is complete before it is returned,
    // and the mutex and counters they refer to outlive them.
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < n; ++t) workers.emplace_back(work);
    if (terminal) {
      std::unique_lock<std::mutex> lk(mx);
      while (finished < total) {
        bar();
        // Waiting releases the lock for the workers. The time limit redraws the bar four times a
        // second even when no member finishes, so that the time left stays current.
        cv.wait_for(lk, std::chrono::milliseconds(250));
      }
      bar();
      out << "\n" << std::flush;
    }
  }
  return result;
}

}  // namespace tmx::ensemble
