#pragma once
// Solute transport by the method of characteristics: particle generation, the
// particle move with its concentration update, the oxygen-limited reaction and
// the transport step that runs the moves of one flow time step. Each twin is a
// one-line entry point over the same algorithm (model/solute.hpp).

namespace tmx {

class Run;
struct Solute;
struct NodeClasses;
template <class T>
class Grid;

void GENPT(Run& run);   // contaminant particles
void GENPT1(Run& run);  // oxygen particles
// A move starts at the transport time `clock` and leaves SUMTCH = clock + TIMV.
// It classes every node by what it does to particles, from the flow fields,
// and returns the classes; the oxygen move of the same move may be handed the
// contaminant move's, as nothing between the two changes those fields. They
// hold until the next move that builds them.
const NodeClasses& MOVPT(Run& run, float clock);  // one contaminant move, ending with CNCUPD
void MOVPT1(Run& run, float clock);               // one oxygen move, ending with CNCUP1
void MOVPT1(Run& run, float clock, const NodeClasses& contaminant_classes);
void CNCUPD(Run& run);  // contaminant concentrations from the particles of the move
void CNCUP1(Run& run);  // oxygen concentrations likewise
void REACT(Run& run);   // oxygen-limited degradation in every subgrid cell
void TRNSTP(Run& run);  // the NMOV moves of the current time step

// The shared algorithms behind the twins. A generation builds its particles
// from the cell concentrations C; the entry points and the update pass CONC.
void generate(Run& run, Solute& s, const Grid<float>& C);
const NodeClasses& move(Run& run, Solute& s, float clock, const NodeClasses* given = nullptr);
void update(Run& run, Solute& s);

}  // namespace tmx
