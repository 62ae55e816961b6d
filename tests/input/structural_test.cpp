// Mistakes in the structure of a data set: values that went astray between
// records and lines, codes and cells that cannot be meant, values beyond what
// the run's precision and result files hold. Each is refused (status 2,
// "file:line: item: rule, found value") or warned about (a report line beside
// the echo and the same on the warning stream, the run going on).
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

#include "driver/check.hpp"
#include "model/errors.hpp"
#include "readin_dataset.hpp"

namespace tmx {
namespace {

using testing::DataSet;
using testing::Harness;
using testing::rows;

// Checks how the input reader answers a data set with one thing changed, one table row per change.
// Each row alters a fresh default DataSet, whose text then goes through two tests: one reads it
// period by period through a Harness, the other hands it to check_text, and both compare status
// and messages with the same row. The expected messages carry line numbers, so they depend on how
// many lines the earlier records take, and a change to the default data set moves them. The tests
// share nothing but the constant table.
struct Mistake {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(DataSet&);
  int status;                // 0: accepted; 2: refused
  std::string message;       // the error, or the warning when accepted; empty: not a word
  // Read only when status is 2; an accepted row puts its warning in message, and one placed here
  // would go unchecked.
  std::string warning = {};  // a warning given before the error
};

// Steps of 1, 2, 4 and 8 days cover the period of 0.02 years (7.3 days).
const std::string COVERED = "0.02 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.";

// In the default data set: 1 title, 2 control, 3 parameters, 4 transmissivity,
// 5 thickness, 6 recharge, 7 node identification, then the node codes, the
// water table and the two initial maps.
const Mistake MISTAKES[] = {
    {"map row one value too many",
     [](DataSet& d) {
       d.trans = "1 0.01\n" + rows(6, 2, "1.") + "1. 1. 1. 1. 1. 1. 1.\n" + rows(6, 2, "1.");
     },
     0,
     "test.dat:7: row 3 of the transmissivity map: 7 numbers on the line, the row takes 6: the "
     "last is not read"},
    {"map row one value short",
     [](DataSet& d) {
       d.trans = "1 0.01\n" + rows(6, 1, "1.") + "1. 1. 1. 1. 1.\n" + rows(6, 3, "1.");
       // rows() ends its last line with a newline; it is removed so that no blank line follows the
       // map and shifts the line number of the error.
       d.trans.pop_back();
     },
     2,
     "test.dat:16: IMFLAG in the map-control record of the water-table map: unexpected end of "
     "file",
     "test.dat:7: row 2 of the transmissivity map: 6 numbers on the line, the row takes 1: the "
     "last 5 are not read"},
    {"a repeat beyond the row",
     [](DataSet& d) { d.trans = "1 0.01\n" + rows(6, 2, "1.") + "8*1.\n" + rows(6, 2, "1."); }, 0,
     "test.dat:7: row 3 of the transmissivity map: 8 numbers on the line, the row takes 6: the "
     "last 2 are not read"},
    {"a row over two lines where the others take one",
     [](DataSet& d) {
       // Still 30 values in all, so nothing is lost; only the uneven layout earns the warning. The
       // next row, ten lines of three, wraps evenly and passes silently.
       d.trans = "1 0.01\n" + rows(6, 1, "1.") + "1. 1. 1.\n1. 1. 1.\n" + rows(6, 3, "1.");
     },
     0,
     "test.dat:6: row 2 of the transmissivity map: the row takes lines 6 to 7, where most rows "
     "of the map take one line each"},
    {"rows wrapped the same way", [](DataSet& d) { d.trans = "1 0.01\n" + rows(3, 10, "1."); }, 0,
     ""},
    {"blank lines between rows",
     [](DataSet& d) { d.trans = "1 0.01\n\n" + rows(6, 2, "1.") + "\n" + rows(6, 3, "1."); }, 0,
     ""},
    {"a comment after the values",
     [](DataSet& d) { d.params += "   parameters of the site, 1990"; }, 0, ""},
    {"node-code record one value short",
     [](DataSet& d) {
       d.NCODES = 2;
       d.nodeid = "0 1";
       d.codes = {"1 0.1 0. 0. 0.", "2 0.1 0. 0. 0. 0"};
     },
     2, "test.dat:12:3: recharge flag in node-code record 2: expected an integer, found '0.'",
     "test.dat:9: node-code record 1: 6 numbers on the line, the record takes 1: the last 5 are "
     "not read"},
    {"node code above NCODES",
     [](DataSet& d) {
       d.NCODES = 1;
       d.nodeid = "1 1\n" + rows(6, 2, "0") + "0 0 4 0 0 0\n" + rows(6, 1, "0") + "0 0 0 0 0 0";
       d.codes = {"1 0.1 0. 0. 0. 0"};
     },
     2,
     "test.dat:10: NODEID(3,3) in the node-identification map: node code 4 is not defined: a "
     "node code is 0 (none) or one of the codes 1 to NCODES = 1"},
    {"negative node code", [](DataSet& d) { d.nodeid = "0 -1"; }, 2,
     "test.dat:7: FMAP in the map-control record of the node-identification map: node code -1 is "
     "not defined: a node code is 0 (none) or one of the codes 1 to NCODES = 0"},
    {"node-code record outside the codes",
     [](DataSet& d) {
       d.NCODES = 1;
       d.codes = {"2 0.1 0. 0. 0. 0"};
     },
     2,
     "test.dat:8: code number in node-code record 1: code 2 lies outside the codes 1 to NCODES "
     "= 1"},
    {"node code named twice",
     [](DataSet& d) {
       d.NCODES = 2;
       // A constant map gives all cells code 1, so code 1 is in use and the repeated record is the
       // only fault.
       d.nodeid = "0 1";
       d.codes = {"1 0.1 0. 0. 0. 0", "1 0.2 0. 0. 0. 0"};
     },
     2,
     "test.dat:9: code number in node-code record 2: code 1 is named a second time; node-code "
     "record 1 named it first"},
    {"node-code record no cell uses",
     [](DataSet& d) {
       // nodeid keeps its default, which gives no cell code 1, so the record is read but has no
       // effect.
       d.NCODES = 1;
       d.codes = {"1 0.1 0. 0. 0. 0"};
     },
     0,
     "test.dat:8: node-code record 1: no cell of the node-identification map has code 1: its "
     "leakance, source and recharge are not used"},
    {"pumping well in an inactive cell",
     [](DataSet& d) {
       d.NREC = 1;
       d.wells = {"1 3 0.1 0. 0."};
     },
     0,
     "test.dat:4: pumping-well record 1: the well at (1,3) lies in an inactive cell (THCK = 0): "
     "it moves no water"},
    {"no active cell", [](DataSet& d) { d.trans = "0 0."; }, 2,
     "test.dat:5: the thickness map: no cell is active (THCK not 0): there is no aquifer to "
     "simulate"},
    {"subgrid over inactive cells only",
     [](DataSet& d) {
       d.NX = -6;
       // Column 1, rows 1 to 5: the edge of the grid, where the cells are inactive.
       d.subgrid = "1 1 1 5";
     },
     2,
     "test.dat:3: the subgrid record: the transport subgrid from (1,1) to (1,5) holds no active "
     "cell (THCK not 0): there is nothing to transport"},
    {"a constant beyond REAL", [](DataSet& d) { d.conc = "0 1E39"; }, 2,
     "test.dat:9: FMAP in the map-control record of the initial contaminant map: 1e+39 lies "
     "beyond the largest REAL value, 3.4028235e+38"},
    {"a product beyond REAL",
     [](DataSet& d) {
       // Each factor fits a REAL by itself, but 1E10 x 1E30 = 1E40 does not, so the product has to
       // be tested. The other cells give 20 x 1E30 = 2E31, which fits.
       d.thick = "1 1E30\n" + rows(6, 2, "20.") + "20. 1E10 20. 20. 20. 20.\n" + rows(6, 2, "20.");
     },
     2,
     "test.dat:8: THCK(2,3) in the thickness map: 1e+10 x FMAP 1e+30 lies beyond the largest "
     "REAL value, 3.4028235e+38"},
    {"a product beyond DOUBLE",
     [](DataSet& d) { d.rech = "1 1E300\n" + rows(6, 1, "1E10") + rows(6, 4, "0."); }, 2,
     "test.dat:7: RECH(1,1) in the recharge map: 1e+10 x FMAP 1e+300 lies beyond the largest "
     "DOUBLE value, 1.7976931348623157e+308"},
    {"a concentration whose mass overflows", [](DataSet& d) { d.conc = "0 1E38"; }, 2,
     "test.dat:9: FMAP in the map-control record of the initial contaminant map: 1e+38 mg/l "
     "times the largest thickness, AREA, the active subgrid cells and RF (together 2.4e+06) is "
     "2.4e+44, beyond the bound of 1e+30 that keeps the single-precision mass sums finite"},
    {"a water table HEADS.TMX cannot hold",
     [](DataSet& d) {
       // The value is the largest DOUBLE itself, so reading it succeeds. Rounded to the 16 digits
       // of HEADS.TMX it goes up to 1.797693134862316E+308, which can't be read back.
       d.wt = "1 1.\n1.7976931348623157E+308 " + rows(5, 1, "0.") + rows(6, 4, "0.");
     },
     2,
     "test.dat:9: WT(1,1) in the water-table map: 1.7976931348623157e+308 cannot be written to "
     "HEADS.TMX and read back: it is written as 1.797693134862316E+308, beyond the largest "
     "DOUBLE value"},
    {"control bytes in a value",
     [](DataSet& d) { d.params = "0.02 0.001 0.3 1\x1b[2J 0.0005 2. 86400. 100. 100. 0.3 0.5 1."; },
     2, "test.dat:3:16: BETA in the parameter record: expected a number, found '1\\x1B[2J'"},
    {"NX at the least integer", [](DataSet& d) { d.NX = -2147483647 - 1; }, 2,
     "test.dat:2: NX and NY in the control record: a grid of 2147483648 by 5 cells exceeds the "
     "limit of 1000000 cells"},
    {"NY at the least integer", [](DataSet& d) { d.NY = -2147483647 - 1; }, 2,
     "test.dat:2: NY in the control record: a grid of -2147483648 rows has no interior cell; at "
     "least 3 are needed"},
    {"steps that end before the period",
     [](DataSet& d) { d.params = "1.0 0.001 0.3 10. 0.0005 1. 5. 100. 100. 0.3 0.5 1."; }, 0,
     "test.dat:3: the parameter record: the 4 time steps of pumping period 1 cover 0.000 days of "
     "the period's 365.250 days: the period ends after its last step, 365.250 days before its "
     "scheduled end"},
    {"steps that end before a period another follows",
     [](DataSet& d) {
       // Steps of 1, 2, 4 and 8 days make 15 days of the 365.25, leaving 350.25.
       d.params = "1.0 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.";
       // A second period adds the clause about period 2 to the warning, and makes the first test
       // call readin a second time.
       d.NPMP = 2;
       d.later = "0\n";
     },
     0,
     "test.dat:3: the parameter record: the 4 time steps of pumping period 1 cover 15.000 days of "
     "the period's 365.250 days: the period ends after its last step, 350.250 days before its "
     "scheduled end; pumping period 2 still ends at its own scheduled end, so its steps may run "
     "up to 350.250 days longer than its PINT"},
};

class Structural : public ::testing::TestWithParam<Mistake> {};

TEST_P(Structural, IsRefusedOrWarnedWhereItStands) {
  const Mistake& c = GetParam();
  DataSet d;
  // Set before the change, so that a row can replace or extend it. Without it the default steps
  // could add their own warning about an uncovered period to rows that expect silence.
  d.params = COVERED;
  c.change(d);
  Harness h(d.text());
  std::ostringstream err;
  // Must come before the first readin, or warnings given while reading would miss the stream.
  h.run.in.warn_to(&err);
  int status = 0;
  std::string error;
  try {
    h.readin();
    // NPMP is known only once the first readin has read the control record.
    for (int k = 2; k <= h.run.m.NPMP; ++k) h.readin(k);
  } catch (const InputError& e) {
    // Only InputError counts as a refusal; another exception type escapes and fails the test.
    status = e.status;
    error = e.what();
  }
  EXPECT_EQ(status, c.status);
  const std::string warning = c.status == 0 ? c.message : c.warning;
  EXPECT_EQ(error, c.status == 0 ? "" : c.message);
  // Also covers refused rows without a warning: the error travels in the exception, so the stream
  // stays empty.
  if (warning.empty()) {
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(h.run.in.warnings(), 0);
    return;
  }
  // In the report beside the echo, and on the warning stream.
  EXPECT_NE(h.report().find("0     *** WARNING *** " + warning + "\r\n"), std::string::npos)
      << h.report();
  // A search rather than an equality, so a displaced data set may give further warnings too.
  EXPECT_NE(err.str().find("terramix: warning: " + warning + "\n"), std::string::npos) << err.str();
}

// terramix --check gives each mistake the run's status and messages.
TEST_P(Structural, CheckGivesTheRunsMessages) {
  const Mistake& c = GetParam();
  DataSet d;
  d.params = COVERED;
  c.change(d);
  std::istringstream in(d.text());
  std::ostringstream err;
  const CheckResult r = check_text(in, "test.dat", err);
  EXPECT_EQ(r.status, c.status);
  const std::string warning = c.status == 0 ? c.message : c.warning;
  if (!warning.empty()) {
    EXPECT_NE(err.str().find("terramix: warning: " + warning + "\n"), std::string::npos)
        << err.str();
  }
  // Unlike in the test above, the error is written to the same stream as the warnings.
  if (c.status != 0) {
    EXPECT_NE(err.str().find("terramix: " + c.message + "\n"), std::string::npos) << err.str();
  }
  // Tests message, not warning: a refused row without a warning still has its error on the stream.
  if (c.message.empty()) {
    EXPECT_EQ(err.str(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Structural, ::testing::ValuesIn(MISTAKES),
                         [](const ::testing::TestParamInfo<Mistake>& p) {
                           std::string n = p.param.name;
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // unique names, so two rows must differ in more than punctuation.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace tmx
