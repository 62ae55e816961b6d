// The first pumping period's input: its records are read, checked, turned
// into derived quantities and echoed to the report, stage by stage in one
// fixed sequence. A value the run cannot work with is refused where it is
// echoed, so the report shows everything up to the refused value.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/input.hpp"
#include "input/steps.hpp"
#include "model/errors.hpp"
#include "model/freeformat.hpp"
#include "model/model.hpp"
#include "model/real_math.hpp"
#include "model/rules.hpp"
#include "report/channel.hpp"
#include "report/layout.hpp"

namespace tmx::input {

namespace {

// Storage follows the data set; this bound only keeps a mistyped grid size
// from exhausting memory (some thirty cell arrays of up to 8 bytes per cell).
constexpr int64_t MAXCELLS = 1000000;
// The hydrograph table prints the well number in three columns.
constexpr int32_t MAXNUMOBS = 999;
// Storage follows NPMAX; this bound only keeps a mistyped store size from
// exhausting memory: the largest grid at 16 particles per cell.
constexpr int64_t MAXNPMAX = RESERVED + 16 * MAXCELLS;

// These names are used both when a record is read and in the refusals of its values, so the two
// always speak of a record in the same words.
constexpr std::string_view CONTROL = "the control record";
constexpr std::string_view PARAMETERS = "the parameter record";
constexpr std::string_view REACTION = "the reaction record";

// State set before the first record is read.
void start_state(Model& m) {
  m.ISUB = 0;
  m.IX1 = m.IY1 = 1;
  // Nothing in these stages switches this back off. A nonzero source oxygen value in node_codes or
  // a nonzero initial oxygen cell in concentrations turns it on.
  m.OXYGEN = false;
  m.RF = 1;
  // The reaction record is optional, but derived_parameters and echo_reaction use these values
  // either way. Zeros give RF = 1 + 0 x 0 / POROS = 1 and no decay.
  m.DK = m.RHOB = m.DECAY = m.THALF = m.DEC1 = m.DEC2 = 0;
  m.KPRT = m.KPRTO = REPORT_MAP;
  m.ICHK = 0;
  m.N = 0;
  m.NMOV = m.IMOV = 0;
  m.SUMT = 0;
  m.SUMTCH = 0;
  m.RFLAG = RunFlag::CLEAR;
  m.CUMRCH = m.CUMPMP = m.CUMLKI = m.CUMLKO = 0;
  m.CMINIT = m.CMSRB0 = m.OMINIT = 0;
}

// Records 2 and 3: the control record, the contaminant map file's header, the
// subgrid, and the storage they size. Returns the control record's line and
// sets `sline` to the subgrid record's (0 without one).
int grid_and_subgrid(const Reader& r, int& sline) {
  sline = 0;
  Model& m = r.m;
  r.in.record(CONTROL, {{&m.NTIM, "NTIM"},
                        {&m.NPMP, "NPMP"},
                        {&m.NX, "NX"},
                        {&m.NY, "NY"},
                        {&m.NPMAX, "NPMAX"},
                        {&m.NPNT, "NPNT"},
                        {&m.NITP, "NITP"},
                        {&m.NUMOBS, "NUMOBS"},
                        {&m.ITMAX, "ITMAX"},
                        {&m.NREC, "NREC"},
                        {&m.NPTPND, "NPTPND"},
                        {&m.NCODES, "NCODES"},
                        {&m.NPNTMV, "NPNTMV"},
                        {&m.NPNTVL, "NPNTVL"},
                        {&m.NPNTD, "NPNTD"},
                        {&m.NPDELC, "NPDELC"},
                        {&m.NPNCHV, "NPNCHV"},
                        {&m.IREACT, "IREACT"}});
  const int line = r.in.line();
  r.hdrift.record(m.NTIM, m.NPMP, m.NX, m.NY, m.NPNT, m.NPNTMV);

  const bool announced = m.NX <= 0;
  const int64_t nx = m.NX < 0 ? -static_cast<int64_t>(m.NX) : m.NX;
  const int64_t ny = m.NY;
  // With fewer than 3 columns or rows every cell lies on the outer ring, which
  // never carries flow: there is nothing to simulate.
  if (nx < 3) refuse(r, line, "NX in " + std::string(CONTROL), say(rules::NX_FEW, nx));
  if (ny < 3) refuse(r, line, "NY in " + std::string(CONTROL), say(rules::NY_FEW, ny));
  if (nx * ny > MAXCELLS)
    refuse(r, line, "NX and NY in " + std::string(CONTROL),
           say(rules::GRID_LARGE, nx, ny, MAXCELLS));
  if (m.NUMOBS > MAXNUMOBS)
    refuse(r, line, "NUMOBS in " + std::string(CONTROL),
           say(rules::NUMOBS_MANY, m.NUMOBS, MAXNUMOBS));
  // Only now, with the sizes checked, can NX - 1 not overflow.
  m.NMX = m.NX;
  m.NMY = m.NY;
  m.IX2 = m.NX - 1;
  m.IY2 = m.NY - 1;
  m.NX = static_cast<int32_t>(nx);

  if (announced) {
    constexpr std::string_view SUBGRID = "the subgrid record";
    r.in.record(SUBGRID, {{&m.IX1, "IX1"}, {&m.IY1, "IY1"}, {&m.IX2, "IX2"}, {&m.IY2, "IY2"}});
    sline = r.in.line();
    m.ISUB = 1;
    // A subgrid lies inside the grid, its first node above and left of its last
    // or on the same column or row: a subgrid of one column or row is allowed.
    const auto column = [&](int32_t v, std::string_view name) {
      if (v < 1 || v > m.NX)
        refuse(r, sline, std::string(name) + " in " + std::string(SUBGRID),
               say(rules::COLUMN_OUTSIDE, v, m.NX));
    };
    const auto row = [&](int32_t v, std::string_view name) {
      if (v < 1 || v > m.NY)
        refuse(r, sline, std::string(name) + " in " + std::string(SUBGRID),
               say(rules::ROW_OUTSIDE, v, m.NY));
    };
    column(m.IX1, "IX1");
    row(m.IY1, "IY1");
    column(m.IX2, "IX2");
    row(m.IY2, "IY2");
    if (m.IX1 > m.IX2)
      refuse(r, sline, "IX1 in " + std::string(SUBGRID), say(rules::SUBGRID_X, m.IX1, m.IX2));
    if (m.IY1 > m.IY2)
      refuse(r, sline, "IY1 in " + std::string(SUBGRID), say(rules::SUBGRID_Y, m.IY1, m.IY2));
    m.NMX = m.IX2 - m.IX1 + 1;
    m.NMY = m.IY2 - m.IY1 + 1;
  } else {
    m.NMX = m.NX;
    m.NMY = m.NY;
  }
  size_cell_arrays(m);
  return line;
}

// Quantities derived from the parameters.
void derived_parameters(Model& m) {
  m.NP = m.NPMAX;
  m.NP1 = m.NPMAX;
  // Zero widths and porosities are refused at their echo; nothing is divided
  // by them here, so no infinity ever enters the state.
  m.RXDEL = m.XDEL != 0 ? 1.0 / m.XDEL : 0.0;
  m.RYDEL = m.YDEL != 0 ? 1.0 / m.YDEL : 0.0;
  m.RAREA = m.RYDEL * m.RXDEL;
  m.RPOROS = m.POROS != 0 ? 1.0 / static_cast<double>(m.POROS) : 0.0;
  // With DK = 0.5, RHOB = 2 and POROS = 0.25 this gives 1 + 1 / 0.25 = 5. When POROS is 0, RF
  // keeps the 1 from start_state until the porosity is refused. A result too large to represent is
  // caught in echo_reaction.
  if (m.POROS != 0) m.RF = 1.0f + m.DK * m.RHOB / m.POROS;
  // A half life of 0 or less gives a decay constant of 0, so no decay; 100 s gives about 0.693 /
  // 100 = 0.00693 per second.
  m.DECAY = m.THALF > 0 ? real_log(2.0f) / m.THALF : 0.0f;
  m.DECT = m.DEC1 + m.DEC2;
}

// The input-data echo, block by block, each with the checks and refusals of
// the values it shows.

// The heading, the grid descriptors and the subgrid.
void echo_grid(const Reader& r, int parameter_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const std::string parameters(PARAMETERS);

  rep.line("' '");
  rep.line("'0',21X,'I N P U T     D A T A'");
  rep.line(
      "'0',23X,'GRID DESCRIPTORS',/,/,13X,'NX    (NUMBER OF COLUMNS)  =  ',I4,/,13X,"
      "'NY    (NUMBER OF ROWS)     =',I6,/,13X,'XDEL  (X-DISTANCE IN FEET) = ',F7.1,/,13X,"
      "'YDEL  (Y-DISTANCE IN FEET) = ',F7.1",
      m.NX, m.NY, m.XDEL, m.YDEL);
  if (!(m.XDEL > 0)) refuse(r, parameter_line, "XDEL in " + parameters, say(rules::XDEL_POS));
  if (!(m.YDEL > 0)) refuse(r, parameter_line, "YDEL in " + parameters, say(rules::YDEL_POS));
  // Rates per unit area divide by the area: it must not round to 0.
  if (!(m.XDEL * m.YDEL > 0))
    refuse(r, parameter_line, "XDEL and YDEL in " + parameters,
           say(rules::AREA_SMALL, m.XDEL, m.YDEL));

  if (m.ISUB == 1)
    rep.line(
        "'0',18X,'SECONDARY SUBGRID FOR TRANSPORT',/,/,16X,'NMX   (NUMBER OF COLUMNS)  =  ',I4,/,"
        "16X,'NMY   (NUMBER OF ROWS)     =  ',I4,/,/,16X,'CROSS-REF. TO PRIMARY GRID      IX  IY',"
        "/,46X,' --- ---',/,18X,'FIRST NODE (UPPER LEFT) AT: ',2I4,/,18X,"
        "'LAST NODE (LOWER RIGHT) AT: ',2I4",
        m.NMX, m.NMY, m.IX1, m.IY1, m.IX2, m.IY2);
}

// NTIM, NPMP, PINT, TIMX and TINIT.
void echo_time(const Reader& r, int control_line, int parameter_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const std::string control(CONTROL);
  const std::string parameters(PARAMETERS);

  rep.line(
      "'0',23X,'TIME  PARAMETERS',/,/,13X,'NTIM   (MAX. NO. OF TIME STEPS)       = ',I6,/,13X,"
      "'NPMP   (NO. OF PUMPING PERIODS)       = ',I6,/,13X,"
      "'PINT   (PUMPING PERIOD IN YEARS)      =',F11.3,/,13X,"
      "'TIMX   (TIME INCREMENT MULTIPLIER)    =',F10.2,/,13X,"
      "'TINIT  (INITIAL TIME STEP IN SEC.)    =',F8.0",
      m.NTIM, m.NPMP, m.PINT, m.TIMX, m.TINIT);
  check_ntim(r, control_line, control);
  if (m.NPMP < 1) refuse(r, control_line, "NPMP in " + control, say(rules::NPMP_FEW, m.NPMP));
  check_pint(r, parameter_line, parameters);
  check_tinit(r, parameter_line, parameters);
}

// S, POROS, BETA, DLTRAT and ANFCTR as read.
void echo_hydrology(const Reader& r, int parameter_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const std::string parameters(PARAMETERS);

  rep.line(
      "'0',14X,'HYDROLOGIC AND CHEMICAL PARAMETERS',/,/,13X,'S',7X,"
      "'(STORAGE COEFFICIENT)       =',5X,F9.6,/,13X,'POROS   (EFFECTIVE POROSITY)',8X,'=  ',"
      "F9.3,/,13X,'BETA    (LONGITUDINAL DISPERSIVITY) =  ',F7.1,/,13X,"
      "'DLTRAT  (RATIO OF TRANSVERSE TO',/,21X,'LONGITUDINAL DISPERSIVITY)  = ',F9.2,/,13X,"
      "'ANFCTR  (RATIO OF T-YY TO T-XX)     =  ',F12.6",
      m.S, m.POROS, m.BETA, m.DLTRAT, m.ANFCTR);
  if (!(m.S >= 0)) refuse(r, parameter_line, "S in " + parameters, say(rules::S_NEG, m.S));
  if (!(m.POROS > 0)) refuse(r, parameter_line, "POROS in " + parameters, say(rules::POROS_POS));
  if (m.POROS > 1)
    refuse(r, parameter_line, "POROS in " + parameters, say(rules::POROS_ONE, m.POROS));
  if (!(m.BETA >= 0))
    refuse(r, parameter_line, "BETA in " + parameters, say(rules::BETA_NEG, m.BETA));
  if (!(m.DLTRAT >= 0))
    refuse(r, parameter_line, "DLTRAT in " + parameters, say(rules::DLTRAT_NEG, m.DLTRAT));
  // 0 has its meaning: it is replaced by 1 after the transmissivity map.
  if (!(m.ANFCTR >= 0))
    refuse(r, parameter_line, "ANFCTR in " + parameters, say(rules::ANFCTR_NEG, m.ANFCTR));
}

// The solver and particle parameters, with the warnings the reader gives
// before it refuses a value.
void echo_execution(const Reader& r, int control_line, int parameter_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const std::string control(CONTROL);
  const std::string parameters(PARAMETERS);

  rep.line(
      "'0',21X,'EXECUTION PARAMETERS',/,/,13X,'NITP   (NO. OF ITERATION PARAMETERS) = ',I4,/,13X,"
      "'TOL    (CONVERGENCE CRITERIA - ADIP) = ',F9.4,/,13X,"
      "'ITMAX  (MAX.NO.OF ITERATIONS - ADIP) = ',I4,/,13X,'CELDIS (MAX.CELL DISTANCE PER MOVE',/,"
      "24X,'OF PARTICLES - M.O.C.)    = ',F8.3,/,13X,'NPMAX  (MAX. NO. OF PARTICLES)',7X,'= ',I5,"
      "/,12X,' NPTPND (NO. PARTICLES PER NODE)',6X,'=  ',I4",
      m.NITP, m.TOL, m.ITMAX, m.CELDIS, m.NPMAX, m.NPTPND);

  const int32_t p = m.NPTPND;
  const bool pattern = p == 1 || p == 4 || p == 5 || p == 8 || p == 9 || p == 16;
  if (!pattern) rep.line("'0',5X,'*** WARNING *** NPTPND MUST =  1,4,5,8,9, OR 16'");
  if (p == 1) rep.line("'0',5X,'*** CAUTION *** USE OF NPTPND=1 MAY CAUSE LOSS OF ACCURACY'");
  if (m.NITP <= 0) rep.line("'0',5X,'*** WARNING ***  NITP MUST BE POSITIVE'");
  if (!pattern) refuse(r, control_line, "NPTPND in " + control, say(rules::NPTPND_PATTERN, p));
  check_nitp(r, control_line, control);
  if (!(m.TOL > 0)) refuse(r, parameter_line, "TOL in " + parameters, say(rules::TOL_POS, m.TOL));
  check_itmax(r, control_line, control);
  if (!(m.CELDIS > 0))
    refuse(r, parameter_line, "CELDIS in " + parameters, say(rules::CELDIS_POS, m.CELDIS));
}

// A new page: the print options and counts, NPNTMV as read.
void echo_options(const Reader& r, int control_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const std::string control(CONTROL);

  rep.line("'1'");
  rep.line(
      "'0',23X,'PROGRAM OPTIONS',/,/,13X,'NPNT   (TIME STEP INTERVAL FOR',/,21X,"
      "'COMPLETE PRINTOUT)',7X,'=  ',I4,/,13X,'NPNTMV (MOVE INTERVAL FOR CHEM.',/,21X,"
      "'CONCENTRATION PRINTOUT)  =  ',I4,/,13X,'NPNTVL (PRINT OPTION-VELOCITY',/,21X,"
      "'0=NO; 1=FIRST TIME STEP;',/,21X,'2=ALL TIME STEPS)',8X,'=  ',I4,/,13X,"
      "'NPNTD  (PRINT OPTION-DISP.COEF.',/,21X,'0=NO; 1=FIRST TIME STEP;',/,21X,"
      "'2=ALL TIME STEPS)',8X,'=  ',I4,/,13X,'NUMOBS (NO. OF OBSERVATION WELLS',/,21X,"
      "'FOR HYDROGRAPH PRINTOUT) =  ',I4,/,13X,'NREC   (NO. OF PUMPING WELLS)    = ',I5,/,13X,"
      "'NCODES (FOR NODE IDENT.)',9X,'= ',I5,/,13X,'NPNCHV (PUNCH VELOCITIES)',8X,'= ',I5,/,13X,"
      "'NPDELC (PRINT OPT.-CONC. CHANGE) =  ',I4",
      m.NPNT, m.NPNTMV, m.NPNTVL, m.NPNTD, m.NUMOBS, m.NREC, m.NCODES, m.NPNCHV, m.NPDELC);
  check_npnt(r, control_line, control);
  check_npntmv(r, control_line, control);
  if (m.NUMOBS < 0)
    refuse(r, control_line, "NUMOBS in " + control, say(rules::NUMOBS_NEG, m.NUMOBS));
  check_nrec(r, control_line, control);
  if (m.NCODES < 0)
    refuse(r, control_line, "NCODES in " + control, say(rules::NCODES_NEG, m.NCODES));
}

// The reaction and decay terms, written also without a reaction record.
void echo_reaction(const Reader& r, int reaction_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;

  rep.line(
      "'0',23X,'REACTION TERMS',/,/,13X,'DK      (DISTRIBUTION COEFFICIENT) = ',E12.5,/,13X,"
      "'RHOB    (BULK DENSITY OF SOLIDS)   = ',E12.5,/,13X,"
      "'RF      (RETARDATION FACTOR)       = ',E12.5,/,13X,"
      "'THALF   (HALF LIFE OF DECAY,IN SEC)= ',E12.5,/,13X,"
      "'DECAY   (DECAY CONSTANT=LN 2/THALF)= ',E12.5",
      m.DK, m.RHOB, m.RF, m.THALF, m.DECAY);
  const std::string reaction(REACTION);
  // Only a reaction record can hold these; without one they are 0.
  if (!(m.DK >= 0)) refuse(r, reaction_line, "DK in " + reaction, say(rules::DK_NEG, m.DK));
  if (!(m.RHOB >= 0)) refuse(r, reaction_line, "RHOB in " + reaction, say(rules::RHOB_NEG, m.RHOB));
  if (!std::isfinite(m.RF))
    refuse(r, reaction_line, "DK and RHOB in " + reaction, say(rules::RF_LARGE));
  rep.line(
      "'0',23X,'DECAY TERMS',/,/,13X,'DEC1  (ANAEROBIC DECAY COEFF. ) = ',E12.5,/,13X,"
      "'DEC2  (REAERATION DECAY COEFF.) = ',E12.5",
      m.DEC1, m.DEC2);
  if (!(m.DEC1 >= 0)) refuse(r, reaction_line, "DEC1 in " + reaction, say(rules::DEC1_NEG, m.DEC1));
  if (!(m.DEC2 >= 0)) refuse(r, reaction_line, "DEC2 in " + reaction, say(rules::DEC2_NEG, m.DEC2));
}

// Record 6 with its echo.
void observation_wells(const Reader& r) {
  Model& m = r.m;
  if (m.NUMOBS <= 0) return;
  r.rep.line("' '");
  r.rep.line("'0',10X,'LOCATION OF OBSERVATION WELLS',/,/,17X,'NO.',5X,'X',5X,'Y',/");
  for (int32_t k = 1; k <= m.NUMOBS; ++k) {
    const std::string record = "observation-well record " + std::to_string(k);
    const std::size_t i = static_cast<std::size_t>(k);
    r.in.record(record, {{&m.IXOBS[i], "IX"}, {&m.IYOBS[i], "IY"}});
    check_cell(r, r.in.line(), m.IXOBS[i], m.IYOBS[i], record);
    r.rep.record(k, m.IXOBS[i], m.IYOBS[i]);
    report_notes(r);
  }
}

// Record 12, applied one code at a time, each followed by its echo.
void node_codes(const Reader& r) {
  Model& m = r.m;
  r.rep.line("'0',5X,'NO. OF NODE IDENT. CODES SPECIFIED = ',I2", m.NCODES);
  if (m.NCODES <= 0) return;
  r.rep.line(
      "'0',10X,'THE FOLLOWING ASSIGNMENTS HAVE BEEN MADE:',/,5X,"
      "'CODE NO.     LEAKANCE     SOURCE CONC.     O2 CONC     RECHARGE'");
  // Kept from record to record, like the well values.
  int32_t code = 0, flag = 0;
  float leak = 0, conc = 0, conco = 0, rech = 0;
  std::vector<int32_t> named_by(static_cast<std::size_t>(m.NCODES) + 1, 0);
  const double scale = mass_scale(m);
  for (int32_t k = 1; k <= m.NCODES; ++k) {
    const std::string record = "node-code record " + std::to_string(k);
    r.in.record({RecordKind::NODE_CODE, k, {}}, record,
                {{&code, "code number"},
                 {&leak, "leakance"},
                 {&conc, "source concentration"},
                 {&conco, "source oxygen concentration"},
                 {&rech, "recharge"},
                 {&flag, "recharge flag"}});
    if (conco != 0) m.OXYGEN = true;
    bool used = false;
    for (int ix = 1; ix <= m.NX; ++ix)
      for (int iy = 1; iy <= m.NY; ++iy) {
        if (m.NODEID(ix, iy) != code) continue;
        m.LEAK(ix, iy) = leak;  // also where THCK = 0
        if (in_subgrid(m, ix, iy)) {
          m.CSRC(sub_ix(m, ix), sub_iy(m, iy)) = conc;
          m.OSRC(sub_ix(m, ix), sub_iy(m, iy)) = conco;
        }
        if (flag != 0) m.RECH(ix, iy) = rech;
        used = true;
      }
    r.rep.line("'0',7X,I2,7X,E10.3,5X,F9.2,5X,F9.2", code, leak, conc, conco);
    if (flag != 0) r.rep.line("' ',58X,E10.3", rech);
    const int line = r.in.line();
    report_notes(r);
    // A code outside the map's codes assigns nothing; a code named twice
    // silently undoes the first record's assignments.
    if (code < 1 || code > m.NCODES)
      refuse(r, line, "code number in " + record, say(rules::CODE_OUTSIDE, code, m.NCODES));
    int32_t& first = named_by[static_cast<std::size_t>(code)];
    if (first != 0)
      refuse(r, line, "code number in " + record, say(rules::CODE_TWICE, code, first));
    first = k;
    if (!(leak >= 0)) refuse(r, line, "leakance in " + record, say(rules::LEAK_NEG, leak));
    check_concentration(r, line, "source concentration in " + record, conc);
    check_concentration(r, line, "source oxygen concentration in " + record, conco);
    check_mass(r, line, "source concentration in " + record, conc, scale);
    check_mass(r, line, "source oxygen concentration in " + record, conco, scale);
    if (!used) warn(r, line, record, say(rules::CODE_UNUSED, code));
  }
}

// Data that contradict one another, cell by cell, column by column.
void consistency_warnings(const Reader& r) {
  const Model& m = r.m;
  // The text becomes a quoted literal inside a report layout, with the two indices printed behind
  // it. It must therefore contain no apostrophe, which would end the literal early.
  const auto warn = [&r](std::string_view text, int ix, int iy) {
    std::string layout = "' ',5X,'";
    layout += text;
    layout += "',I4,', IY =',I4";
    r.rep.line(layout, ix, iy);
  };
  for (int ix = 1; ix <= m.NX; ++ix)
    for (int iy = 1; iy <= m.NY; ++iy) {
      // The tests are independent, so one cell can produce several warnings, also from both
      // groups. None of them stops the run or changes a value.
      if (m.THCK(ix, iy) <= 0) {
        if (m.TMRX(ix, iy, 1) > 0)
          warn("*** WARNING ***   THCK.EQ.0.0 AND TMRX(X).GT.0.0 AT NODE IX =", ix, iy);
        if (m.TMRX(ix, iy, 2) > 0)
          warn("*** WARNING ***   THCK.EQ.0.0 AND TMRX(Y).GT.0.0 AT NODE IX =", ix, iy);
        if (m.NODEID(ix, iy) > 0)
          warn("*** WARNING ***    THCK.EQ.0.0 AND NODEID.GT.0.0 AT NODE IX =", ix, iy);
        if (m.WT(ix, iy) != 0)
          warn("*** WARNING ***   THCK.EQ.0.0 AND WT.NE.0.0 AT NODE IX =", ix, iy);
        if (m.RECH(ix, iy) != 0)
          warn("*** WARNING ***   THCK.EQ.0.0 AND RECH.NE.0.0 AT NODE IX =", ix, iy);
        if (m.WELL(ix, iy) != 0)
          warn("*** WARNING ***    THCK.EQ.0.0 AND REC.NE.0.0 AT NODE IX =", ix, iy);
      }
      if (m.PERM(ix, iy) <= 0) {
        if (m.NODEID(ix, iy) > 0)
          warn("*** WARNING ***    PERM.EQ.0.0 AND NODEID.GT.0.0 AT NODE IX =", ix, iy);
        if (m.WT(ix, iy) != 0)
          warn("*** WARNING ***   PERM.EQ.0.0 AND WT.NE.0.0 AT NODE IX =", ix, iy);
        if (m.RECH(ix, iy) != 0)
          warn("*** WARNING ***   PERM.EQ.0.0 AND RECH.NE.0.0 AT NODE IX =", ix, iy);
        if (m.WELL(ix, iy) != 0)
          warn("*** WARNING ***    PERM.EQ.0.0 AND REC.NE.0.0 AT NODE IX =", ix, iy);
        if (m.THCK(ix, iy) > 0)
          warn("*** WARNING ***   PERM.EQ.0.0 AND THCK.GT.0.0 AT NODE IX =", ix, iy);
      }
    }
}

// PERM and the counts of active cells with what they give: the aquifer's
// area, NZCRIT, and their report. TNODE has served its purpose and is cleared.
void permeability_and_counts(const Reader& r, int thick_line, int subgrid_line) {
  Model& m = r.m;
  OutFile& rep = r.rep;
  const int nx = m.NX, ny = m.NY;
  m.NCELLS = 0;
  m.NCSUB = 0;
  for (int ix = 1; ix <= nx; ++ix)
    for (int iy = 1; iy <= ny; ++iy) {
      if (m.THCK(ix, iy) == 0) continue;
      m.PERM(ix, iy) = static_cast<float>(m.TNODE(ix, iy) / static_cast<double>(m.THCK(ix, iy)));
      ++m.NCELLS;
      if (m.ISUB == 1 && ix >= m.IX1 && ix <= m.IX2 && iy >= m.IY1 && iy <= m.IY2) ++m.NCSUB;
    }
  m.TNODE.zero();

  m.AREAQ = static_cast<float>(m.AREA * m.NCELLS);
  if (m.ISUB == 1) m.AREAS = static_cast<float>(m.AREA * m.NCSUB);
  m.NZCRIT = ((m.ISUB == 1 ? m.NCSUB : m.NCELLS) + 25) / 50;
  if (m.NZCRIT == 0) m.NZCRIT = 1;
  rep.line("'1','PERMEABILTY MAP (FT/SEC)'");
  rep.line("' '");
  for (int iy = 1; iy <= ny; ++iy) rep.line("' ',1P,10E10.2", m.PERM.row(iy));

  constexpr std::string_view COUNT =
      "'0',5X,5X,'NO. OF FINITE-DIFFERENCE CELLS IN AQUIFER = ',I4,/,/,10X,"
      "'AREA OF AQUIFER IN MODEL  = ',G12.5,'   SQ. FT.',/,/,/,/,10X,"
      "'NZCRIT   (MAX. NO. OF CELLS THAT CAN BE VOID OF',/,20X,"
      "'PARTICLES;  IF EXCEEDED, PARTICLES ARE REGENERATED)   = ',I4,/";
  if (m.ISUB == 1) {
    rep.line("'0',/,/,/,/,2X,'FLOW MODEL (PRIMARY GRID):',/");
    rep.line(
        "'0',5X,5X,'NO. OF FINITE-DIFFERENCE CELLS IN AQUIFER = ',I4,/,/,10X,"
        "'AREA OF AQUIFER IN MODEL  = ',G12.5,'   SQ. FT.',/",
        m.NCELLS, m.AREAQ);
    rep.line("'0',/,/,/,2X,'TRANSPORT SUBGRID:',/");
    rep.line(COUNT, m.NCSUB, m.AREAS, m.NZCRIT);
  } else {
    rep.line(COUNT, m.NCELLS, m.AREAQ, m.NZCRIT);
  }
  // A run without an active cell, or whose transport has none, is complete
  // without anything in it.
  if (m.NCELLS == 0) refuse(r, thick_line, "the thickness map", say(rules::NO_ACTIVE));
  if (m.ISUB == 1 && m.NCSUB == 0)
    refuse(r, subgrid_line, "the subgrid record",
           say(rules::SUBGRID_EMPTY, m.IX1, m.IY1, m.IX2, m.IY2));
}

// The particle stores, sized for NPMAX slots once the active subgrid cells are
// known.
void size_stores(const Reader& r, int control_line) {
  Model& m = r.m;
  // A generation fills slots 251 on and leaves NP one above the last; a move
  // asks for a new slot only while NPTM < NPMAX. A store of exactly 250 +
  // cells x NPTPND would start every move with NPTM above NPMAX, its full test
  // would never hold and the store would grow without bound: one more is needed.
  const int64_t cells = m.ISUB == 1 ? m.NCSUB : m.NCELLS;
  const int64_t needed = RESERVED + 1 + cells * m.NPTPND;
  if (m.NPMAX < needed)
    refuse(r, control_line, "NPMAX in " + std::string(CONTROL),
           say(rules::NPMAX_FEW, m.NPMAX, RESERVED, cells, m.NPTPND, needed));
  if (m.NPMAX > MAXNPMAX)
    refuse(r, control_line, "NPMAX in " + std::string(CONTROL),
           say(rules::NPMAX_MANY, m.NPMAX, MAXNPMAX));
  size_particle_stores(m);
}

}  // namespace

void FirstPeriod::parameters() {
  Model& m = r_.m;
  OutFile& rep = r_.rep;
  start_state(m);

  rep.line("'1',31X,'TERRAMIX II'");
  rep.line("'1','CONTAMINANT TRANSPORT UNDER THE INFLUENCE OF OXYGEN LIMITED BIODEGRADATION'");

  m.TITLE = r_.in.read_title("the title record");
  {
    Values title;
    const std::string_view t = m.TITLE;
    for (std::size_t k = 0; k < 10; ++k) title.add(t.substr(8 * k, 8));
    rep.write_layout("'0',10A8", title);
  }

  control_line_ = grid_and_subgrid(r_, subgrid_line_);

  r_.in.record({RecordKind::PARAMETERS, 0, {}}, PARAMETERS,
               {{&m.PINT, "PINT"},
                {&m.TOL, "TOL"},
                {&m.POROS, "POROS"},
                {&m.BETA, "BETA"},
                {&m.S, "S"},
                {&m.TIMX, "TIMX"},
                {&m.TINIT, "TINIT"},
                {&m.XDEL, "XDEL"},
                {&m.YDEL, "YDEL"},
                {&m.DLTRAT, "DLTRAT"},
                {&m.CELDIS, "CELDIS"},
                {&m.ANFCTR, "ANFCTR"}});
  parameter_line_ = r_.in.line();
  reaction_line_ = 0;
  if (m.IREACT == 1) {
    r_.in.record({RecordKind::REACTION, 0, {}}, REACTION,
                 {{&m.DK, "DK"},
                  {&m.RHOB, "RHOB"},
                  {&m.THALF, "THALF"},
                  {&m.DEC1, "DEC1"},
                  {&m.DEC2, "DEC2"}});
    reaction_line_ = r_.in.line();
  }
  derived_parameters(m);
  echo_grid(r_, parameter_line_);
  echo_time(r_, control_line_, parameter_line_);
  echo_hydrology(r_, parameter_line_);
  echo_execution(r_, control_line_, parameter_line_);
  echo_options(r_, control_line_);
  echo_reaction(r_, reaction_line_);
  report_notes(r_);
}

void FirstPeriod::wells() {
  Model& m = r_.m;
  OutFile& rep = r_.rep;
  // The period's schedule, then the wells.
  schedule(r_);
  check_steps(r_, parameter_line_, PARAMETERS);
  warn_short_period(r_, parameter_line_, PARAMETERS);
  observation_wells(r_);
  wells_.clear();
  if (m.NREC > 0) wells_ = read_wells(r_, m.NREC, /*aquifer_known=*/false);

  m.AREA = m.XDEL * m.YDEL;
  rep.line("' '");
  rep.line("'0',10X,'AREA OF ONE CELL = ',G12.4", m.AREA);
  rep.line("'0',10X,'X-Y SPACING:'");
  rep.line("' ',12X,10G12.5", m.XDEL);
  rep.line("' ',12X,10G12.5", m.YDEL);
}

void FirstPeriod::transmissivity() {
  Model& m = r_.m;
  OutFile& rep = r_.rep;
  const int nx = m.NX, ny = m.NY;
  rep.line("'1','TRANSMISSIVITY MAP (FT*FT/SEC)'");
  rep.line("' '");
  tnode_lines_.assign(static_cast<std::size_t>(ny) + 1, 0);
  read_map(r_, mc_, m.TNODE, {"the transmissivity map", "TNODE", nx, ny, true, {}, [&](int iy) {
                                tnode_lines_[static_cast<std::size_t>(iy)] = r_.in.line();
                                // The outer ring never carries flow.
                                m.TNODE(1, iy) = 0;
                                m.TNODE(nx, iy) = 0;
                                if (iy == 1 || iy == ny)
                                  for (int ix = 1; ix <= nx; ++ix) m.TNODE(ix, iy) = 0;
                                rep.line("' ',1P,10E10.2", m.TNODE.row(iy));
                              }});

  if (m.ANFCTR == 0) {
    rep.line(
        "'0',5X,'*** WARNING ***   ANFCTR WAS SPECIFIED AS 0.0',/,23X,"
        "'DEFAULT ACTION: RESET ANFCTR = 1.0'");
    m.ANFCTR = 1;
  }
}

// The row must lie between 1 and NY, and transmissivity() must have filled the lines first.
// Otherwise at() throws std::out_of_range instead of naming a wrong line.
void FirstPeriod::refuse_transmissivity(int ix, int iy, const std::string& what) const {
  refuse(r_, tnode_lines_.at(static_cast<std::size_t>(iy)),
         "TNODE(" + std::to_string(ix) + "," + std::to_string(iy) + ") in the transmissivity map",
         what);
}

void FirstPeriod::check_node_codes(int iy) const {
  const Model& m = r_.m;
  const bool rows = mc_.IMFLAG == 1;
  for (int ix = 1; ix <= m.NX; ++ix) {
    const int32_t c = m.NODEID(ix, iy);
    if (c >= 0 && c <= m.NCODES) continue;
    // A cell whose code no record defines silently gets no leakance, source
    // or recharge.
    const std::string item = rows ? "NODEID(" + std::to_string(ix) + "," + std::to_string(iy) +
                                        ") in the node-identification map"
                                  : "FMAP in the map-control record of the node-identification map";
    refuse(r_, rows ? r_.in.line() : mc_.line, item, say(rules::CODE_UNDEFINED, c, m.NCODES));
  }
}

void FirstPeriod::check_heads(int iy) const {
  const Model& m = r_.m;
  for (int ix = 1; ix <= m.NX; ++ix) {
    // HEADS.TMX prints 16 digits: the largest doubles round up beyond the
    // range and could not be read back.
    const double h = m.WT(ix, iy);
    std::string field = free_field(Value(h));
    const std::size_t at = field.find_first_not_of(' ');
    double back = 0;
    if (read_real_text(std::string_view(field).substr(at == std::string::npos ? 0 : at), back))
      continue;
    const bool rows = mc_.IMFLAG == 1;
    const std::string item =
        rows ? "WT(" + std::to_string(ix) + "," + std::to_string(iy) + ") in the water-table map"
             : "FMAP in the map-control record of the water-table map";
    refuse(r_, rows ? r_.in.line() : mc_.line, item,
           say(rules::HEADS, h, field.substr(at == std::string::npos ? 0 : at)));
  }
}

void FirstPeriod::aquifer() {
  Model& m = r_.m;
  OutFile& rep = r_.rep;
  const int nx = m.NX, ny = m.NY;
  const auto active = [&m](int ix, int iy) { return m.THCK(ix, iy) != 0; };

  rep.line("'1','AQUIFER THICKNESS (FT)'");
  rep.line("' '");
  read_map(r_, mc_, m.THCK,
           {"the thickness map", "THCK", nx, ny, true,
            [&m](int ix, int iy) { return m.TNODE(ix, iy) != 0; },
            [&](int iy) { rep.line("'   ',30F5.1", m.THCK.row(iy)); }});
  const int thick_line = mc_.line;

  rep.line("'1','DIFFUSE RECHARGE AND DISCHARGE (FT/SEC)'");
  rep.line("' '");
  read_map(r_, mc_, m.RECH, {"the recharge map", "RECH", nx, ny, true, active, [&](int iy) {
                               rep.line("' ',1P,10E10.2", m.RECH.row(iy));
                             }});

  permeability_and_counts(r_, thick_line, subgrid_line_);
  size_stores(r_, control_line_);

  rep.line("'1','NODE IDENTIFICATION MAP',/,/");
  read_map(r_, mc_, m.NODEID,
           {"the node-identification map", "NODEID", nx, ny, false, active, [&](int iy) {
              rep.line("' ',30I3", m.NODEID.row(iy));
              check_node_codes(iy);
            }});

  node_codes(r_);

  rep.line("'1','VERTICAL PERMEABILITY/THICKNESS (FT/(FT*SEC))'");
  rep.line("' '");
  for (int iy = 1; iy <= ny; ++iy) rep.line("' ',1P,10E10.2", m.LEAK.row(iy));

  rep.line("'1','WATER TABLE'");
  rep.line("' '");
  read_map(r_, mc_, m.WT, {"the water-table map", "WT", nx, ny, true, active, [&](int iy) {
                             rep.line("' ',30F5.0", m.WT.row(iy));
                             check_heads(iy);
                           }});

  m.H0 = m.WT;
  m.HS = m.WT;
  m.H = m.WT;
  m.HK = m.WT;
}

void FirstPeriod::concentrations() {
  Model& m = r_.m;
  const auto active_sub = [&m](int ixs, int iys) {
    return m.THCK(grid_ix(m, ixs), grid_iy(m, iys)) != 0;
  };
  const double scale = mass_scale(m);
  // Each row as it is read (these maps have no echo): a negative value, or
  // the negative factor that made it; a value whose mass the sums cannot hold.
  const auto no_negative = [&](Grid<float>& g, std::string_view member, std::string_view title) {
    return [this, &g, member, title, scale](int iys) {
      for (int ixs = 1; ixs <= g.nx(); ++ixs) {
        const float c = g(ixs, iys);
        if (c >= 0) continue;
        const std::string where =
            std::string(member) + "(" + std::to_string(ixs) + "," + std::to_string(iys) + ")";
        const std::string control = "FMAP in the map-control record of " + std::string(title);
        if (mc_.IMFLAG != 1) check_concentration(r_, mc_.line, control, c);
        if (mc_.FMAP < 0) refuse(r_, mc_.line, control, say(rules::FACTOR_NEG, mc_.FMAP, where, c));
        check_concentration(r_, r_.in.line(), where + " in " + std::string(title), c);
      }
      for (int ixs = 1; ixs <= g.nx(); ++ixs) {
        const float c = g(ixs, iys);
        if (mc_.IMFLAG == 1)
          check_mass(r_, r_.in.line(),
                     std::string(member) + "(" + std::to_string(ixs) + "," + std::to_string(iys) +
                         ") in " + std::string(title),
                     c, scale);
        else
          check_mass(r_, mc_.line, "FMAP in the map-control record of " + std::string(title), c,
                     scale);
      }
    };
  };
  read_map(r_, mc_, m.CONC,
           {"the initial contaminant map", "CONC", m.NMX, m.NMY, true, active_sub,
            no_negative(m.CONC, "CONC", "the initial contaminant map")});
  read_map(r_, mc_, m.CONCO,
           {"the initial oxygen map", "CONCO", m.NMX, m.NMY, true, active_sub,
            no_negative(m.CONCO, "CONCO", "the initial oxygen map")});
  m.CINIT = m.CONC;
  m.OINIT = m.CONCO;
  m.CUNR = m.CONC;
  m.OUNR = m.CONCO;
  m.CMINIT = m.CMSRB0 = m.OMINIT = 0;
  const float sorbed = m.DK * m.RHOB;
  // Column by column, as every later subgrid sum: an unchanged plume then
  // shows a change of mass of exactly 0.
  for (int ixs = 1; ixs <= m.NMX; ++ixs)
    for (int iys = 1; iys <= m.NMY; ++iys) {
      const float thck = m.THCK(grid_ix(m, ixs), grid_iy(m, iys));
      // M = concentration x THCK x AREA: the REAL product first, then the DOUBLE area.
      const double mc = static_cast<double>(m.CONC(ixs, iys) * thck) * m.AREA;
      const double mo = static_cast<double>(m.CONCO(ixs, iys) * thck) * m.AREA;
      m.CMINIT =
          static_cast<float>(static_cast<double>(m.CMINIT) + static_cast<double>(m.POROS) * mc);
      m.CMSRB0 =
          static_cast<float>(static_cast<double>(m.CMSRB0) + static_cast<double>(sorbed) * mc);
      m.OMINIT =
          static_cast<float>(static_cast<double>(m.OMINIT) + static_cast<double>(m.POROS) * mo);
      if (m.CONCO(ixs, iys) != 0) m.OXYGEN = true;
    }

  consistency_warnings(r_);
  for (const WellRecord& w : wells_) check_well(r_, w, scale);
  m.RFLAG = RunFlag::CLEAR;
}

}  // namespace tmx::input
