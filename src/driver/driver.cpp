#include "driver/driver.hpp"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "run/run.hpp"
#include "flow/flow.hpp"
#include "model/errors.hpp"
#include "model/readin.hpp"
#include "report/conc_report.hpp"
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
      m.KPRT = 0;
      m.KPRTO = 0;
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
        if (nr == 0 || m.N == m.NTIM || m.LSTEP == 1) p.head_report(run);
        p.velocity(run);
      }

      p.transport(run);

      // Steady-state runs sample after every particle move instead.
      if (m.S != 0 && m.NUMOBS > 0) sample_wells(m, m.N, static_cast<float>(m.SUMT));

      if (nr == 0 || m.N == m.NTIM || m.N % 50 == 0 || m.LSTEP == 1) concentration_reports(run, p);

      if (!(m.TPER + m.PINTS > m.SUMT)) break;
    }
    m.KPRT = 1;
    m.KPRTO = 1;
    concentration_reports(run, p);
  }
}

namespace {

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The typed name: the first 64 characters of the line, padded with blanks.
std::string name_buffer(const std::string& line) {
  std::string b = line.substr(0, 64);
  b.resize(64, ' ');
  return b;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

const char* const RESULT_FILES[] = {"HEADS.TMX", "HDRIFT.TMX", "ODRIFT.TMX"};

[[noreturn]] void console_ended() {
  throw ConsoleEnded("console input ended before the run could start");
}

// Clears the screen, asks the question and reads the typed name into the
// 64-character buffer; false when the read failed and the question is asked again.
bool ask_name(Run& run, const char* question, std::string& buf) {
  CLS(run);
  run.con.record(question);
  std::string line;
  if (!run.con.read_line(line)) {
    if (run.con.ended()) console_ended();
    return false;
  }
  buf = name_buffer(line);
  return true;
}

// Asks for the input data set until an existing file is named.
std::string ask_input_name(Run& run) {
  for (;;) {
    std::string buf;
    if (!ask_name(run, "Enter name of input file...", buf)) continue;
    const std::string name = trim_right(buf);
    std::error_code ec;
    if (!name.empty() && std::filesystem::is_regular_file(name, ec)) return name;
    run.con.record("Cannot find file ...");
    run.con.record(buf);
    if (!run.con.pause("Press <RETURN> to continue ...") && run.con.ended()) console_ended();
  }
}

// Asks for the report file's name; an existing file only after "Y" or "y".
std::string ask_output_name(Run& run, const std::string& input_name) {
  for (;;) {
    std::string buf;
    if (!ask_name(run, "Enter name of output file...", buf)) continue;
    const std::string name = trim_right(buf);
    if (name.empty()) continue;
    // Replacing the data set, or a result file the run is about to write, would
    // destroy what the run needs: ask for another name.
    bool clash = same_file(name, input_name);
    for (const char* r : RESULT_FILES) clash = clash || same_file(name, r) || name == r;
    if (clash) {
      run.con.record("Cannot use the input data set or a result file as report ...");
      run.con.record(buf);
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) return name;
    run.con.record("Replace existing ...");
    run.con.record(buf);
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

void open_out(std::ofstream& f, const std::string& name) {
  f.open(name, std::ios::binary | std::ios::trunc);
  if (!f) throw FileError(name + ": cannot open for writing");
}

void report_failure(Run* run, Console& con, const std::string& msg, bool to_report) {
  con.out() << '\n' << msg << '\n';
  con.out().flush();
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

}  // namespace

int run_program(Console& con, const std::vector<std::string>& args) {
  std::ifstream input;
  std::ofstream report, heads, hdrift, odrift;
  Run run(input, "", con);
  run.punch = PunchFile(args);
  try {
    const std::string in_name = ask_input_name(run);
    input.open(in_name, std::ios::binary);
    if (!input) throw FileError(in_name + ": cannot open for reading");
    run.in = FreeFormatReader(input, in_name);
    const std::string out_name = ask_output_name(run, in_name);
    for (const char* r : RESULT_FILES)
      if (same_file(in_name, r))
        throw FileError(in_name + ": the input data set would be replaced by the result file " + r);
    CLS(run);
    open_out(report, out_name);
    run.rep.attach(report, out_name);
    open_out(heads, RESULT_FILES[0]);
    run.heads.attach(heads, RESULT_FILES[0]);
    open_out(hdrift, RESULT_FILES[1]);
    run.hdrift.attach(hdrift, RESULT_FILES[1]);
    open_out(odrift, RESULT_FILES[2]);
    run.odrift.attach(odrift, RESULT_FILES[2]);
    for (const std::string& keep : {in_name, out_name}) run.punch.protect(keep);
    for (const char* r : RESULT_FILES) run.punch.protect(r);
    const ClockTime start = read_clock();

    simulate(run);

    input.close();
    for (OutFile* f : {&run.rep, &run.heads, &run.hdrift, &run.odrift}) f->flush();
    for (std::ofstream* f : {&report, &heads, &hdrift, &odrift}) {
      f->close();
      if (!*f) throw FileError("a result file could not be written completely");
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
    report_failure(&run, con, e.what(), e.in_report);
    return e.status;
  } catch (const std::exception& e) {
    report_failure(&run, con, std::string("internal error: ") + e.what(), true);
    return EXIT_FILE;
  }
}

}  // namespace tmx
