#include "driver/driver.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "driver/check.hpp"
#include "driver/readin.hpp"
#include "flow/flow.hpp"
#include "model/errors.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"
#include "transport/transport.hpp"

namespace tmx {

namespace {

struct ClockTime {
  int16_t hh = 0, mm = 0, ss = 0, cc = 0;  // hours, minutes, seconds, hundredths
};

ClockTime read_clock() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return {static_cast<int16_t>(tm.tm_hour), static_cast<int16_t>(tm.tm_min),
          static_cast<int16_t>(tm.tm_sec), static_cast<int16_t>(cs)};
}


void concentration_reports(Run& run, const Procedures& p) {
  p.conc_report(run);
  if (run.m.OXYGEN) p.oxygen_report(run);
}

}  // namespace

Procedures Procedures::standard() {
  Procedures p;
  p.readin = READIN;
  p.solve_flow = tmx::solve_flow;
  p.head_report = tmx::head_report;
  p.velocity = velocity_and_stability;
  p.particles = [](Run& run) {
    GENPT(run);
    GENPT1(run);
  };
  p.transport = TRNSTP;
  p.conc_report = tmx::contaminant_report;
  p.oxygen_report = tmx::oxygen_report;
  return p;
}

void simulate(Run& run, const Procedures& p) {
  Model& m = run.m;
  m.KPER = 0;
  m.TPER = 0;
  CURPOS(run, 2, 5);
  run.con.record("Loading Data ...");
  p.readin(run);
  run.start_threads();

  CLS(run);
  CURPOS(run, 1, 1);
  run.con.show_line(m.TITLE);
  run.con.show_line(" ");
  run.con.record("Number of Pumping Periods ... ", m.NPMP);
  run.con.record("Number of Time Steps      ... ", m.NTIM);
  p.particles(run);

  const int32_t nper = m.NPMP;
  for (m.KPER = 1; m.KPER <= nper; ++m.KPER) {
    if (m.KPER > 1) {
      m.TPER += m.PINTS;  // PINTS still holds the length of the period just ended
      p.readin(run);
    }
    m.LSTEP = 0;
    const int32_t nt = m.NTIM;
    // N keeps the last step taken, so the end-of-period reports name it.
    for (int32_t n = 1; n <= nt; ++n) {
      m.N = n;
      m.KPRT = REPORT_MAP;
      m.KPRTO = REPORT_MAP;
      const double t0 = m.SUMT - m.TPER;
      double& tim = m.TIM[static_cast<std::size_t>(m.N)];
      const double left = m.PINTS - t0;
      const double dt = tim < left ? tim : left;
      m.SUMT += dt;
      if (left <= tim) m.LSTEP = 1;
      tim = dt;
      // NPNT < 1 is refused at input; the guard only keeps the remainder defined.
      const int32_t nr = m.NPNT > 0 ? m.N % m.NPNT : 1;

      if (m.S != 0 || m.ICHK != 0 || (m.N <= 1 && m.KPER <= 1)) {
        ERASEL(run, 8, 3);
        run.con.record("Computing Heads for Pumping Period ... ", m.KPER);
        ERASEL(run, 9, 3);
        run.con.record("                    Time step      ... ", m.N);
        p.solve_flow(run);
        // A steady run's first solution serves every later step that does not
        // solve the flow again: it is the run's flow result whatever NPNT is.
        const bool first_steady = m.S == 0 && m.N <= 1 && m.KPER <= 1;
        if (nr == 0 || m.N == m.NTIM || m.LSTEP == 1 || first_steady) p.head_report(run);
        p.velocity(run);
      }

      p.transport(run);

      // Steady-state runs sample after every particle move instead.
      if (m.S != 0 && m.NUMOBS > 0) sample_wells(m, m.N, static_cast<float>(m.SUMT));

      if (nr == 0 || m.N == m.NTIM || m.N % MAXOBS == 0 || m.LSTEP == 1) concentration_reports(run, p);

      if (!(m.TPER + m.PINTS > m.SUMT)) break;
    }
    m.KPRT = REPORT_TABLE;
    m.KPRTO = REPORT_TABLE;
    concentration_reports(run, p);
  }
}

namespace {

namespace fs = std::filesystem;

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// A typed name as the console screens show it: 64 characters, cut or padded
// with blanks. The name itself is the whole line.
std::string name_buffer(const std::string& line) {
  std::string b = line.substr(0, 64);
  b.resize(64, ' ');
  return b;
}

const char* const RESULT_FILES[] = {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"};

// Where a name typed at the console, or a result file's name, lies on disk:
// in the run's folder. Messages keep the name as typed, so that they read the
// same whichever folder the run is in.
class Place {
 public:
  explicit Place(const fs::path& folder) : folder_(folder) {}
  std::string operator()(const std::string& name) const {
    return folder_.empty() ? name : (folder_ / name).string();
  }

 private:
  fs::path folder_;
};

[[noreturn]] void console_ended() {
  throw ConsoleEnded("console input ended before the run could start");
}

// Clears the screen, asks the question and reads the typed line; false when
// the read failed and the question is asked again.
bool ask_name(Run& run, const char* question, std::string& line) {
  CLS(run);
  run.con.record(question);
  if (!run.con.read_line(line)) {
    if (run.con.ended()) console_ended();
    return false;
  }
  return true;
}

// Asks for the input data set until an existing file is named.
std::string ask_input_name(Run& run, const Place& at) {
  for (;;) {
    std::string line;
    if (!ask_name(run, "Enter name of input file...", line)) continue;
    const std::string name = trim_right(line);
    std::error_code ec;
    if (!name.empty() && fs::is_regular_file(at(name), ec)) return name;
    run.con.record("Cannot find file ...");
    run.con.record(name_buffer(line));
    if (!run.con.pause("Press <RETURN> to continue ...") && run.con.ended()) console_ended();
  }
}

// Asks for the report file's name; an existing file only after "Y" or "y".
std::string ask_output_name(Run& run, const std::string& input_name, const Place& at) {
  for (;;) {
    std::string line;
    if (!ask_name(run, "Enter name of output file...", line)) continue;
    const std::string name = trim_right(line);
    if (name.empty()) continue;
    // Replacing the data set, or a result file the run is about to write, would
    // destroy what the run needs: ask for another name.
    bool clash = same_file(at(name), at(input_name));
    for (const char* r : RESULT_FILES) clash = clash || same_file(at(name), at(r));
    if (clash) {
      run.con.record("Cannot use the input data set or a result file as report ...");
      run.con.record(name_buffer(line));
      continue;
    }
    std::error_code ec;
    if (!fs::exists(at(name), ec)) return name;
    run.con.record("Replace existing ...");
    run.con.record(name_buffer(line));
    run.con.line("1X,'(Yes/No)   ',\\");
    std::string answer;
    if (!run.con.read_line(answer)) {
      if (run.con.ended()) console_ended();
      continue;
    }
    answer = answer.substr(0, 3);
    if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'y')) return name;
  }
}

// An output file of the run, opened at the start without being cut, so that
// the run knows it can write every one of them before any is truncated. The
// earlier file gives way only at `replace`. Holding the file open and cutting
// it in place, rather than writing under a temporary name and renaming, keeps
// the file itself (its links, permissions and owner), needs no right to create
// files in a folder where only the files are writable, and leaves nothing
// behind when the run is killed.
class KeptFile {
 public:
  KeptFile(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
  const std::string& name() const { return name_; }
  std::ofstream& stream() { return file_; }

  void open() {
    std::error_code ec;
    if (fs::is_directory(path_, ec)) throw FileError(name_ + ": is a folder, not a file");
    const bool existed = fs::exists(path_, ec);
    // Appending never moves a byte of the earlier file; once it is cut, the
    // writes start at its beginning.
    file_.open(path_, std::ios::binary | std::ios::app);
    if (!file_) throw FileError(name_ + ": cannot open for writing");
    created_ = !existed;
  }

  void replace() {
    if (replaced_) return;
    std::error_code ec;
    // A device or a pipe (a result sent to /dev/null) has nothing to cut.
    if (fs::is_regular_file(path_, ec)) {
      fs::resize_file(path_, 0, ec);
      if (ec) throw FileError(name_ + ": cannot replace the earlier file: " + ec.message());
    }
    replaced_ = true;
  }

  // A run that ends before `replace` leaves the earlier file as it was, and no
  // empty file where there was none.
  void abandon() {
    if (replaced_ || !file_.is_open()) return;
    file_.close();
    if (!created_) return;
    std::error_code ec;
    const fs::path made = fs::canonical(path_, ec);  // the target, should the name be a link
    if (!ec && fs::is_regular_file(made, ec) && fs::file_size(made, ec) == 0 && !ec)
      fs::remove(made, ec);
  }

 private:
  std::string name_;  // as typed, for messages
  std::string path_;  // in the run's folder
  std::ofstream file_;
  bool created_ = false;
  bool replaced_ = false;
};

// A result file: what the run writes to it before the first period's input has
// been accepted (the map file's header) is held back, so a data set refused at
// input leaves the earlier file untouched.
struct ResultFile {
  ResultFile(const char* name, const Place& at) : file(name, at(name)) {}
  KeptFile file;
  std::ostringstream held;

  void hold(OutFile& channel) { channel.attach(held, file.name()); }
  void accept(OutFile& channel) {
    file.replace();
    const std::string text = held.str();
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.stream()) throw FileError(file.name() + ": write failed");
    held.str("");
    channel.attach(file.stream(), file.name());
  }
};

void report_failure(Run* run, Console& con, const RunError* failure, const std::string& msg,
                    bool to_report) {
  con.out() << '\n' << msg << '\n';
  con.out().flush();
  if (std::ostream* err = con.err()) {
    *err << "terramix: " << (failure && !failure->reason.empty() ? failure->reason : msg) << '\n';
    err->flush();
  }
  if (run && to_report && run->rep.attached()) {
    try {
      run->rep.write_lines({"0 " + msg});
    } catch (const std::exception&) {
      // The report itself failed; the console already has the message.
    }
  }
  if (run) {
    try {
      run->flush_all();
    } catch (const std::exception&) {
    }
  }
}

#ifndef TERRAMIX_VERSION
#define TERRAMIX_VERSION "unknown"
#endif

constexpr const char* HELP =
    "Usage: terramix [PUNCH-FILE]\n"
    "       terramix --threads N [PUNCH-FILE]\n"
    "       terramix --check DATASET\n"
    "       terramix --help | --version\n"
    "\n"
    "Two-dimensional groundwater flow in one aquifer layer and the transport of a\n"
    "dissolved hydrocarbon and of dissolved oxygen, with oxygen-limited\n"
    "biodegradation, sorption and decay. The data set alone configures a run; the\n"
    "console asks for the rest. Its answers, one a line, in this order:\n"
    "\n"
    "  1. the name of the input data set (\"Enter name of input file...\"); a name\n"
    "     that is not found is asked for again after \"Press <RETURN> to continue ...\";\n"
    "  2. the name of the report file (\"Enter name of output file...\"); when that\n"
    "     file exists, \"Replace existing ... (Yes/No)\": an answer beginning with Y or\n"
    "     y replaces it, any other answer asks for another name;\n"
    "  3. only when the data set asks for a velocity punch file and no PUNCH-FILE\n"
    "     argument names it: the punch file's name, at \"UNIT 7? \";\n"
    "  4. Return, at \"Computations Complete ... Press Return to Continue\".\n"
    "\n"
    "A batch run pipes the answers in, for example\n"
    "  printf 'site.dat\\nsite.rep\\ny\\n' | terramix\n"
    "--check DATASET reads the whole data set, every period's block included, with\n"
    "every refusal and warning of a run, and writes no file: the warnings and the\n"
    "error on the standard error stream, a summary line on the standard output;\n"
    "exit status 0 (accepted) or 2 (refused).\n"
    "\n"
    "A line typed at a pause is run as a command only when the console input is a\n"
    "terminal; from a pipe or a file it is only an answer.\n"
    "\n"
    "Threads: --threads N (or --threads=N, or the environment variable\n"
    "TERRAMIX_THREADS) runs the particle transport and the flow solver on N\n"
    "threads, 1 to 1024; without it a large grid takes every core and a small one a\n"
    "single thread. The results are the same, byte for byte, on any number.\n"
    "\n"
    "Files (a name without a folder is in the current folder):\n"
    "  the report    under the name given at the second question\n"
    "  HEADS.TMX     head maps, in the current folder\n"
    "  HDRIFT.TMX    contaminant concentration maps, in the current folder\n"
    "  ODRIFT.TMX    oxygen concentration maps, in the current folder\n"
    "  PUNCH-FILE    the velocity punch file, only when the data set asks for it\n"
    "The result files are replaced without asking, once the first pumping period's\n"
    "input has been read and accepted; until then the earlier ones stay as they\n"
    "were. The report, the data set, the result files and the punch file never\n"
    "share a file. Name a punch file called --help or --version as ./--help.\n"
    "\n"
    "Exit status:\n"
    "  0  run complete\n"
    "  1  file error: a file cannot be opened or written\n"
    "  2  input error: the message names the file, line, column and item\n"
    "  3  run stopped by the flow solver (iteration limit) or the particle transport\n"
    "  4  console input ended before the run could start\n"
    "A run that fails says why on the standard error stream too; its report keeps\n"
    "everything written before the failure.\n";

}  // namespace

int take_thread_option(std::vector<std::string>& args) {
  int n = 0;
  bool given = false;
  for (std::size_t k = 0; k < args.size();) {
    const std::string& a = args[k];
    if (a == "--threads") {
      n = k + 1 < args.size() ? parse_thread_count(args[k + 1], "--threads") : 0;
      if (n == 0) throw InputError("--threads: the number of threads is missing");
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(k), args.begin() + static_cast<std::ptrdiff_t>(k + 2));
      given = true;
    } else if (a.rfind("--threads=", 0) == 0) {
      n = parse_thread_count(a.substr(10), "--threads");
      if (n == 0) throw InputError("--threads: the number of threads is missing");
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(k));
      given = true;
    } else {
      ++k;
    }
  }
  if (given) return n;
  const char* env = std::getenv("TERRAMIX_THREADS");
  return env ? parse_thread_count(env, "TERRAMIX_THREADS") : 0;
}

int run_program(Console& con, const std::vector<std::string>& arguments, const fs::path& folder,
                int most_threads) {
  const Place at(folder);
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (arguments[k] != "--check") continue;
    std::ostream& err = con.err() ? *con.err() : con.out();
    if (k + 1 >= arguments.size()) {
      err << "terramix: --check: the data set to check is missing\n";
      return EXIT_INPUT;
    }
    return check_dataset(arguments[k + 1], con.out(), err);
  }
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "--version") {
      con.out() << (a == "--help" ? HELP : "terramix (TERRAMIX II) " TERRAMIX_VERSION "\n");
      con.out().flush();
      return EXIT_COMPLETE;
    }
  }
  std::ifstream input;
  std::optional<KeptFile> report;
  ResultFile results[] = {ResultFile(RESULT_FILES[0], at), ResultFile(RESULT_FILES[1], at),
                          ResultFile(RESULT_FILES[2], at)};
  Run run(input, "", con);
  OutFile* const channels[] = {&run.heads, &run.hdrift, &run.odrift};
  try {
    std::vector<std::string> args = arguments;
    run.threads = take_thread_option(args);
    run.most_threads = most_threads;
    if (most_threads >= 1 && run.threads > most_threads) run.threads = most_threads;
    run.punch = PunchFile(args, folder);
    const std::string in_name = ask_input_name(run, at);
    input.open(at(in_name), std::ios::binary);
    if (!input) throw FileError(in_name + ": cannot open for reading");
    run.in = FreeFormatReader(input, in_name);
    run.in.warn_to(con.err());
    const std::string out_name = ask_output_name(run, in_name, at);
    for (const char* r : RESULT_FILES)
      if (same_file(at(in_name), at(r)))
        throw FileError(in_name + ": the input data set would be replaced by the result file " + r);
    CLS(run);
    // Every output is opened before any is cut: a result file that cannot be
    // written ends the run with the earlier report whole.
    report.emplace(out_name, at(out_name));
    report->open();
    for (ResultFile& r : results) r.file.open();
    report->replace();
    run.rep.attach(report->stream(), out_name);
    for (std::size_t i = 0; i < 3; ++i) results[i].hold(*channels[i]);
    for (const std::string& keep : {in_name, out_name}) run.punch.protect(keep);
    for (const char* r : RESULT_FILES) run.punch.protect(r);
    const ClockTime start = read_clock();

    Procedures p = Procedures::standard();
    p.readin = [&, readin = p.readin](Run& r) {
      const bool first = r.m.KPER == 0;
      readin(r);
      if (first)
        for (std::size_t i = 0; i < 3; ++i) results[i].accept(*channels[i]);
    };
    simulate(run, p);

    input.close();
    for (OutFile* f : {&run.rep, &run.heads, &run.hdrift, &run.odrift}) f->flush();
    for (KeptFile* f : {&*report, &results[0].file, &results[1].file, &results[2].file}) {
      f->stream().close();
      if (!f->stream()) throw FileError(f->name() + ": could not be written completely");
    }
    run.punch.flush();
    run.con.show_line(" \a");
    run.con.show_line(" \a");
    const ClockTime end = read_clock();
    CURPOS(run, 19, 5);
    run.con.line("1X,'Start Time: ',I2,':',I2,':',I2,'.',I2", int32_t{start.hh}, int32_t{start.mm},
                 int32_t{start.ss}, int32_t{start.cc});
    CURPOS(run, 20, 5);
    run.con.line("1X,'  End Time: ',I2,':',I2,':',I2,'.',I2", int32_t{end.hh}, int32_t{end.mm},
                 int32_t{end.ss}, int32_t{end.cc});
    CURPOS(run, 21, 1);
    // The run is complete and every file closed: an ended console input here
    // ends the program normally.
    run.con.pause("Computations Complete ... Press Return to Continue");
    return EXIT_COMPLETE;
  } catch (const RunError& e) {
    report_failure(&run, con, &e, e.what(), e.in_report);
    if (report) report->abandon();
    for (ResultFile& r : results) r.file.abandon();
    return e.status;
  } catch (const std::exception& e) {
    report_failure(&run, con, nullptr, std::string("internal error: ") + e.what(), true);
    if (report) report->abandon();
    for (ResultFile& r : results) r.file.abandon();
    return EXIT_FILE;
  }
}

}  // namespace tmx
