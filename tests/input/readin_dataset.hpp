#pragma once
// Test data sets for the input reader, built from parts so that each test names
// only what it changes, and a run whose channels are string streams.
#include <sstream>
#include <string>
#include <vector>

#include "driver/readin.hpp"
#include "report_lines.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace tmx::testing {

// A small valid transient data set: 6 columns by 5 rows, constant maps.
struct DataSet {
  std::string title = "READIN TEST";
  int NTIM = 4, NPMP = 1, NX = 6, NY = 5, NPMAX = 1000, NPNT = 1, NITP = 5, NUMOBS = 0, ITMAX = 100,
      NREC = 0, NPTPND = 4, NCODES = 0, NPNTMV = 0, NPNTVL = 0, NPNTD = 0, NPDELC = 0, NPNCHV = 0,
      IREACT = 0;
  std::string subgrid;  // the subgrid record, written when NX <= 0
  // PINT TOL POROS BETA S TIMX TINIT XDEL YDEL DLTRAT CELDIS ANFCTR
  std::string params = "1.0 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.";
  std::string reaction;  // written when IREACT = 1
  std::vector<std::string> obs, wells, codes;
  // Map blocks: the map-control record and, for IMFLAG = 1, the rows.
  std::string trans = "0 0.01", thick = "0 20.", rech = "0 0.", nodeid = "0 0", wt = "0 100.",
              conc = "0 0.", oxy = "0 0.";
  std::string later;  // the blocks of later periods, as they stand

  std::string control() const {
    std::ostringstream s;
    for (int v : {NTIM, NPMP, NX, NY, NPMAX, NPNT, NITP, NUMOBS, ITMAX, NREC, NPTPND, NCODES,
                  NPNTMV, NPNTVL, NPNTD, NPDELC, NPNCHV, IREACT})
      s << v << ' ';
    return s.str();
  }

  std::string text() const {
    std::string t = title + "\n" + control() + "\n";
    if (NX <= 0) t += subgrid + "\n";
    t += params + "\n";
    if (IREACT == 1) t += reaction + "\n";
    for (const auto& o : obs) t += o + "\n";
    for (const auto& w : wells) t += w + "\n";
    t += trans + "\n" + thick + "\n" + rech + "\n" + nodeid + "\n";
    for (const auto& c : codes) t += c + "\n";
    t += wt + "\n" + conc + "\n" + oxy + "\n" + later;
    return t;
  }
};

// Rows of one value, `ny` lines of `nx` copies, each line ending in "\n".
inline std::string rows(int nx, int ny, const std::string& value) {
  std::string r;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) r += (ix ? " " : "") + value;
    r += "\n";
  }
  return r;
}

// A run reading `text` as the file `name`, every channel a string stream.
class Harness {
 public:
  explicit Harness(const std::string& text, const std::string& name = "test.dat")
      : input_(text), con_(console_in_, console_out_), run(input_, name, con_) {
    run.rep.attach(report_, "report");
    run.heads.attach(heads_, "HEADS.TMX");
    run.hdrift.attach(hdrift_, "HDRIFT.TMX");
    run.odrift.attach(odrift_, "ODRIFT.TMX");
  }
  void readin() { READIN(run); }
  // A later period's block.
  void readin(int kper) {
    run.m.KPER = kper;
    READIN(run);
  }

  std::string report() const { return report_.str(); }
  std::string hdrift() const { return hdrift_.str(); }
  std::string odrift() const { return odrift_.str(); }
  void clear_report() { report_.str(""); }
  // The report's lines without their CR LF ends.
  std::vector<std::string> report_lines() const { return lines_of(report_.str()); }

 private:
  std::istringstream input_;
  std::istringstream console_in_;
  std::ostringstream console_out_, report_, heads_, hdrift_, odrift_;
  Console con_;

 public:
  Run run;
};

}  // namespace tmx::testing
