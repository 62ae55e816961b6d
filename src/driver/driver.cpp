#include "driver/driver.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "driver/check.hpp"
#include "driver/options.hpp"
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

      if (nr == 0 || m.N == m.NTIM || m.N % MAXOBS == 0 || m.LSTEP == 1)
        concentration_reports(run, p);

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

// A name the program cannot take. At a terminal the question is asked again;
// from a pipe or a file the next line was written for the next question, so
// taking it as this answer would shift every later one: the run ends.
void refused(Run& run, const std::string& reason) {
  if (!run.con.terminal()) throw FileError(reason);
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

std::string input_missing(const std::string& name) {
  return name.empty() ? std::string("the input data set: no name was given")
                      : name + ": cannot find the input data set";
}

bool input_exists(const std::string& name, const Place& at) {
  std::error_code ec;
  return !name.empty() && fs::is_regular_file(at(name), ec);
}

// Asks for the input data set until an existing file is named.
std::string ask_input_name(Run& run, const Place& at) {
  for (;;) {
    std::string line;
    if (!ask_name(run, "Enter name of input file...", line)) continue;
    const std::string name = trim_right(line);
    if (const std::string why = control_character_reason(name, "the input data set");
        !why.empty()) {
      run.con.show_line(" " + why);
      refused(run, why);
      continue;
    }
    if (input_exists(name, at)) return name;
    run.con.record("Cannot find file ...");
    run.con.record(name_buffer(line));
    refused(run, input_missing(name));
    if (!run.con.pause("Press <RETURN> to continue ...") && run.con.ended()) console_ended();
  }
}

// Why a report of that name would destroy what the run needs (the data set,
// or a result file the run is about to write), or empty.
std::string report_clash(const std::string& name, const std::string& input_name, const Place& at) {
  bool clash = same_file(at(name), at(input_name));
  for (const char* r : RESULT_FILES) clash = clash || same_file(at(name), at(r));
  return clash ? name + ": the report may not be the input data set or a result file"
               : std::string();
}

// Asks for the report file's name; an existing file only after "Y" or "y".
std::string ask_output_name(Run& run, const std::string& input_name, const Place& at) {
  for (;;) {
    std::string line;
    if (!ask_name(run, "Enter name of output file...", line)) continue;
    const std::string name = trim_right(line);
    if (name.empty()) {
      refused(run, "the report: no name was given");
      continue;
    }
    if (const std::string why = control_character_reason(name, "the report"); !why.empty()) {
      run.con.show_line(" " + why);
      refused(run, why);
      continue;
    }
    if (const std::string why = report_clash(name, input_name, at); !why.empty()) {
      run.con.record("Cannot use the input data set or a result file as report ...");
      run.con.record(name_buffer(line));
      refused(run, why);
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

// The batch form's names, checked as the dialogue checks typed ones; every
// refusal ends the run.
void check_batch_names(const Request& req, const Place& at) {
  refuse_control_characters(*req.input, "the input data set");
  if (!input_exists(*req.input, at)) throw FileError(input_missing(*req.input));
  const std::string& out = *req.report;
  if (out.empty()) throw FileError("the report: no name was given");
  refuse_control_characters(out, "the report");
  if (const std::string why = report_clash(out, *req.input, at); !why.empty()) throw FileError(why);
  std::error_code ec;
  if (!req.overwrite && fs::exists(at(out), ec) && !fs::is_directory(at(out), ec))
    throw FileError(out + ": the report exists; give --overwrite to replace it");
}

// A result file: replaced only once the first period's input has been read
// and accepted, so a data set refused at input leaves the earlier file as it was.
struct ResultFile {
  ResultFile(const char* name, const Place& at) : file(name, at(name)) {}
  KeptFile file;
  bool accepted = false;
};

// The run's output files, in the order they are opened.
struct Outputs {
  std::optional<KeptFile> report;
  ResultFile results[3];
  PunchFile* punch = nullptr;
  bool opened = false;  // every output opened: the run has begun to write

  std::vector<KeptFile*> open_files() {
    std::vector<KeptFile*> all;
    if (report && report->is_open()) all.push_back(&*report);
    for (ResultFile& r : results)
      if (r.file.is_open()) all.push_back(&r.file);
    if (punch && punch->file() && punch->file()->is_open()) all.push_back(punch->file());
    return all;
  }
  KeptFile* failed() {
    for (KeptFile* f : open_files())
      if (f->failed()) return f;
    return nullptr;
  }
  // The files the run keeps: the report and the punch file always, the result
  // files once accepted. Each is written to the disk before any takes the
  // place of its earlier file, so a failed write replaces none.
  void keep() {
    std::vector<KeptFile*> kept;
    if (report && report->is_open() && opened) kept.push_back(&*report);
    for (ResultFile& r : results)
      if (r.accepted && r.file.is_open()) kept.push_back(&r.file);
    if (punch && punch->file() && punch->file()->is_open()) kept.push_back(punch->file());
    for (KeptFile* f : kept)
      if (!f->finish()) throw FileError(f->failure());
    for (KeptFile* f : kept) f->commit();
    for (KeptFile* f : open_files()) f->discard();
  }
};

std::string listed(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return s;
}

// After a failed write: no new file replaces an earlier one. The message
// names the file, the bytes that reached it and what became of every file.
std::string drop_after_failed_write(Outputs& out, const KeptFile& bad) {
  std::vector<std::string> earlier, fresh;
  for (KeptFile* f : out.open_files()) (f->had_earlier() ? earlier : fresh).push_back(f->name());
  std::string msg = bad.failure() + ". No file was replaced";
  if (!earlier.empty())
    msg += ": the earlier " + listed(earlier) +
           (earlier.size() == 1 ? " is kept as it was" : " are kept as they were");
  if (!fresh.empty())
    msg += std::string(earlier.empty() ? ": " : "; ") + listed(fresh) +
           (fresh.size() == 1 ? ", new in this run, is" : ", new in this run, are") +
           " not left behind";
  for (KeptFile* f : out.open_files()) f->discard();
  return msg;
}

void report_failure(Run* run, Console& con, const RunError* failure, const std::string& msg,
                    bool to_report) {
  // A run without dialogue has its progress on the error stream already.
  if (con.asks()) {
    con.out() << '\n' << msg << '\n';
    con.out().flush();
  }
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

// The end of a run that failed: the files are kept as the failure allows and
// the message goes to the console, the error stream and the report.
int end_failed(Run& run, Console& con, Outputs& out, const RunError* failure,
               const std::string& msg, bool to_report, int status) {
  if (KeptFile* bad = out.failed()) {
    report_failure(nullptr, con, nullptr, drop_after_failed_write(out, *bad), false);
    return EXIT_FILE;
  }
  report_failure(&run, con, failure, msg, to_report);
  try {
    out.keep();
  } catch (const RunError& e) {
    KeptFile* bad = out.failed();
    report_failure(nullptr, con, nullptr,
                   bad ? drop_after_failed_write(out, *bad) : std::string(e.what()), false);
    for (KeptFile* f : out.open_files()) f->discard();
  }
  return status;
}

#ifndef TERRAMIX_VERSION
#define TERRAMIX_VERSION "unknown"
#endif

constexpr const char* HELP =
    "Usage: terramix [--threads N] [PUNCH-FILE]\n"
    "  or:  terramix --input DATASET --report REPORT [OPTION]... [PUNCH-FILE]\n"
    "  or:  terramix --check DATASET\n"
    "  or:  terramix --help | --version\n"
    "Two-dimensional groundwater flow in one aquifer layer and the transport of a\n"
    "dissolved hydrocarbon and of dissolved oxygen, with oxygen-limited\n"
    "biodegradation, sorption and decay. The data set alone configures a run.\n"
    "\n"
    "Without --input and --report the console asks for the rest. Its answers, one a\n"
    "line, in this order:\n"
    "1. the name of the input data set (\"Enter name of input file...\"); a name\n"
    "that is not found is asked for again after \"Press <RETURN> to continue ...\";\n"
    "2. the name of the report file (\"Enter name of output file...\"); when that\n"
    "file exists, \"Replace existing ... (Yes/No)\": an answer beginning with Y or y\n"
    "replaces it, any other answer asks for another name;\n"
    "3. only when the data set asks for a velocity punch file and no PUNCH-FILE\n"
    "argument names it: the punch file's name, at \"UNIT 7? \";\n"
    "4. Return, at \"Computations Complete ... Press Return to Continue\".\n"
    "\n"
    "When the answers come from a pipe or a file, a name the program refuses (a\n"
    "data set that is not found, a report that would replace the data set or a\n"
    "result file, an empty name, a name holding a control character) ends the run\n"
    "with status 1 and the reason on the standard error stream, instead of asking\n"
    "again: the next line was meant for the next question. For example\n"
    "  printf 'site.dat\\nsite.rep\\ny\\n' | terramix\n"
    "\n"
    "A line typed at a pause is run as a command only when the console input is a\n"
    "terminal; from a pipe or a file it is only an answer. When the standard output\n"
    "is not a terminal, the screen comes as plain lines: no screen control, no\n"
    "bells, a line left out where it would repeat what its screen row shows.\n"
    "\n"
    "Options:\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "      --check DATASET\n"
    "                     read the whole data set, every period's block included,\n"
    "                     with every refusal and warning of a run, and write no\n"
    "                     file: the warnings and the error on the standard error\n"
    "                     stream, a summary line on the standard output; exit\n"
    "                     status 0 (accepted) or 2 (refused)\n"
    "      --input DATASET\n"
    "                     run DATASET without dialogue (needs --report): nothing is\n"
    "                     read from the standard input, the progress comes as plain\n"
    "                     lines on the standard error stream, with the same files\n"
    "                     and exit statuses as the dialogue gives\n"
    "      --report REPORT\n"
    "                     the report's name for --input\n"
    "      --overwrite    with --input: replace an existing REPORT (without it, an\n"
    "                     existing REPORT ends the run with status 1)\n"
    "      --quiet        with --input: no progress lines, only failures\n"
    "      --punch FILE   the velocity punch file (as the PUNCH-FILE argument)\n"
    "      --threads N    run the particle transport and the flow solver on N\n"
    "                     threads, 1 to 1024 (also TERRAMIX_THREADS=N); without it\n"
    "                     a large grid takes every core and a small one a single\n"
    "                     thread. The results are the same, byte for byte, on any\n"
    "                     number.\n"
    "  --                 ends the options: a punch file whose name begins with '-'\n"
    "                     is given after it, or as ./-name\n"
    "An argument that begins with '-' and is no option ends the program with status\n"
    "2, as does a second PUNCH-FILE.\n"
    "\n"
    "Files (a name without a folder is in the current folder):\n"
    "  the report    under the name given at the second question, or REPORT\n"
    "  HEADS.TMX     head maps, in the current folder\n"
    "  HDRIFT.TMX    contaminant concentration maps, in the current folder\n"
    "  ODRIFT.TMX    oxygen concentration maps, in the current folder\n"
    "  PUNCH-FILE    the velocity punch file, only when the data set asks for it\n"
    "The new files take the place of the earlier ones when the run ends, keeping\n"
    "their permissions; until then the earlier ones stay as they were. The result\n"
    "files are replaced without asking, once the first pumping period's input has\n"
    "been read and accepted. A run that cannot write a file (a full disk) replaces\n"
    "none of them, and says which file failed after how many bytes. The report,\n"
    "the data set, the result files and the punch file never share a file.\n"
    "\n"
    "Exit status:\n"
    "  0  run complete\n"
    "  1  file error: a file cannot be found, opened or written, or a name is\n"
    "     refused\n"
    "  2  input error: the message names the file, line, column and item; or the\n"
    "     command line breaks the rules above\n"
    "  3  run stopped by the flow solver (iteration limit) or the particle transport\n"
    "  4  console input ended before the run could start\n"
    "A run that fails says why on the standard error stream too; its report keeps\n"
    "everything written before the failure, but after a failed write no file is\n"
    "replaced.\n";

constexpr cli::Option OPTIONS[] = {
    {"--help", 'h'},      {"--version"},         {"--threads", 0, true},
    {"--input", 0, true}, {"--report", 0, true}, {"--overwrite"},
    {"--quiet"},          {"--punch", 0, true},  {"--check", 0, true},
};

}  // namespace

int thread_count(const std::optional<std::string>& option) {
  if (option) {
    const int n = parse_thread_count(*option, "--threads");
    if (n == 0) throw InputError("--threads: the number of threads is missing");
    return n;
  }
  const char* env = std::getenv("TERRAMIX_THREADS");
  return env ? parse_thread_count(env, "TERRAMIX_THREADS") : 0;
}

Request read_command_line(const std::vector<std::string>& args) {
  const cli::CommandLine cl = cli::parse(args, OPTIONS);
  Request r;
  r.help = cl.has("--help");
  r.version = cl.has("--version");
  if (r.help || r.version) return r;
  r.check = cl.value("--check");
  if (r.check) {
    if (cl.options.size() > 1 || !cl.operands.empty())
      throw cli::UsageError("option '--check' takes the data set alone");
    return r;
  }
  r.input = cl.value("--input");
  r.report = cl.value("--report");
  if (r.input.has_value() != r.report.has_value())
    throw cli::UsageError(r.input ? "option '--input' needs '--report REPORT' too"
                                  : "option '--report' needs '--input DATASET' too");
  cli::refuse_unless(cl, r.input.has_value(), {"--overwrite", "--quiet"},
                     "belongs to the run without dialogue: give --input and --report too");
  r.overwrite = cl.has("--overwrite");
  r.quiet = cl.has("--quiet");
  if (cl.operands.size() > 1)
    throw cli::UsageError("one punch file at a time, not '" + cl.operands[0] + "' and '" +
                          cl.operands[1] + "'");
  const std::optional<std::string> punch = cl.value("--punch");
  if (punch && !cl.operands.empty())
    throw cli::UsageError("the punch file is named twice: --punch '" + *punch + "' and '" +
                          cl.operands[0] + "'");
  if (punch) r.punch = {*punch};
  if (!cl.operands.empty()) r.punch = {cl.operands[0]};
  r.threads = thread_count(cl.value("--threads"));
  return r;
}

int run_program(Console& con, const std::vector<std::string>& arguments, const fs::path& folder,
                int most_threads) {
  const Place at(folder);
  Request req;
  try {
    req = read_command_line(arguments);
  } catch (const RunError& e) {
    std::ostream& to = con.err() ? *con.err() : con.out();
    to << "terramix: " << e.what() << '\n';
    to.flush();
    return e.status;
  }
  if (req.help || req.version) {
    con.out() << (req.help ? HELP : "terramix (TERRAMIX II) " TERRAMIX_VERSION "\n");
    con.out().flush();
    return EXIT_COMPLETE;
  }
  if (req.check) return check_dataset(*req.check, con.out(), con.err() ? *con.err() : con.out());
  const bool batch = req.input.has_value();
  if (batch) con.set_batch(req.quiet ? nullptr : con.err());
  std::ifstream input;
  Outputs out{{},
              {ResultFile(RESULT_FILES[0], at), ResultFile(RESULT_FILES[1], at),
               ResultFile(RESULT_FILES[2], at)}};
  Run run(input, "", con);
  OutFile* const channels[] = {&run.heads, &run.hdrift, &run.odrift};
  try {
    run.threads = req.threads;
    run.most_threads = most_threads;
    if (most_threads >= 1 && run.threads > most_threads) run.threads = most_threads;
    for (const std::string& p : req.punch) refuse_control_characters(p, "the velocity punch file");
    run.punch = PunchFile(req.punch, folder);
    out.punch = &run.punch;
    if (batch) check_batch_names(req, at);
    const std::string in_name = batch ? *req.input : ask_input_name(run, at);
    input.open(at(in_name), std::ios::binary);
    if (!input) throw FileError(in_name + ": cannot open for reading");
    run.in = FreeFormatReader(input, in_name);
    run.in.warn_to(con.err());
    const std::string out_name = batch ? *req.report : ask_output_name(run, in_name, at);
    for (const char* r : RESULT_FILES)
      if (same_file(at(in_name), at(r)))
        throw FileError(in_name + ": the input data set would be replaced by the result file " + r);
    CLS(run);
    // Every output is opened before the run writes any: a file that cannot be
    // written ends the run before it starts, every earlier file as it was.
    out.report.emplace(out_name, at(out_name));
    out.report->open();
    for (ResultFile& r : out.results) r.file.open();
    out.opened = true;
    run.rep.attach(out.report->stream(), out_name);
    for (std::size_t i = 0; i < 3; ++i)
      channels[i]->attach(out.results[i].file.stream(), out.results[i].file.name());
    for (const std::string& keep : {in_name, out_name}) run.punch.protect(keep);
    for (const char* r : RESULT_FILES) run.punch.protect(r);
    const ClockTime start = read_clock();

    Procedures p = Procedures::standard();
    p.readin = [&, readin = p.readin](Run& r) {
      const bool first = r.m.KPER == 0;
      readin(r);
      if (first)
        for (ResultFile& f : out.results) f.accepted = true;
    };
    simulate(run, p);

    input.close();
    for (OutFile* f : {&run.rep, &run.heads, &run.hdrift, &run.odrift}) f->flush();
    run.punch.flush();
    out.keep();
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
    // ends the program normally. A run without dialogue does not pause.
    if (run.con.asks()) run.con.pause("Computations Complete ... Press Return to Continue");
    return EXIT_COMPLETE;
  } catch (const RunError& e) {
    return end_failed(run, con, out, &e, e.what(), e.in_report, e.status);
  } catch (const std::exception& e) {
    return end_failed(run, con, out, nullptr, std::string("internal error: ") + e.what(), true,
                      EXIT_FILE);
  }
}

}  // namespace tmx
