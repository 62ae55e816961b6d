/*
 * Turns constant message templates into finished text for the input reader's refusals and
 * warnings. Each constant in `rules` joins three descriptive fields to one template, and RULES
 * holds the addresses of the same constants so that code can walk them in a fixed order. `say`
 * reads the template alone, converts its arguments to strings through `detail::rule_arg` and fills
 * the holes from left to right. No value is tested here: the caller decides that a rule applies
 * and passes the values in the order of the template's holes. A new constant is reached through
 * RULES once its address is added there too.
 */
#pragma once
// Every rule by which the input reader refuses a data set or warns about it:
// what it is about, what it says in a user's words, and the message it gives
// after "file:line: item: ", each {} standing for a value. The reader's
// refusals and warnings are built from these rules (`say`), and docs/input.md
// states them row for row (a test compares the two), so neither the messages
// nor the reference can drift from the table.
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/errors.hpp"

namespace tmx {

// The fields are views that own no characters, so a Rule has to be built from text that outlives
// it, as the string literals below do. All four have the same type and are filled by position: two
// swapped strings still compile.
struct Rule {
  std::string_view kind;     // "refused" or "warned"
  std::string_view record;   // the record or map it applies to
  std::string_view rule;     // what is refused or warned
  // The number and order of the {} form a contract with each caller of `say`, and the compiler
  // does not check it. Rewording a message so that its holes change places means reordering the
  // arguments too.
  std::string_view message;  // the message after the item
};

namespace rules {
// clang-format off
// The free-format reader.
inline constexpr Rule END_OF_FILE{"refused", "any record", "the end of the file before the record's last value", "unexpected end of file"};
inline constexpr Rule NOT_INTEGER{"refused", "any record", "an INTEGER item written otherwise than as an integer", "expected an integer, found '{}'"};
inline constexpr Rule NOT_NUMBER{"refused", "any record", "a REAL or DOUBLE item that is not a number", "expected a number, found '{}'"};
// In r*v the value v stands r times, so 3*0.5 supplies three items. A count of 0 would supply none
// and is refused.
inline constexpr Rule BAD_REPEAT{"refused", "any record", "a repeat count r of r*v that is not a whole number of 1 or more", "expected a repeat count of 1 or more, found '{}'"};
// The template has no hole, so `say` returns it unchanged.
inline constexpr Rule OUT_OF_RANGE{"refused", "any record", "a value beyond the range of its item (32-bit INTEGER, REAL, DOUBLE; a repeat count beyond 32 bits)", "value out of range"};
// The holes take the numbers found, the name of what was read, the numbers it takes and the
// surplus. With 5 found and 3 taken the surplus is 5 - 3 = 2, and the message ends "the last 2 not
// read".
inline constexpr Rule EXTRA_NUMBERS{"warned", "any record", "further numbers on the record's last line, which are not read (text there is a comment)", "{} numbers on the line, {} takes {}: the last {} not read"};
// The control record.
inline constexpr Rule NX_FEW{"refused", "control record", "NX below 3 (no interior cell)", "a grid of {} columns has no interior cell; at least 3 are needed"};
inline constexpr Rule NY_FEW{"refused", "control record", "NY below 3 (no interior cell)", "a grid of {} rows has no interior cell; at least 3 are needed"};
// The limit bounds the product, not either side: 2000 by 400 is 800000 cells and passes, 2000 by
// 600 is 1200000 and does not. The limit is a hole in the message but written out in the rule
// text, so a change has to reach both.
inline constexpr Rule GRID_LARGE{"refused", "control record", "NX x NY above 1000000 cells", "a grid of {} by {} cells exceeds the limit of {} cells"};
inline constexpr Rule NUMOBS_MANY{"refused", "control record", "NUMOBS above 999", "{} observation wells exceed the limit of {}"};
inline constexpr Rule NTIM_FEW{"refused", "control and redefinition records", "NTIM below 1", "a pumping period needs at least 1 time step, found {}"};
// The limit matches MAXTIM: TIM is 1-based with MAXTIM + 1 entries, so step 100 uses the last one.
inline constexpr Rule NTIM_MANY{"refused", "control and redefinition records", "NTIM above 100", "{} time steps exceed the limit of {}"};
inline constexpr Rule NPMP_FEW{"refused", "control record", "NPMP below 1", "the run needs at least 1 pumping period, found {}"};
// The accepted counts are spelled out in both strings; a pattern added or dropped has to be
// changed in each.
inline constexpr Rule NPTPND_PATTERN{"refused", "control record", "NPTPND other than 1, 4, 5, 8, 9 or 16", "no particle pattern exists for {} particles per node (1, 4, 5, 8, 9 or 16)"};
inline constexpr Rule NITP_FEW{"refused", "control and redefinition records", "NITP below 1", "the flow solver needs at least 1 iteration parameter, found {}"};
// The limit matches MAXPAR, the last index of the 1-based PARAM.
inline constexpr Rule NITP_MANY{"refused", "control and redefinition records", "NITP above 20", "{} iteration parameters exceed the limit of {}"};
inline constexpr Rule ITMAX_FEW{"refused", "control and redefinition records", "ITMAX below 1", "the flow solver needs at least 1 iteration, found {}"};
inline constexpr Rule NPNT_FEW{"refused", "control and redefinition records", "NPNT below 1", "the printout interval must be at least 1 time step, found {}"};
// Unlike NPNT, 0 is accepted here, because the schedule replaces an NPNTMV of 0 by 999.
inline constexpr Rule NPNTMV_NEG{"refused", "control and redefinition records", "NPNTMV below 0", "the printout interval must not be negative, found {}"};
inline constexpr Rule NUMOBS_NEG{"refused", "control record", "NUMOBS below 0", "the number of observation wells must not be negative, found {}"};
inline constexpr Rule NREC_NEG{"refused", "control and redefinition records", "NREC below 0", "the number of pumping-well records must not be negative, found {}"};
inline constexpr Rule NCODES_NEG{"refused", "control record", "NCODES below 0", "the number of node-code records must not be negative, found {}"};
// The constant 250 matches RESERVED, the slots a generation keeps empty for entering particles.
// With 100 active subgrid cells and 9 particles per node the minimum is 250 + 1 + 100 x 9 = 1151,
// so the holes take NPMAX, 250, 100, 9 and 1151.
inline constexpr Rule NPMAX_FEW{"refused", "control record", "NPMAX below 250 + 1 + the active subgrid cells x NPTPND", "{} particle slots are too few; a particle generation needs {} + 1 + {} active subgrid cells x {} = {}"};
// 16000250 equals 1000000 x 16 + 250: the largest grid, the densest pattern and the reserved
// slots.
inline constexpr Rule NPMAX_MANY{"refused", "control record", "NPMAX above 16000250", "{} particle slots exceed the limit of {}"};
// Cells named by records.
inline constexpr Rule COLUMN_OUTSIDE{"refused", "subgrid, observation-well and pumping-well records", "a column outside 1 to NX", "column {} lies outside the grid of {} columns"};
inline constexpr Rule ROW_OUTSIDE{"refused", "subgrid, observation-well and pumping-well records", "a row outside 1 to NY", "row {} lies outside the grid of {} rows"};
// Equal columns pass and give a subgrid one column wide.
inline constexpr Rule SUBGRID_X{"refused", "subgrid record", "IX1 above IX2", "the first column {} lies right of the last column {}"};
inline constexpr Rule SUBGRID_Y{"refused", "subgrid record", "IY1 above IY2", "the first row {} lies below the last row {}"};
// The holes take column before row: IX1, IY1, IX2, IY2.
inline constexpr Rule SUBGRID_EMPTY{"refused", "subgrid record", "a transport subgrid without an active cell", "the transport subgrid from ({},{}) to ({},{}) holds no active cell (THCK not 0): there is nothing to transport"};
// The parameter record.
inline constexpr Rule PINT_POS{"refused", "parameter and redefinition records", "PINT not above 0", "a pumping period must last longer than 0 years, found {}"};
// A TINIT of 0 passes this rule; in transient flow FIRST_STEP then refuses it.
inline constexpr Rule TINIT_NEG{"refused", "parameter and redefinition records", "TINIT below 0", "the initial time step must not be negative, found {}"};
inline constexpr Rule XDEL_POS{"refused", "parameter record", "XDEL not above 0", "the cell width must be positive"};
inline constexpr Rule YDEL_POS{"refused", "parameter record", "YDEL not above 0", "the cell height must be positive"};
// Two positive widths can still multiply to 0: 1E-200 x 1E-200 is below the smallest DOUBLE. The
// reciprocal RAREA would then have no finite value, which the separate tests of XDEL and YDEL
// cannot catch.
inline constexpr Rule AREA_SMALL{"refused", "parameter record", "XDEL x YDEL too small to be represented", "the cell area XDEL x YDEL = {} x {} is too small to be represented"};
inline constexpr Rule S_NEG{"refused", "parameter record", "S below 0", "the storage coefficient must not be negative, found {}"};
inline constexpr Rule POROS_POS{"refused", "parameter record", "POROS not above 0", "the porosity must be positive"};
inline constexpr Rule POROS_ONE{"refused", "parameter record", "POROS above 1", "the porosity cannot exceed 1, found {}"};
inline constexpr Rule BETA_NEG{"refused", "parameter record", "BETA below 0", "the longitudinal dispersivity must not be negative, found {}"};
inline constexpr Rule DLTRAT_NEG{"refused", "parameter record", "DLTRAT below 0", "the ratio of transverse to longitudinal dispersivity must not be negative, found {}"};
inline constexpr Rule ANFCTR_NEG{"refused", "parameter record", "ANFCTR below 0 (0 becomes 1, with a warning)", "the ratio of T-YY to T-XX must not be negative, found {}"};
inline constexpr Rule TOL_POS{"refused", "parameter record", "TOL not above 0", "the convergence criterion must be positive, found {}"};
inline constexpr Rule CELDIS_POS{"refused", "parameter record", "CELDIS not above 0", "the largest particle move must be longer than 0 cell widths, found {}"};
inline constexpr Rule FIRST_STEP{"refused", "parameter and redefinition records", "in transient flow, TINIT not above 0", "a transient period (S = {}) needs a first time step longer than 0 s, found {}"};
// Step n lasts TINIT x TIMX^(n-1), so the exponent passed is one less than the step number. With
// TINIT = 100 and TIMX = -2, step 2 would last -200 s although the first step is valid.
inline constexpr Rule LATER_STEP{"refused", "parameter and redefinition records", "in transient flow, a later step taken of 0 s or less (TIMX)", "time step {} of the transient period would last {} s (TINIT x TIMX^{}); every time step taken must last longer than 0 s"};
// The last hole is the period's length less the time covered: 10 steps covering 10 days of a
// 30-day period leave 20 days.
inline constexpr Rule SHORT_PERIOD{"warned", "parameter and redefinition records", "in transient flow, time steps that end before the period does (the last period)", "the {} time steps of pumping period {} cover {} days of the period's {} days: the period ends after its last step, {} days before its scheduled end"};
// Takes the five values of SHORT_PERIOD, then the number of the following period and the uncovered
// days once more, since the following period can absorb that gap.
inline constexpr Rule SHORT_PERIOD_NEXT{"warned", "parameter and redefinition records", "in transient flow, time steps that end before the period does (a period another follows)", "the {} time steps of pumping period {} cover {} days of the period's {} days: the period ends after its last step, {} days before its scheduled end; pumping period {} still ends at its own scheduled end, so its steps may run up to {} days longer than its PINT"};
// The reaction record.
inline constexpr Rule DK_NEG{"refused", "reaction record", "DK below 0", "the distribution coefficient must not be negative, found {}"};
inline constexpr Rule RHOB_NEG{"refused", "reaction record", "RHOB below 0", "the bulk density must not be negative, found {}"};
inline constexpr Rule RF_LARGE{"refused", "reaction record", "a retardation factor too large to be represented", "the retardation factor 1 + DK x RHOB / POROS is too large to be represented"};
inline constexpr Rule DEC1_NEG{"refused", "reaction record", "DEC1 below 0", "the anaerobic decay coefficient must not be negative, found {}"};
inline constexpr Rule DEC2_NEG{"refused", "reaction record", "DEC2 below 0", "the reaeration decay coefficient must not be negative, found {}"};
// Concentrations.
inline constexpr Rule CONC_NEG{"refused", "pumping-well and node-code records, initial maps", "a concentration below 0", "a concentration must not be negative, found {}"};
// Covers a value that is valid as read but turns negative when scaled. The last two holes are the
// value read and its product: a factor of -2 makes 5 into -10.
inline constexpr Rule FACTOR_NEG{"refused", "initial maps", "an FMAP that makes a concentration negative", "a concentration must not be negative; the factor {} makes {} {}"};
// The second hole is the product of thickness, AREA, cell count and RF, the third that product
// times the concentration. 1E20 mg/l with a product of 1E12 gives 1E32 and is refused. The bound
// lies well below the REAL maximum of about 3.4E38, which leaves room for sums.
inline constexpr Rule MASS{"refused", "pumping-well and node-code records, initial maps", "a concentration whose mass exceeds the mass bound of 1E+30", "{} mg/l times the largest thickness, AREA, the active subgrid cells and RF (together {}) is {}, beyond the bound of {} that keeps the single-precision mass sums finite"};
inline constexpr Rule WELL_INACTIVE{"warned", "pumping-well records", "a well with a rate in an inactive cell", "the well at ({},{}) lies in an inactive cell (THCK = 0): it moves no water"};
// Maps.
inline constexpr Rule BEYOND{"refused", "map blocks", "a value, or its product with FMAP, beyond the largest value of the map's precision", "{} lies beyond the largest {} value, {}"};
// Only a warning, since a free-format row may be split over lines at will. The holes take the
// row's first and last line and the usual number of lines.
inline constexpr Rule MISALIGNED{"warned", "map blocks", "a row that takes another number of lines than most rows of its map", "the row takes lines {} to {}, where most rows of the map take {}"};
// The first of the last three holes is the cell width along the link. T1 = T2 = 4 with a width of
// 10 gives 32 / 80 = 0.4, while T1 = 5 with T2 = -5 makes the sum, and so the divisor, 0.
inline constexpr Rule NO_LINK{"refused", "transmissivity map", "transmissivities whose link has no harmonic mean", "the link between cells ({},{}) and ({},{}) has no value: 2 x T1 x T2 / ({} x (T1 + T2)) divides by 0 with T1 = {} and T2 = {}"};
inline constexpr Rule NO_PARAMETER{"refused", "transmissivity map", "links from which no iteration parameter can be formed", "no iteration parameter can be formed at node ({},{}): its links TMRX = {} (x) and {} (y) with XDEL = {} and YDEL = {} give a ratio R = {} for which the smallest-parameter formula divides by 0 or yields 0"};
inline constexpr Rule NO_ACTIVE{"refused", "thickness map", "no active cell (THCK not 0)", "no cell is active (THCK not 0): there is no aquifer to simulate"};
// Node codes are stored as int32_t but the constant FMAP is a DOUBLE, so 3E9 can be read and yet
// not stored.
inline constexpr Rule CODE_CONSTANT{"refused", "node-identification map", "a constant beyond 32 bits", "{} is out of the range of a node code"};
inline constexpr Rule CODE_UNDEFINED{"refused", "node-identification map", "a code below 0 or above NCODES", "node code {} is not defined: a node code is 0 (none) or one of the codes 1 to NCODES = {}"};
// Stricter than CODE_UNDEFINED: 0 is valid in the map, where it means no code, but a record cannot
// define it.
inline constexpr Rule CODE_OUTSIDE{"refused", "node-code records", "a code outside 1 to NCODES", "code {} lies outside the codes 1 to NCODES = {}"};
inline constexpr Rule CODE_TWICE{"refused", "node-code records", "a code named a second time", "code {} is named a second time; node-code record {} named it first"};
inline constexpr Rule LEAK_NEG{"refused", "node-code records", "a leakance below 0", "the leakance of a confining bed must not be negative, found {}"};
inline constexpr Rule CODE_UNUSED{"warned", "node-code records", "a code no cell of the node-identification map has", "no cell of the node-identification map has code {}: its leakance, source and recharge are not used"};
// The largest DOUBLE is about 1.7976931348623157E+308. Rounded to the 16 digits of the bound it
// becomes 1.797693134862316E+308, which is too large to read back, so a finite head can still be
// refused.
inline constexpr Rule HEADS{"refused", "water-table map", "a head HEADS.TMX cannot write and read back (beyond 1.797693134862315E+308)", "{} cannot be written to HEADS.TMX and read back: it is written as {}, beyond the largest DOUBLE value"};
// clang-format on
}  // namespace rules

// The table, in the order of the records.
inline constexpr const Rule* RULES[] = {
    &rules::END_OF_FILE,    &rules::NOT_INTEGER,
    &rules::NOT_NUMBER,     &rules::BAD_REPEAT,
    &rules::OUT_OF_RANGE,   &rules::EXTRA_NUMBERS,
    &rules::NX_FEW,         &rules::NY_FEW,
    &rules::GRID_LARGE,     &rules::NUMOBS_MANY,
    &rules::NTIM_FEW,       &rules::NTIM_MANY,
    &rules::NPMP_FEW,       &rules::NPTPND_PATTERN,
    &rules::NITP_FEW,       &rules::NITP_MANY,
    &rules::ITMAX_FEW,      &rules::NPNT_FEW,
    &rules::NPNTMV_NEG,     &rules::NUMOBS_NEG,
    &rules::NREC_NEG,       &rules::NCODES_NEG,
    &rules::NPMAX_FEW,      &rules::NPMAX_MANY,
    &rules::COLUMN_OUTSIDE, &rules::ROW_OUTSIDE,
    &rules::SUBGRID_X,      &rules::SUBGRID_Y,
    &rules::SUBGRID_EMPTY,  &rules::PINT_POS,
    &rules::TINIT_NEG,      &rules::XDEL_POS,
    &rules::YDEL_POS,       &rules::AREA_SMALL,
    &rules::S_NEG,          &rules::POROS_POS,
    &rules::POROS_ONE,      &rules::BETA_NEG,
    &rules::DLTRAT_NEG,     &rules::ANFCTR_NEG,
    &rules::TOL_POS,        &rules::CELDIS_POS,
    &rules::FIRST_STEP,     &rules::LATER_STEP,
    &rules::SHORT_PERIOD,   &rules::SHORT_PERIOD_NEXT,
    &rules::DK_NEG,         &rules::RHOB_NEG,
    &rules::RF_LARGE,       &rules::DEC1_NEG,
    &rules::DEC2_NEG,       &rules::CONC_NEG,
    &rules::FACTOR_NEG,     &rules::MASS,
    &rules::WELL_INACTIVE,  &rules::BEYOND,
    &rules::MISALIGNED,     &rules::NO_LINK,
    &rules::NO_PARAMETER,   &rules::NO_ACTIVE,
    &rules::CODE_CONSTANT,  &rules::CODE_UNDEFINED,
    &rules::CODE_OUTSIDE,   &rules::CODE_TWICE,
    &rules::LEAK_NEG,       &rules::CODE_UNUSED,
    &rules::HEADS,
};

namespace detail {
// Copies the characters, so the result does not depend on how long the viewed text lives.
inline std::string rule_arg(std::string_view s) { return std::string(s); }
// Needed beside the string_view overload: for a std::string the template below would be the closer
// match, and std::to_string does not accept one.
inline std::string rule_arg(const std::string& s) { return s; }
// Takes string literals, which reach it as arrays and decay to a pointer; as a non-template it
// wins over the equally close template. The pointer must be non-null and end in a zero character.
inline std::string rule_arg(const char* s) { return s; }
// Receives the numbers. A bool is written as 1 or 0 and a char as its numeric code; a scoped enum
// such as RunFlag does not compile and has to be cast first.
template <class T>
std::string rule_arg(T v) {
  // The choice has to be made at compile time, so that message_number is not instantiated for
  // integers. Reals avoid std::to_string because its usual six decimals would show 1E-7 as
  // 0.000000.
  if constexpr (std::is_floating_point_v<T>)
    return message_number(v);
  else
    return std::to_string(v);
}
}  // namespace detail

// The rule's message with its values in place of the {}, in order:
// say(rules::NTIM_MANY, 150, 100) is "150 time steps exceed the limit of 100".
// Integers are written as they are, reals as message_number writes them.
template <class... A>
std::string say(const Rule& rule, const A&... a) {
  // The empty string in front keeps the array valid when `say` is called without values, as an
  // array cannot have zero elements. The real values therefore start at index 1.
  const std::string values[] = {std::string(), detail::rule_arg(a)...};
  std::string out;
  std::size_t next = 1;
  const std::string_view m = rule.message;
  // One pass over the template only: inserted text goes straight to `out` and is not scanned
  // again, so a quoted input item that itself contains {} appears as it was written.
  for (std::size_t i = 0; i < m.size(); ++i) {
    // The length test comes before m[i + 1] is read, so a brace at the very end is copied as
    // ordinary text. A brace without its partner right behind it is copied too.
    if (m[i] == '{' && i + 1 < m.size() && m[i + 1] == '}') {
      // sizeof...(A) + 1 is the size of `values`. A hole beyond the last value is dropped from the
      // text instead of reading past the array.
      if (next < sizeof...(A) + 1) out += values[next];
      ++next;
      // Moves on to the closing brace; the loop's own increment then steps past it.
      ++i;
    } else {
      out += m[i];
    }
  }
  // Values left over once the holes are filled are ignored. For NTIM_MANY with 150 and 100, `next`
  // goes from 1 to 3 and both values are used.
  return out;
}

}  // namespace tmx
