#pragma once
// The concentration report of one solute with its sections: the concentration
// and change maps with the map-file block, the chemical mass balance and the
// observation-well table; and the observation samples the table lists.
#include <cstdint>

namespace tmx {

class Run;
struct Model;
struct Solute;

// Map form (switch 0 or negative) or table form (switch positive); the switch
// is 0 afterwards.
void conc_report(Run& run, Solute& s);
void mass_balance(Run& run, Solute& s);
void obs_table(Run& run, Solute& s);

// One observation sample into the 50-slot ring: sample number `sample` (the
// time step of a transient run, the move of a steady one) taken at `time` s.
void sample_wells(Model& m, int32_t sample, float time);

// The driver's calls: the contaminant report, and the oxygen report.
void contaminant_report(Run& run);
void oxygen_report(Run& run);

}  // namespace tmx
