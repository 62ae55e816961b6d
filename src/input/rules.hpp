/*
 * Holds plain text only: each row pairs an outcome and a record with the condition in words, and
 * nothing here evaluates a condition. The tests themselves are made in the reader's code, such as
 * the check functions called from schedule.cpp, so a changed limit has to be changed there and in
 * its row here. The whole table is built at compile time and has no state or order of calls to
 * respect.
 */
#pragma once
// Every rule by which the input reader refuses a data set or warns about it,
// in the order of the records. docs/input.md states the same rules, row for
// row (a test compares the two), so the reference cannot drift from the code.
#include <string_view>

namespace tmx::input {

// One row of the table. The members are views that own no text, so a row must be built from string
// literals or other storage that outlives it; a temporary std::string would leave it dangling.
// Rows are brace-initialized by position, so reordering the members would silently swap their
// meaning.
struct Rule {
  // A refused rule ends the run, while a warned one lets it continue with the values as read.
  std::string_view kind;    // "refused" or "warned"
  // Not a unique key: one record has as many rows as it needs, and "any record" covers rules that
  // hold whichever record is being read.
  std::string_view record;  // where it applies
  // One text may join several conditions with semicolons, and each is a ground on its own.
  std::string_view rule;    // what is refused or warned, as a user reads it
};

// The array takes its length from its rows, so adding one needs no count changed. As a worked
// case, the NPMAX row with 100 active subgrid cells and NPTPND 9 refuses anything below 250 + 1 +
// 900 = 1151.
inline constexpr Rule RULES[] = {
    {"refused", "any record", "a value that is not a number, an integer item written as a real, a repeat count below 1"},
    {"refused", "any record", "a value beyond the range of its item (INTEGER 32 bits, REAL, DOUBLE)"},
    {"refused", "any record", "the end of the file before the record's last value"},
    {"warned", "any record", "further numbers on the record's last line, which are not read (text after the values is a comment)"},
    {"refused", "control record", "NX or NY below 3, or NX x NY above 1000000 cells"},
    {"refused", "control record", "NTIM below 1 or above 100"},
    {"refused", "control record", "NPMP below 1"},
    {"refused", "control record", "NUMOBS below 0 or above 999"},
    {"refused", "control record", "NREC or NCODES below 0"},
    {"refused", "control record", "NITP below 1 or above 20; ITMAX below 1"},
    {"refused", "control record", "NPTPND other than 1, 4, 5, 8, 9 or 16"},
    {"refused", "control record", "NPNT below 1; NPNTMV below 0"},
    {"refused", "control record", "NPMAX below 250 + 1 + active subgrid cells x NPTPND, or above 16000250"},
    {"refused", "subgrid record", "a node outside the grid, or the first node right of or below the last"},
    {"refused", "subgrid record", "a transport subgrid without an active cell"},
    {"refused", "parameter record", "PINT not above 0; TINIT below 0"},
    {"refused", "parameter record", "XDEL or YDEL not above 0, or a cell area too small to be represented"},
    {"refused", "parameter record", "POROS not above 0 or above 1; S, BETA, DLTRAT or ANFCTR below 0"},
    {"refused", "parameter record", "TOL or CELDIS not above 0"},
    {"refused", "parameter record", "in transient flow, a time step taken of 0 s or less (TINIT, TIMX)"},
    {"warned", "parameter record", "in transient flow, time steps that end before the period does"},
    {"refused", "reaction record", "DK, RHOB, DEC1 or DEC2 below 0; a retardation factor too large to be represented"},
    {"refused", "observation-well record", "a well outside the grid"},
    {"refused", "pumping-well record", "a well outside the grid; CONC or CONC(O2) below 0"},
    {"refused", "pumping-well record", "an injection concentration whose mass exceeds the mass bound"},
    {"warned", "pumping-well record", "a well with a rate in an inactive cell: it moves no water"},
    {"refused", "map block", "a value or FMAP product beyond the largest value of the map's precision"},
    {"warned", "map block", "a row that takes another number of lines than most rows of its map"},
    {"refused", "transmissivity map", "a link whose harmonic mean or iteration parameter cannot be formed"},
    {"refused", "thickness map", "no active cell (THCK not 0) in the grid"},
    {"refused", "node-identification map", "a code below 0 or above NCODES; a constant beyond 32 bits"},
    {"refused", "node-code record", "a code outside 1 to NCODES, or a code named twice"},
    {"refused", "node-code record", "a leakance or concentration below 0, or a concentration whose mass exceeds the mass bound"},
    {"warned", "node-code record", "a code no cell of the node-identification map has"},
    {"refused", "water-table map", "a value HEADS.TMX cannot write and read back (beyond 1.797693134862315E+308)"},
    {"refused", "initial concentration maps", "a value below 0, or one whose mass exceeds the mass bound"},
    {"refused", "redefinition record", "NTIM, NPNT, NITP, ITMAX, NREC, NPNTMV, PINT, TINIT and the time steps by the rules of the control and parameter records"},
    {"warned", "redefinition record", "in transient flow, time steps that end before the period does"},
};

}  // namespace tmx::input
