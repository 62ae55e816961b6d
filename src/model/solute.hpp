#pragma once
// One solute's share of the model state. The contaminant and oxygen routines
// are one algorithm each; what differs between the twins (retardation, decay,
// sorption, their own arrays, accumulators and report texts) is data held here.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace tmx {

// Report texts of one solute, each the whole layout of its line.
struct SoluteTexts {
  std::string_view name;          // in messages: "contaminant" or "oxygen"
  std::string_view regen_note;    // store full during a move
  std::string_view closing;       // end of a move: NP and IMOV
  std::string_view zero_cells;    // cells void of particles
  std::string_view nzcrit;        // too many void cells
  std::string_view count_header;  // heading of the particle-count map
  std::string_view conc_on_dry;   // concentration left in an inactive cell
  std::string_view map_title;     // concentration map
  std::string_view change_title;  // change map
  std::string_view obs_title;     // observation-well table
  std::string_view transient;     // its "TRANSIENT  SOLUTION" line
  std::string_view steady;        // its "STEADY-STATE SOLUTION" line
};

struct Solute {
  bool contaminant;  // retarded, decays and sorbs; oxygen does none of these
  const SoluteTexts& text;

  Grid<float>& CONC;      // cell concentrations (CONC or CONCO)
  Grid<float>& CINIT;     // initial concentrations (CINIT or OINIT)
  Grid<float>& CUNR;      // unreacted concentrations of the latest update (CUNR or OUNR)
  Grid<float>& CSRC;      // concentration of entering water (CSRC or OSRC)
  Grid<int32_t>& NPCELL;  // particles counted in the move (NPCELL or NPCELO)
  Grid<float>& CSUM;      // their concentration sum (CSUM or CSUMO)
  Grid<int32_t>& NPOLD;   // count of the previous update (NPOLD or NPOLDO)
  std::vector<ParticleSlot>& PART;
  std::vector<int32_t>& KPOS;
  std::array<int32_t, MAXFREE + 1>& IFREE;
  int32_t& NP;                                      // NP or NP1
  int32_t& KPRT;                                    // report mode switch (KPRT or KPRTO)
  std::vector<std::array<float, MAXOBS + 1>>& OBS;  // COBS or OOBS

  // Mass balance. Sorption and decay have no oxygen twin: null for oxygen.
  float& MINIT;
  float& MPRES;
  float& MCHG;
  float& MSTOR;
  float& MPIN;
  float& MPOUT;
  float& MBIN;
  float& MBOUT;
  float& MNET;
  float& MDEG;
  float* MSRB0;
  float* MSORB;
  float* MRAD;
  float* MANA;
  float* MREA;

  // Retardation and decay as this solute sees them: oxygen is neither
  // retarded nor decayed, so it moves with RF = 1 and a decay constant of 0.
  float RF;
  float DECAY;
};

Solute contaminant(Model& m);
Solute oxygen(Model& m);

}  // namespace tmx
