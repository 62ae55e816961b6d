// Data sets the input reader refuses, and broken files: each gives its message
// (file, line, item), exit status 2, and leaves in the report everything
// written before the refused value.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "model/errors.hpp"
#include "readin_dataset.hpp"

namespace tmx {
namespace {

using testing::DataSet;
using testing::Harness;
using testing::rows;

// One row of the table. The test applies change to a default DataSet, reads the resulting text and
// expects an InputError with exactly this message, then looks at where the report stopped. The
// last two strings together fix both the wording of the check and its place in the sequence of
// echoes, so moving a check in the reader breaks a row even when its text stays the same.
struct Refusal {
  // Becomes the test's name once every character other than a letter or digit is turned into '_',
  // so two names must not differ in punctuation alone.
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  void (*change)(DataSet&);
  // Passed to readin() as the period number. From 2 on, the report is cleared after the first
  // period, so last_line is then sought in the later period's output alone.
  int kper;               // 0: first period only; 2: also the second period's block
  std::string message;    // the exception text
  std::string last_line;  // the report's last non-empty line before the refusal
};

// Walks backwards so that blank lines after the last echo do not count. A line made of spaces is
// not empty here and would be returned.
std::string last_nonempty(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty()) return *it;
  // A report with no text at all gives an empty string, which fails the comparison with a row's
  // last_line and so shows that the echo is missing.
  return {};
}

// s may hold at most 80 characters: the subtraction is unsigned and would wrap to a huge count for
// a longer one. "READIN TEST" has 11 characters and gets 69 spaces.
std::string pad80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// The echo constants must stay above REFUSALS: objects in one source file are initialised in order
// of definition, and the table copies their values. This one ends the report when the grid size,
// the subgrid or too large a NUMOBS is refused, since those checks come before any parameter is
// echoed. A negative NUMOBS is met later, after NPDELC.
const std::string TITLE_ECHO = "0" + pad80("READIN TEST");
const std::string TINIT_ECHO =
    std::string(13, ' ') + "TINIT  (INITIAL TIME STEP IN SEC.)    =  86400.";
// Ends the report for a bad TOL, ITMAX or CELDIS and for an NITP above 20. An NITP of 0 gets a
// warning line of its own first, so that row expects the warning instead.
const std::string NPTPND_ECHO =
    std::string(12, ' ') + " NPTPND (NO. PARTICLES PER NODE)" + std::string(6, ' ') + "=     4";
// The printout intervals NPNT and NPNTMV and the signs of NUMOBS, NREC and NCODES are checked
// together after this line.
const std::string NPDELC_ECHO = std::string(13, ' ') + "NPDELC (PRINT OPT.-CONC. CHANGE) =     0";
// Refusals of NPMAX follow this line. The value is 1 for the 12 active cells of the full grid and
// also for the 4-cell subgrid case, so one constant serves both. The upper limit in the table,
// 16000250, equals 250 + 1000000 cells x 16 particles.
const std::string NZCRIT_ECHO =
    std::string(20, ' ') + "PARTICLES;  IF EXCEEDED, PARTICLES ARE REGENERATED)   =    1";
// Last line when a well's position is refused: the position is checked before the record is
// echoed. Concentrations are checked after the echo, so those rows expect the well's own line
// instead.
const std::string WELL_HEADER = std::string(11, ' ') + "X   Y   RATE(IN CFS)   CONC.   CONC(02)";
// Closes the echo of a redefinition record with an unchanged TINIT of 86400 s. The row that makes
// TINIT negative has to spell out its own line, since the bad value is echoed before it is
// refused.
const std::string TINIT_REDEFINED = std::string(15, ' ') + "TINIT  =  86400.000";

// In the default data set the first period ends on line 10 (oxygen map); a
// second period's switch is line 11 and its redefinition record line 12.
void redefine(DataSet& d, const std::string& record) {
  // Announces the second period, whose block then follows the ten lines of the first one.
  d.NPMP = 2;
  // The leading 1 is the switch that says a redefinition follows. As the rows below show, the
  // record begins with NTIM, NPNT, NITP, ITMAX, NREC and NPNTMV and ends with PINT, TIMX and
  // TINIT: "4 1 0 100 ..." is an NITP of 0.
  d.later = "1\n" + record + "\n";
}

// The parameter record with value k (0-based: PINT TOL POROS BETA S TIMX TINIT
// XDEL YDEL DLTRAT CELDIS ANFCTR) replaced.
void param(DataSet& d, std::size_t k, const std::string& value) {
  std::vector<std::string> v;
  std::istringstream in(d.params);
  for (std::string t; in >> t;) v.push_back(t);
  // at() throws for an index beyond the record, so a wrong k shows up as a test error and not as
  // an unchanged data set.
  v.at(k) = value;
  d.params.clear();
  // The separator is added before every token but the first, so the record does not start with a
  // blank.
  for (const std::string& t : v) d.params += (d.params.empty() ? "" : " ") + t;
}

void with_reaction(DataSet& d, const std::string& record) {
  d.IREACT = 1;
  d.reaction = record;
}

// One node code 1 in every active cell.
void with_code(DataSet& d, const std::string& record) {
  // NCODES must agree with the number of strings in codes, as it tells the reader how many records
  // to take after the node map.
  d.NCODES = 1;
  d.nodeid = "0 1";
  // The record starts with the code itself, then leakance, source concentration and source oxygen:
  // "1 0.1 -5. 0. 0. 0" has a bad source concentration.
  d.codes = {record};
}

// S, POROS, BETA and DLTRAT are all checked after this line, the last of the parameter echo they
// belong to, though they stand before ANFCTR in the record.
const std::string ANFCTR_ECHO =
    std::string(13, ' ') + "ANFCTR  (RATIO OF T-YY TO T-XX)     =      1.000000";
// DK, RHOB and the retardation factor formed from them are refused here, before DEC1 and DEC2 are
// echoed.
const std::string DECAY_ECHO =
    std::string(13, ' ') + "DECAY   (DECAY CONSTANT=LN 2/THALF)=  0.00000E+00";
const std::string DEC2_ECHO =
    std::string(13, ' ') + "DEC2  (REAERATION DECAY COEFF.) =  0.00000E+00";
// The last of the ten lines of the time-step list: entries 91 to 100, all 0.
std::string tim_list_last() {
  // Three blanks and ten fields of 12 characters make a line of 123. The blank that starts each
  // field is part of its width.
  std::string l = "   ";
  for (int k = 0; k < 10; ++k) l += " 0.00000E+00";
  return l;
}
// The lengths of the steps are checked after the whole list is printed, so a refused TINIT or TIMX
// still leaves all ten lines. The steps of these cases fill the start of the list, which keeps the
// last line the same for all of them.
const std::string TIM_LIST_LAST = tim_list_last();
// Both initial concentration maps are refused with this as the last line, so no row of either has
// been echoed when a negative value is found.
const std::string ITERATION_PARAMETERS_LAST = std::string(11, ' ') + "0.000000E+00";
// Six zeros for the six columns of row 5. The map in the harmonic-mean case gives 1 in that row,
// so the zeros show that the outer ring is cleared before the echo. Links and iteration parameters
// are checked after this last row.
const std::string LAST_TRANSMISSIVITY_ROW =
    "   0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00";

const Refusal REFUSALS[] = {
    {"two columns", [](DataSet& d) { d.NX = 2; }, 0,
     "test.dat:2: NX in the control record: a grid of 2 columns has no interior cell; at least 3 "
     "are needed",
     TITLE_ECHO},
    {"two columns with a subgrid",
     [](DataSet& d) {
       d.NX = -2;
       d.subgrid = "1 1 2 2";
     },
     0,
     "test.dat:2: NX in the control record: a grid of 2 columns has no interior cell; at least 3 "
     "are needed",
     TITLE_ECHO},
    {"zero columns", [](DataSet& d) { d.NX = 0; }, 0,
     "test.dat:2: NX in the control record: a grid of 0 columns has no interior cell; at least 3 "
     "are needed",
     TITLE_ECHO},
    {"one row", [](DataSet& d) { d.NY = 1; }, 0,
     "test.dat:2: NY in the control record: a grid of 1 rows has no interior cell; at least 3 are "
     "needed",
     TITLE_ECHO},
    {"huge grid",
     [](DataSet& d) {
       // Each dimension is acceptable alone; it is the product, 2000000 cells, that breaks the
       // limit.
       d.NX = 2000;
       d.NY = 1000;
     },
     0,
     "test.dat:2: NX and NY in the control record: a grid of 2000 by 1000 cells exceeds the limit "
     "of 1000000 cells",
     TITLE_ECHO},
    {"too many observation wells", [](DataSet& d) { d.NUMOBS = 1000; }, 0,
     "test.dat:2: NUMOBS in the control record: 1000 observation wells exceed the limit of 999",
     TITLE_ECHO},
    {"subgrid beyond the last column",
     [](DataSet& d) {
       d.NX = -6;
       // The order is IX1 IY1 IX2 IY2, counted from 1, so the 7 is the last column of the subgrid.
       d.subgrid = "2 2 7 4";
     },
     0, "test.dat:3: IX2 in the subgrid record: column 7 lies outside the grid of 6 columns",
     TITLE_ECHO},
    {"subgrid at column 0",
     [](DataSet& d) {
       d.NX = -6;
       d.subgrid = "0 2 4 4";
     },
     0, "test.dat:3: IX1 in the subgrid record: column 0 lies outside the grid of 6 columns",
     TITLE_ECHO},
    {"subgrid below the last row",
     [](DataSet& d) {
       d.NX = -6;
       d.subgrid = "2 2 4 6";
     },
     0, "test.dat:3: IY2 in the subgrid record: row 6 lies outside the grid of 5 rows", TITLE_ECHO},
    {"subgrid reversed in x",
     [](DataSet& d) {
       d.NX = -6;
       // All four values lie inside the 6 by 5 grid, so the range checks pass and the order of IX1
       // = 4 and IX2 = 3 is what gets refused.
       d.subgrid = "4 2 3 4";
     },
     0, "test.dat:3: IX1 in the subgrid record: the first column 4 lies right of the last column 3",
     TITLE_ECHO},
    {"subgrid reversed in y",
     [](DataSet& d) {
       d.NX = -6;
       d.subgrid = "2 4 4 3";
     },
     0, "test.dat:3: IY1 in the subgrid record: the first row 4 lies below the last row 3",
     TITLE_ECHO},
    {"zero XDEL",
     [](DataSet& d) { d.params = "1.0 0.001 0.3 10. 0.0005 2. 86400. 0. 100. 0.3 0.5 1."; }, 0,
     "test.dat:3: XDEL in the parameter record: the cell width must be positive",
     std::string(13, ' ') + "YDEL  (Y-DISTANCE IN FEET) =   100.0"},
    {"negative YDEL",
     [](DataSet& d) { d.params = "1.0 0.001 0.3 10. 0.0005 2. 86400. 100. -5. 0.3 0.5 1."; }, 0,
     "test.dat:3: YDEL in the parameter record: the cell height must be positive",
     std::string(13, ' ') + "YDEL  (Y-DISTANCE IN FEET) =    -5.0"},
    {"NTIM above 100", [](DataSet& d) { d.NTIM = 150; }, 0,
     "test.dat:2: NTIM in the control record: 150 time steps exceed the limit of 100", TINIT_ECHO},
    {"zero porosity",
     [](DataSet& d) { d.params = "1.0 0.001 0. 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1."; }, 0,
     "test.dat:3: POROS in the parameter record: the porosity must be positive",
     std::string(13, ' ') + "ANFCTR  (RATIO OF T-YY TO T-XX)     =      1.000000"},
    {"NPTPND without a pattern", [](DataSet& d) { d.NPTPND = 7; }, 0,
     "test.dat:2: NPTPND in the control record: no particle pattern exists for 7 particles per "
     "node (1, 4, 5, 8, 9 or 16)",
     "0     *** WARNING *** NPTPND MUST =  1,4,5,8,9, OR 16"},
    {"NITP zero", [](DataSet& d) { d.NITP = 0; }, 0,
     "test.dat:2: NITP in the control record: the flow solver needs at least 1 iteration "
     "parameter, found 0",
     "0     *** WARNING ***  NITP MUST BE POSITIVE"},
    {"NITP above 20", [](DataSet& d) { d.NITP = 21; }, 0,
     "test.dat:2: NITP in the control record: 21 iteration parameters exceed the limit of 20",
     NPTPND_ECHO},
    {"NPNT zero", [](DataSet& d) { d.NPNT = 0; }, 0,
     "test.dat:2: NPNT in the control record: the printout interval must be at least 1 time step, "
     "found 0",
     NPDELC_ECHO},
    {"negative NPNTMV", [](DataSet& d) { d.NPNTMV = -2; }, 0,
     "test.dat:2: NPNTMV in the control record: the printout interval must not be negative, found "
     "-2",
     NPDELC_ECHO},
    // 250 + cells x NPTPND leaves a move no room to find the store full.
    {"NPMAX one short", [](DataSet& d) { d.NPMAX = 298; }, 0,
     "test.dat:2: NPMAX in the control record: 298 particle slots are too few; a particle "
     "generation needs 250 + 1 + 12 active subgrid cells x 4 = 299",
     NZCRIT_ECHO},
    {"NPMAX beyond memory", [](DataSet& d) { d.NPMAX = 16000251; }, 0,
     "test.dat:2: NPMAX in the control record: 16000251 particle slots exceed the limit of "
     "16000250",
     NZCRIT_ECHO},
    {"NPMAX short for the subgrid",
     [](DataSet& d) {
       d.NX = -6;
       // Columns 2 to 3 and rows 2 to 3 make 4 cells, so 250 + 1 + 4 x 16 = 315 slots are needed.
       // The 12 interior cells of the full grid would need 443, so the message also proves that
       // the count is taken over the subgrid.
       d.subgrid = "2 2 3 3";
       d.NPTPND = 16;
       d.NPMAX = 300;
     },
     0,
     "test.dat:2: NPMAX in the control record: 300 particle slots are too few; a particle "
     "generation needs 250 + 1 + 4 active subgrid cells x 16 = 315",
     NZCRIT_ECHO},
    {"observation well outside",
     [](DataSet& d) {
       d.NUMOBS = 2;
       d.obs = {"3 3", "7 2"};
     },
     0, "test.dat:5: IX in observation-well record 2: column 7 lies outside the grid of 6 columns",
     "           1           3           3"},
    {"observation well in row 0",
     [](DataSet& d) {
       d.NUMOBS = 1;
       // With the bad well first, the report ends at the heading of the list.
       d.obs = {"3 0"};
     },
     0, "test.dat:4: IY in observation-well record 1: row 0 lies outside the grid of 5 rows",
     std::string(17, ' ') + "NO.     X     Y"},
    {"pumping well outside",
     [](DataSet& d) {
       d.NREC = 1;
       d.wells = {"3 6 0.1 0. 0."};
     },
     0, "test.dat:4: IY in pumping-well record 1: row 6 lies outside the grid of 5 rows",
     WELL_HEADER},
    {"node code beyond 32 bits", [](DataSet& d) { d.nodeid = "0 1.0E12"; }, 0,
     "test.dat:7: FMAP in the map-control record of the node-identification map: 1e+12 is out of "
     "the range of a node code",
     "1NODE IDENTIFICATION MAP"},
    {"redefined NTIM above 100",
     [](DataSet& d) { redefine(d, "101 1 5 100 0 0 0 0 0 0 1. 2. 86400."); }, 2,
     "test.dat:12: NTIM in the redefinition record of pumping period 2: 101 time steps exceed the "
     "limit of 100",
     TINIT_REDEFINED},
    {"redefined NITP zero", [](DataSet& d) { redefine(d, "4 1 0 100 0 0 0 0 0 0 1. 2. 86400."); },
     2,
     "test.dat:12: NITP in the redefinition record of pumping period 2: the flow solver needs at "
     "least 1 iteration parameter, found 0",
     TINIT_REDEFINED},
    {"redefined NITP above 20",
     [](DataSet& d) { redefine(d, "4 1 25 100 0 0 0 0 0 0 1. 2. 86400."); }, 2,
     "test.dat:12: NITP in the redefinition record of pumping period 2: 25 iteration parameters "
     "exceed the limit of 20",
     TINIT_REDEFINED},
    {"redefined NPNT zero", [](DataSet& d) { redefine(d, "4 0 5 100 0 0 0 0 0 0 1. 2. 86400."); },
     2,
     "test.dat:12: NPNT in the redefinition record of pumping period 2: the printout interval "
     "must be at least 1 time step, found 0",
     TINIT_REDEFINED},
    {"redefined negative NPNTMV",
     [](DataSet& d) { redefine(d, "4 1 5 100 0 -1 0 0 0 0 1. 2. 86400."); }, 2,
     "test.dat:12: NPNTMV in the redefinition record of pumping period 2: the printout interval "
     "must not be negative, found -1",
     TINIT_REDEFINED},
    // Values no aquifer can have.
    {"NTIM zero", [](DataSet& d) { d.NTIM = 0; }, 0,
     "test.dat:2: NTIM in the control record: a pumping period needs at least 1 time step, found 0",
     TINIT_ECHO},
    {"NPMP zero", [](DataSet& d) { d.NPMP = 0; }, 0,
     "test.dat:2: NPMP in the control record: the run needs at least 1 pumping period, found 0",
     TINIT_ECHO},
    {"PINT zero", [](DataSet& d) { param(d, 0, "0."); }, 0,
     "test.dat:3: PINT in the parameter record: a pumping period must last longer than 0 years, "
     "found 0",
     TINIT_ECHO},
    {"negative TINIT", [](DataSet& d) { param(d, 6, "-600."); }, 0,
     "test.dat:3: TINIT in the parameter record: the initial time step must not be negative, "
     "found -600",
     std::string(13, ' ') + "TINIT  (INITIAL TIME STEP IN SEC.)    =   -600."},
    {"negative S", [](DataSet& d) { param(d, 4, "-0.0005"); }, 0,
     "test.dat:3: S in the parameter record: the storage coefficient must not be negative, found "
     "-0.0005",
     ANFCTR_ECHO},
    {"POROS above 1", [](DataSet& d) { param(d, 2, "1.2"); }, 0,
     "test.dat:3: POROS in the parameter record: the porosity cannot exceed 1, found 1.2",
     ANFCTR_ECHO},
    {"negative BETA", [](DataSet& d) { param(d, 3, "-10."); }, 0,
     "test.dat:3: BETA in the parameter record: the longitudinal dispersivity must not be "
     "negative, found -10",
     ANFCTR_ECHO},
    {"negative DLTRAT", [](DataSet& d) { param(d, 9, "-0.3"); }, 0,
     "test.dat:3: DLTRAT in the parameter record: the ratio of transverse to longitudinal "
     "dispersivity must not be negative, found -0.3",
     ANFCTR_ECHO},
    {"negative ANFCTR", [](DataSet& d) { param(d, 11, "-1."); }, 0,
     "test.dat:3: ANFCTR in the parameter record: the ratio of T-YY to T-XX must not be "
     "negative, found -1",
     std::string(13, ' ') + "ANFCTR  (RATIO OF T-YY TO T-XX)     =     -1.000000"},
    {"TOL zero", [](DataSet& d) { param(d, 1, "0."); }, 0,
     "test.dat:3: TOL in the parameter record: the convergence criterion must be positive, found "
     "0",
     NPTPND_ECHO},
    {"ITMAX zero", [](DataSet& d) { d.ITMAX = 0; }, 0,
     "test.dat:2: ITMAX in the control record: the flow solver needs at least 1 iteration, found 0",
     NPTPND_ECHO},
    {"CELDIS zero", [](DataSet& d) { param(d, 10, "0."); }, 0,
     "test.dat:3: CELDIS in the parameter record: the largest particle move must be longer than "
     "0 cell widths, found 0",
     NPTPND_ECHO},
    {"cell area too small",
     [](DataSet& d) {
       // Each width is positive and passes its own check, but the product 1e-400 underflows to 0
       // in double precision. The echo of YDEL prints 0.0 because of its format.
       param(d, 7, "1.0E-200");
       param(d, 8, "1.0E-200");
     },
     0,
     "test.dat:3: XDEL and YDEL in the parameter record: the cell area XDEL x YDEL = 1e-200 x "
     "1e-200 is too small to be represented",
     std::string(13, ' ') + "YDEL  (Y-DISTANCE IN FEET) =     0.0"},
    {"negative NUMOBS", [](DataSet& d) { d.NUMOBS = -1; }, 0,
     "test.dat:2: NUMOBS in the control record: the number of observation wells must not be "
     "negative, found -1",
     NPDELC_ECHO},
    {"negative NREC", [](DataSet& d) { d.NREC = -2; }, 0,
     "test.dat:2: NREC in the control record: the number of pumping-well records must not be "
     "negative, found -2",
     NPDELC_ECHO},
    {"negative NCODES", [](DataSet& d) { d.NCODES = -1; }, 0,
     "test.dat:2: NCODES in the control record: the number of node-code records must not be "
     "negative, found -1",
     NPDELC_ECHO},
    {"negative DK", [](DataSet& d) { with_reaction(d, "-0.5 1.6 0. 0. 0."); }, 0,
     "test.dat:4: DK in the reaction record: the distribution coefficient must not be negative, "
     "found -0.5",
     DECAY_ECHO},
    {"negative RHOB", [](DataSet& d) { with_reaction(d, "0.5 -1.6 0. 0. 0."); }, 0,
     "test.dat:4: RHOB in the reaction record: the bulk density must not be negative, found -1.6",
     DECAY_ECHO},
    {"infinite retardation", [](DataSet& d) { with_reaction(d, "1.0E30 1.0E30 0. 0. 0."); }, 0,
     "test.dat:4: DK and RHOB in the reaction record: the retardation factor 1 + DK x RHOB / "
     "POROS is too large to be represented",
     DECAY_ECHO},
    {"negative DEC1", [](DataSet& d) { with_reaction(d, "0. 0. 0. -0.01 0."); }, 0,
     "test.dat:4: DEC1 in the reaction record: the anaerobic decay coefficient must not be "
     "negative, found -0.01",
     std::string(13, ' ') + "DEC2  (REAERATION DECAY COEFF.) =  0.00000E+00"},
    {"negative DEC2", [](DataSet& d) { with_reaction(d, "0. 0. 0. 0. -0.02"); }, 0,
     "test.dat:4: DEC2 in the reaction record: the reaeration decay coefficient must not be "
     "negative, found -0.02",
     std::string(13, ' ') + "DEC2  (REAERATION DECAY COEFF.) = -0.20000E-01"},
    // A transient period cannot take a step of 0 s.
    {"TINIT zero in transient flow", [](DataSet& d) { param(d, 6, "0."); }, 0,
     "test.dat:3: TINIT in the parameter record: a transient period (S = 0.0005) needs a first "
     "time step longer than 0 s, found 0",
     TIM_LIST_LAST},
    {"TIMX zero in transient flow", [](DataSet& d) { param(d, 5, "0."); }, 0,
     "test.dat:3: TIMX in the parameter record: time step 2 of the transient period would last "
     "0 s (TINIT x TIMX^1); every time step taken must last longer than 0 s",
     TIM_LIST_LAST},
    // With two steps the one step of 0 s is the period's last: it is refused all the same.
    {"TIMX zero with two steps",
     [](DataSet& d) {
       // With two steps and TIMX = 0, step 2 lasts 86400 x 0^1 = 0 s.
       d.NTIM = 2;
       param(d, 5, "0.");
     },
     0,
     "test.dat:3: TIMX in the parameter record: time step 2 of the transient period would last "
     "0 s (TINIT x TIMX^1); every time step taken must last longer than 0 s",
     TIM_LIST_LAST},
    {"negative leakance", [](DataSet& d) { with_code(d, "1 -0.1 0. 0. 0. 0"); }, 0,
     "test.dat:8: leakance in node-code record 1: the leakance of a confining bed must not be "
     "negative, found -0.1",
     "0        1       -0.100E+00          0.00          0.00"},
    {"negative source concentration", [](DataSet& d) { with_code(d, "1 0.1 -5. 0. 0. 0"); }, 0,
     "test.dat:8: source concentration in node-code record 1: a concentration must not be "
     "negative, found -5",
     "0        1        0.100E+00         -5.00          0.00"},
    {"negative source oxygen", [](DataSet& d) { with_code(d, "1 0.1 5. -2. 0. 0"); }, 0,
     "test.dat:8: source oxygen concentration in node-code record 1: a concentration must not be "
     "negative, found -2",
     "0        1        0.100E+00          5.00         -2.00"},
    {"negative well concentration",
     [](DataSet& d) {
       d.NREC = 1;
       // The order is IX, IY, rate, CONC, CONC(O2). The negative rate is accepted; the -4 is the
       // fault.
       d.wells = {"3 3 -0.01 -4. 0."};
     },
     0, "test.dat:4: CONC in pumping-well record 1: a concentration must not be negative, found -4",
     "           3   3    -0.10E-01     -4.00       0.00"},
    {"negative well oxygen",
     [](DataSet& d) {
       d.NREC = 1;
       // Oxygen is tested here with a positive rate and in the second-period case below with a
       // negative one, so the rule must not depend on the sign of the rate.
       d.wells = {"3 3 0.01 0. -8."};
     },
     0,
     "test.dat:4: CONC(O2) in pumping-well record 1: a concentration must not be negative, found "
     "-8",
     "           3   3     0.10E-01      0.00      -8.00"},
    {"negative initial concentration",
     [](DataSet& d) {
       d.conc = "1 1.\n" + rows(6, 2, "0.") + "0. 0. 3. -2. 0. 0.\n" + rows(6, 2, "0.");
     },
     0,
     "test.dat:12: CONC(4,3) in the initial contaminant map: a concentration must not be "
     "negative, found -2",
     ITERATION_PARAMETERS_LAST},
    {"negative factor of the initial oxygen map",
     [](DataSet& d) { d.oxy = "1 -1.\n" + rows(6, 5, "2."); }, 0,
     "test.dat:10: FMAP in the map-control record of the initial oxygen map: a concentration must "
     "not be negative; the factor -1 makes CONCO(1,1) -2",
     ITERATION_PARAMETERS_LAST},
    {"negative constant initial concentration", [](DataSet& d) { d.conc = "0 -5."; }, 0,
     "test.dat:9: FMAP in the map-control record of the initial contaminant map: a concentration "
     "must not be negative, found -5",
     ITERATION_PARAMETERS_LAST},
    // Transmissivities of opposite sign (accepted, with their warnings) whose
    // sum is 0 leave a link without a value.
    {"link without a harmonic mean",
     [](DataSet& d) {
       // The factor 0.01 turns the -1 into T = -0.01 at (4,3), which cancels the 0.01 of each of
       // its neighbours. Four links are without a value, and the expected text fixes the one to
       // (4,2) as the one reported; a changed order of the checks would name another.
       d.trans = "1 0.01\n" + rows(6, 2, "1.") + "1. 1. 1. -1. 1. 1.\n" + rows(6, 2, "1.");
     },
     0,
     "test.dat:7: TNODE(4,3) in the transmissivity map: the link between cells (4,2) and (4,3) "
     "has no value: 2 x T1 x T2 / (YDEL x (T1 + T2)) divides by 0 with T1 = 0.01 and T2 = -0.01",
     LAST_TRANSMISSIVITY_ROW},
    {"cells too flat for an iteration parameter", [](DataSet& d) { param(d, 8, "1.0E-300"); }, 0,
     "test.dat:4: TNODE(2,2) in the transmissivity map: no iteration parameter can be formed at "
     "node (2,2): its links TMRX = 0.0001 (x) and 1e+298 (y) with XDEL = 100 and YDEL = 1e-300 "
     "give a ratio R = 0 for which the smallest-parameter formula divides by 0 or yields 0",
     LAST_TRANSMISSIVITY_ROW},
    {"redefined NTIM zero", [](DataSet& d) { redefine(d, "0 1 5 100 0 0 0 0 0 0 1. 2. 86400."); },
     2,
     "test.dat:12: NTIM in the redefinition record of pumping period 2: a pumping period needs at "
     "least 1 time step, found 0",
     TINIT_REDEFINED},
    {"redefined ITMAX zero", [](DataSet& d) { redefine(d, "4 1 5 0 0 0 0 0 0 0 1. 2. 86400."); }, 2,
     "test.dat:12: ITMAX in the redefinition record of pumping period 2: the flow solver needs at "
     "least 1 iteration, found 0",
     TINIT_REDEFINED},
    {"redefined negative NREC",
     [](DataSet& d) { redefine(d, "4 1 5 100 -1 0 0 0 0 0 1. 2. 86400."); }, 2,
     "test.dat:12: NREC in the redefinition record of pumping period 2: the number of "
     "pumping-well records must not be negative, found -1",
     TINIT_REDEFINED},
    {"redefined PINT zero", [](DataSet& d) { redefine(d, "4 1 5 100 0 0 0 0 0 0 0. 2. 86400."); },
     2,
     "test.dat:12: PINT in the redefinition record of pumping period 2: a pumping period must last "
     "longer than 0 years, found 0",
     TINIT_REDEFINED},
    {"redefined negative TINIT", [](DataSet& d) { redefine(d, "4 1 5 100 0 0 0 0 0 0 1. 2. -1."); },
     2,
     "test.dat:12: TINIT in the redefinition record of pumping period 2: the initial time step "
     "must not be negative, found -1",
     std::string(15, ' ') + "TINIT  =     -1.000"},
    {"redefined TIMX negative",
     [](DataSet& d) { redefine(d, "4 1 5 100 0 0 0 0 0 0 1. -2. 86400."); }, 2,
     "test.dat:12: TIMX in the redefinition record of pumping period 2: time step 2 of the "
     "transient period would last -172800 s (TINIT x TIMX^1); every time step taken must last "
     "longer than 0 s",
     TIM_LIST_LAST},
    {"redefined TIMX zero with two steps",
     [](DataSet& d) { redefine(d, "2 1 5 100 0 0 0 0 0 0 1. 0. 86400."); }, 2,
     "test.dat:12: TIMX in the redefinition record of pumping period 2: time step 2 of the "
     "transient period would last 0 s (TINIT x TIMX^1); every time step taken must last "
     "longer than 0 s",
     TIM_LIST_LAST},
    {"redefined well with negative oxygen",
     [](DataSet& d) {
       d.NPMP = 2;
       d.later = "1\n4 1 5 100 1 0 0 0 0 0 1. 2. 86400.\n3 3 -0.1 1. -1.\n";
     },
     2,
     "test.dat:13: CONC(O2) in pumping-well record 1: a concentration must not be negative, found "
     "-1",
     "           3   3    -0.10E+00      1.00      -1.00"},
    {"redefined well outside",
     [](DataSet& d) {
       d.NPMP = 2;
       d.later = "1\n4 1 5 100 1 0 0 0 0 0 1. 2. 86400.\n0 3 -0.1 1. 1.\n";
     },
     2, "test.dat:13: IX in pumping-well record 1: column 0 lies outside the grid of 6 columns",
     WELL_HEADER},
};

class ReadinRefusal : public ::testing::TestWithParam<Refusal> {};

// The data set is changed before its text is built, and the harness lives outside the try block,
// so that the report can still be read after the exception.
TEST_P(ReadinRefusal, StopsWithItsMessageAfterTheEchoSoFar) {
  const Refusal& r = GetParam();
  DataSet d;
  r.change(d);
  Harness h(d.text());
  try {
    h.readin();
    if (r.kper >= 2) {
      // Drops the first period's echo; otherwise a second period that stopped before writing
      // anything would be compared with a line of the first.
      h.clear_report();
      h.readin(r.kper);
    }
    // FAIL returns from the test, so an accepted data set is reported once and the check of the
    // last line is skipped.
    FAIL() << "accepted: " << r.name;
  } catch (const InputError& e) {
    EXPECT_EQ(e.what(), r.message) << r.name;
    EXPECT_EQ(e.status, EXIT_INPUT);
  }
  // Reached after a refusal. It fails if the reader checks a value too early or writes on after
  // finding it bad.
  EXPECT_EQ(last_nonempty(h.report_lines()), r.last_line) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ReadinRefusal, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& p) {
                           std::string n = p.param.name;
                           // Test names may hold letters, digits and '_': "two columns" becomes
                           // "two_columns". The cast is needed because isalnum is undefined for a
                           // negative char.
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The edges next to the refusals are accepted.
TEST(ReadinRefusal, LimitsThemselvesAreAccepted) {
  // Counterparts of the refused rows, which catch a comparison that is off by one. NPMAX = 299 is
  // exactly 250 + 1 + 12 x 4, where 298 is refused. Only the first period is read and only the
  // absence of an exception is tested.
  const std::vector<void (*)(DataSet&)> accepted = {
      [](DataSet& d) { d.NTIM = 100; },
      [](DataSet& d) { d.NITP = 20; },
      [](DataSet& d) { d.NITP = 1; },
      [](DataSet& d) { d.NPMAX = 299; },
      [](DataSet& d) {
        // The smallest grid: its ring leaves one interior cell, (2,2).
        d.NX = 3;
        d.NY = 3;
      },
      [](DataSet& d) {
        d.NX = -6;
        d.subgrid = "3 1 3 5";  // one column, spanning the ring rows
      },
      [](DataSet& d) {
        d.NUMOBS = 7;  // more than the historical 5
        // Two of the wells sit in the corners (1,1) and (6,5), so the outer ring is allowed for
        // observation wells; just positions beyond it are refused.
        d.obs = {"1 1", "6 5", "2 2", "3 3", "4 4", "5 4", "2 3"};
      },
      [](DataSet& d) { d.NPTPND = 1; },
      // The edges of the rules on values: each still has its meaning.
      [](DataSet& d) { d.NTIM = 1; },
      [](DataSet& d) { d.ITMAX = 1; },
      [](DataSet& d) { param(d, 2, "1."); },        // POROS 1
      [](DataSet& d) { param(d, 3, "0."); },        // BETA 0: no dispersion
      [](DataSet& d) { param(d, 9, "0."); },        // DLTRAT 0
      [](DataSet& d) { param(d, 1, "1.0E-30"); },   // TOL
      [](DataSet& d) { param(d, 10, "1.0E-30"); },  // CELDIS
      [](DataSet& d) {                              // steady flow ignores TINIT
        // Both changes are needed: the same TINIT of 0 with a positive S is one of the refused
        // rows.
        param(d, 4, "0.");
        param(d, 6, "0.");
      },
      [](DataSet& d) {  // the first step takes the whole period: TIMX is never used
        param(d, 5, "0.");
        // A year is about 3.16E7 s, so a first step of 4.0E7 s covers a period of 1.0 year and no
        // second step is formed from the TIMX of 0.
        param(d, 6, "4.0E7");
      },
      [](DataSet& d) { param(d, 5, "0.5"); },                      // shrinking steps
      [](DataSet& d) { with_reaction(d, "0. 0. -3600. 0. 0."); },  // THALF <= 0: no decay
      [](DataSet& d) { with_reaction(d, "0. 0. 0. 0. 0."); },
      [](DataSet& d) { with_code(d, "1 0. 0. 0. 0. 0"); },
      [](DataSet& d) {  // a negative transmissivity and thickness keep their warnings
        // The -3 gives T = -0.03, whose sum with a neighbour's 0.01 is -0.02 and not 0, so every
        // link has a harmonic mean. With -1 in its place the map is refused.
        d.trans = "1 0.01\n" + rows(6, 2, "1.") + "1. 1. 1. -3. 1. 1.\n" + rows(6, 2, "1.");
        d.thick = "1 1.\n" + rows(6, 2, "20.") + "20. 20. 20. -20. 20. 20.\n" + rows(6, 2, "20.");
      },
  };
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    // A fresh data set for each case, so that no change carries over to the next.
    DataSet d;
    accepted[i](d);
    Harness h(d.text());
    // The lambdas have no names, so a failure is traced by its position in the list, counted from
    // 0.
    EXPECT_NO_THROW(h.readin()) << "case " << i;
  }
}

TEST(ReadinRefusal, CautionForOneParticlePerNodeIsNoWarning) {
  DataSet d;
  d.NPTPND = 1;
  Harness h(d.text());
  h.readin();
  const std::string r = h.report();
  // report() keeps the CR LF line ends, so matching them proves that nothing follows the text on
  // its line.
  EXPECT_NE(r.find("0     *** CAUTION *** USE OF NPTPND=1 MAY CAUSE LOSS OF ACCURACY\r\n"),
            std::string::npos);
  // This phrase comes from the warning that precedes the refusal of an unknown pattern; 1 is a
  // valid pattern and must not trigger it.
  EXPECT_EQ(r.find("NPTPND MUST"), std::string::npos);
}

// Unlike a negative ANFCTR, which is refused, 0 is replaced by 1 and the run goes on. The echo
// still shows the value as it was read.
TEST(ReadinRefusal, AnfctrZeroIsWarnedAndReplaced) {
  DataSet d;
  d.params = "1.0 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 0.";
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.ANFCTR, 1.0f);
  const std::string r = h.report();
  EXPECT_NE(
      r.find(std::string(13, ' ') + "ANFCTR  (RATIO OF T-YY TO T-XX)     =      0.000000\r\n"),
      std::string::npos);
  // Both lines are sought as one string, so they must follow each other directly.
  EXPECT_NE(r.find("0     *** WARNING ***   ANFCTR WAS SPECIFIED AS 0.0\r\n" +
                   std::string(23, ' ') + "DEFAULT ACTION: RESET ANFCTR = 1.0\r\n"),
            std::string::npos);
}

TEST(ReadinRefusal, BorderWaterTableIsWarnedUnderBothLists) {
  DataSet d;
  d.wt = "1 1.\n" + rows(6, 5, "0.");
  // Overwrites the first value of row 1 with one of equal length, leaving the other 29 at 0. The
  // ring cell has neither thickness nor permeability, so its head of 9 sets off both warnings.
  d.wt.replace(0, std::string("1 1.\n0.").size(), "1 1.\n9.");  // cell (1,1)
  Harness h(d.text());
  h.readin();
  const auto lines = h.report_lines();
  const std::vector<std::string> expected = {
      "      *** WARNING ***   THCK.EQ.0.0 AND WT.NE.0.0 AT NODE IX =   1, IY =   1",
      "      *** WARNING ***   PERM.EQ.0.0 AND WT.NE.0.0 AT NODE IX =   1, IY =   1",
  };
  // Guards the iterator arithmetic below, which would step before the start of a shorter report.
  ASSERT_GE(lines.size(), 2u);
  // Compares the tail of the report, which also fixes the order of the two warnings: thickness
  // first, then permeability.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), expected);
}

// ---------------------------------------------------------------- broken files

struct Broken {
  const char* name;
  // The whole text of the file and not a change to a DataSet, because some cases damage the text
  // after it has been put together.
  std::string text;
  int kper;
  // A value that cannot be converted is located by line and column, a premature end of file by
  // line alone.
  std::string message;
};

std::vector<Broken> broken_files() {
  std::vector<Broken> out;
  {
    // The second observation record is missing: the transmissivity map's
    // control record "0 0.01" is taken for it, and its real refuses the integer IY.
    DataSet d;
    d.NUMOBS = 2;
    d.obs = {"3 3"};
    out.push_back({"missing record", d.text(), 0,
                   "test.dat:5:3: IY in observation-well record 2: expected an integer, found "
                   "'0.01'"});
  }
  {
    DataSet d;
    // The fourth value has the letter O for a zero. The three values before it and their blanks
    // take 14 characters, so the error points to column 15.
    d.params = "1.0 0.001 0.3 1O. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.";
    out.push_back({"letter in a number", d.text(), 0,
                   "test.dat:3:15: BETA in the parameter record: expected a number, found '1O.'"});
  }
  {
    // Row 2 of the transmissivity map lacks a value. A record may continue on
    // the next line, so row 2 takes the first value of row 3's line and every
    // later record shifts by one line: row 5 swallows the next three control
    // records, the thickness map takes the water table's control record, and
    // the file ends where the water table's should be. The error names a later
    // record; the echo of the transmissivity rows shows where the shift began.
    DataSet d;
    d.trans =
        "1 0.01\n"
        "1 1 1 1 1 1\n"
        "1 1 1 1 1\n"
        "1 1 1 1 1 1\n"
        "1 1 1 1 1 1\n"
        "1 1 1 1 1 1";
    out.push_back({"short map row", d.text(), 0,
                   "test.dat:16: IMFLAG in the map-control record of the water-table map: "
                   "unexpected end of file"});
  }
  {
    // The same in an integer map (row 4 short): row 5 is read from the water
    // table's control record, whose real FMAP is no node code.
    DataSet d;
    d.nodeid = "1 1\n" + rows(6, 3, "0") + "0 0 0 0 0\n" + "0 0 0 0 0 0";
    d.wt = "0 100.";
    out.push_back({"short node-identification row", d.text(), 0,
                   "test.dat:13:3: NODEID(2,5) in the node-identification map: expected an "
                   "integer, found '100.'"});
  }
  {
    DataSet d;
    d.wt = "1 1.\n" + rows(6, 3, "100.");
    std::string t = d.text();
    // Cuts the text right after row 3. Without the cut, row 4 would be filled from the records of
    // the next maps and the error would be a different one.
    t.resize(t.find(rows(6, 3, "100.")) + rows(6, 3, "100.").size());
    out.push_back({"truncated in a map", t, 0,
                   "test.dat:12: WT(1,4) in the water-table map: unexpected end of file"});
  }
  out.push_back({"truncated in the control record", "TITLE\n4 1 6 5 1000 1 5 0 100 0", 0,
                 "test.dat:3: NPTPND in the control record: unexpected end of file"});
  out.push_back({"empty file", "", 0, "test.dat:1: the title record: unexpected end of file"});
  {
    DataSet d;
    d.NPMP = 2;
    out.push_back({"missing period block", d.text(), 2,
                   "test.dat:11: ICHK in the period switch of pumping period 2: unexpected end "
                   "of file"});
  }
  {
    DataSet d;
    std::string t = d.text();
    t.replace(t.find('\n') + 1, 1, "4.0");  // NTIM as a real
    out.push_back({"integer written as a real", t, 0,
                   "test.dat:2:1: NTIM in the control record: expected an integer, found '4.0'"});
  }
  return out;
}

// Walks through the files in one test, with a new harness for each. The report is not examined
// here, so it need not be cleared between the periods.
TEST(ReadinBrokenFile, EachGivesItsReadError) {
  for (const Broken& b : broken_files()) {
    Harness h(b.text);
    try {
      h.readin();
      if (b.kper >= 2) h.readin(b.kper);
      // ADD_FAILURE lets the loop go on, where FAIL would return and leave the remaining files
      // untested.
      ADD_FAILURE() << "accepted: " << b.name;
    } catch (const InputError& e) {
      EXPECT_EQ(e.what(), b.message) << b.name;
      EXPECT_EQ(e.status, EXIT_INPUT) << b.name;
    }
  }
}

}  // namespace
}  // namespace tmx
