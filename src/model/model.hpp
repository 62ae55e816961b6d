#pragma once
// The model state of one run. Every member is declared once, under the name the
// report uses, with its element type: INTEGER int32_t, REAL float, DOUBLE double,
// FLAG bool. Grids are sized from the data set by the input reader.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/grid.hpp"

namespace tmx {

// Limits that shape behaviour or the report layout; a data set that needs more
// is refused at input.
inline constexpr int MAXTIM = 100;  // entries of TIM
inline constexpr int MAXPAR = 20;   // entries of PARAM
inline constexpr int MAXOBS =
    50;  // slots of the observation sample ring: sample k goes to k mod 50
inline constexpr double DAY = 86400.0;      // seconds in a day
inline constexpr double YEAR = 31557600.0;  // seconds in 365.25 days
inline constexpr int MAXFREE = 500;         // entries of the free-slot lists IFREE, IFREEO
inline constexpr int RESERVED = 250;        // slots a generation keeps empty for entering particles

// What RFLAG carries: while the flow solver iterates, whether its latest
// iteration still moved a head by more than TOL; while particles are
// generated, why. The values are the flag's codes in the data model.
enum class RunFlag : int32_t {
  CLEAR = 0,         // after the input, a converged solution and every generation
  ITERATING = 1,     // the solver's latest iteration has not converged
  REGEN_VOID = 99,   // an update found more than NZCRIT cells without particles
  REGEN_FULL = 100,  // a move found the particle store full
};
// A generation on either request interpolates toward the neighbours; any
// other is the initial one.
inline bool regenerating(RunFlag f) { return f == RunFlag::REGEN_VOID || f == RunFlag::REGEN_FULL; }

// What the next concentration report of a solute writes, as KPRT and KPRTO
// hold it. The report leaves REPORT_MAP behind.
inline constexpr int32_t REPORT_MAP = 0;     // the map form; between moves, no report is due
inline constexpr int32_t REPORT_MOVES = -1;  // the map form after NPNTMV moves of a step
inline constexpr int32_t REPORT_TABLE = 1;   // the observation-well table alone

// One slot of a particle store, grid units of the primary grid.
struct ParticleSlot {
  float x = 0;  // column coordinate; exactly 0 marks an empty slot
  float r = 0;  // row coordinate, negative while the particle is marked
  float c = 0;  // concentration, mg/l
};

struct Model {
  // Control integers.
  int32_t NTIM = 0;    // time steps of the current pumping period
  int32_t NPMP = 0;    // pumping periods
  int32_t NX = 0;      // columns of the primary grid (read with a sign)
  int32_t NY = 0;      // rows of the primary grid
  int32_t NPMAX = 0;   // particle slots per solute
  int32_t NPNT = 0;    // time-step interval of the complete printout
  int32_t NITP = 0;    // iteration parameters of the flow solver
  int32_t NUMOBS = 0;  // observation wells
  int32_t ITMAX = 0;   // flow-solver iteration limit
  int32_t NREC = 0;    // pumping-well records
  int32_t NPTPND = 0;  // particles per node (1, 4, 5, 8, 9 or 16)
  int32_t NCODES = 0;  // node-identification codes
  int32_t NPNTMV = 0;  // move interval of intermediate concentration printout (0 -> 999)
  int32_t NPNTVL = 0;  // velocity print option: 0 none, 1 first step, 2 all steps
  int32_t NPNTD = 0;   // dispersion-coefficient print option, same coding
  int32_t NPDELC = 0;  // concentration-change print option
  int32_t NPNCHV = 0;  // velocity punch option
  int32_t IREACT = 0;  // 1: the reaction record follows
  int32_t ISUB = 0;    // 1 when a transport subgrid record was read
  int32_t IX1 = 1, IY1 = 1, IX2 = 0, IY2 = 0;  // first and last node of the subgrid
  int32_t NMX = 0, NMY = 0;                    // columns and rows of the subgrid
  int32_t NZCRIT = 0;                          // void subgrid cells tolerated before regeneration
  int32_t NCELLS = 0;                          // primary cells with THCK != 0
  int32_t NCSUB = 0;                           // of those, cells inside the subgrid (ISUB = 1 only)
  int32_t ICHK = 0;                            // redefinition switch of the current period
  int32_t KPER = 0;   // current pumping period (0 while the first input is read)
  int32_t N = 0;      // current time step within the period
  int32_t NMOV = 0;   // particle moves of the current time step
  int32_t IMOV = 0;   // current particle move
  int32_t NP = 0;     // particle slots in use, contaminant
  int32_t NP1 = 0;    // particle slots in use, oxygen
  int32_t KPRT = 0;   // contaminant report mode switch (REPORT_MAP, REPORT_MOVES, REPORT_TABLE)
  int32_t KPRTO = 0;  // oxygen report mode switch
  int32_t LSTEP = 0;  // 1 once a step of the period was cut to the period end

  // Real parameters.
  double PINT = 0;   // length of the current pumping period, years
  double PINTS = 0;  // PINT in seconds
  double TOL = 0;    // convergence criterion of the flow solver, ft
  float POROS = 0;   // effective porosity
  float BETA = 0;    // longitudinal dispersivity, ft
  double S = 0;      // storage coefficient; 0 means steady-state flow
  double TIMX = 0;   // time-step multiplier
  double TINIT = 0;  // first time-step length, s
  double XDEL = 0;   // cell width in x, ft
  double YDEL = 0;   // cell width in y, ft
  float DLTRAT = 0;  // transverse / longitudinal dispersivity
  float CELDIS = 0;  // largest particle travel per move, cell widths
  float ANFCTR = 0;  // T-yy / T-xx; 0 is replaced by 1
  double AREA = 0;   // XDEL * YDEL, ft2
  double RXDEL = 0, RYDEL = 0, RAREA = 0, RPOROS = 0;  // reciprocals
  double PMIN = 0;                                     // smallest iteration parameter
  std::array<double, MAXPAR + 1> PARAM{};              // iteration parameters, 1-based
  std::string TITLE = std::string(80, ' ');            // run title, ten 8-character pieces
  float AREAQ = 0;                                     // AREA * NCELLS, ft2
  float AREAS = 0;                                     // AREA * NCSUB, ft2

  // Reaction parameters.
  float DK = 0;     // distribution coefficient
  float RHOB = 0;   // bulk density of the solids
  float RF = 1;     // retardation factor 1 + DK*RHOB/POROS
  float THALF = 0;  // half-life of first-order decay, s (0: no decay)
  float DECAY = 0;  // ln 2 / THALF, 1/s
  float DEC1 = 0;   // anaerobic decay coefficient
  float DEC2 = 0;   // reaeration decay coefficient
  float DECT = 0;   // DEC1 + DEC2

  // Time control.
  std::array<double, MAXTIM + 1> TIM{};  // time-step lengths of the period, s, 1-based
  double SUMT = 0;                       // elapsed time since the start of the run, s
  double TPER = 0;                       // SUMT at the start of the current period, as scheduled
  RunFlag RFLAG = RunFlag::CLEAR;        // shared run-state code
  float SUMTCH = 0;                      // elapsed transport time, s
  float TIMV = 0;                        // transport time increment of one move, s

  // Primary-grid cell arrays (NX by NY).
  Grid<double>
      TMRX;  // plane 1: link to (IX+1,IY) / XDEL; plane 2: link to (IX,IY+1) / YDEL * ANFCTR, ft/s
  Grid<double> TNODE;      // node transmissivity as read, ft2/s (first input only)
  Grid<float> THCK;        // saturated thickness, ft; 0 marks a cell outside the aquifer
  Grid<float> PERM;        // permeability TNODE / THCK, ft/s
  Grid<double> RECH;       // diffuse recharge (-) or discharge (+), ft/s
  Grid<int32_t> NODEID;    // node-identification code
  Grid<double> LEAK;       // leakance of the confining bed, 1/s
  Grid<double> WT;         // head of the source bed and initial head, ft
  Grid<double> WELL;       // well rate: + withdrawal, - injection, ft3/s
  Grid<double> H0;         // initial head, reference of the drawdown, ft
  Grid<double> HK;         // head at the end of the latest time step, ft
  Grid<double> H;          // head of the column sweep (the solver's answer), ft
  Grid<double> HS;         // head of the row sweep, ft
  Grid<float> VX, VY;      // node velocities, ft/s
  Grid<float> VXBD, VYBD;  // velocities on the right and lower faces, ft/s

  // Transport-subgrid cell arrays (NMX by NMY), indexed (IXS, IYS).
  Grid<float> CONC;   // contaminant concentration, mg/l
  Grid<float> CONCO;  // dissolved-oxygen concentration, mg/l
  Grid<float> CINIT;  // copy of the initial contaminant map
  Grid<float> OINIT;  // copy of the initial oxygen map
  // Cell concentrations as the latest concentration update of each solute left
  // them, before the reaction pass (the initial maps before the first update):
  // the particles carry unreacted values, so a particle absorbed at a sink and a
  // regeneration during a move take their cell values from here.
  Grid<float> CUNR, OUNR;
  Grid<float> CSRC;              // contaminant concentration of entering water, mg/l
  Grid<float> OSRC;              // oxygen concentration of entering water, mg/l
  Grid<int32_t> NPCELL, NPCELO;  // particles in the cell
  Grid<float> CSUM, CSUMO;       // concentration sums of the current move
  Grid<int32_t> NPOLD, NPOLDO;   // particle counts of the previous update
  Grid<float> DCOEF;             // dispersion coefficients XX, YY, XY, YX (4 planes), ft/s

  // Particle stores, slots 1..NPMAX (slot 0 unused), and their free-slot lists.
  std::vector<ParticleSlot> PART, PARTO;  // contaminant and oxygen particles
  std::vector<int32_t> KPOS, KPOSO;       // pattern-position code of each slot, 0 when empty
  // Empty slots that may be reused, 1-based.
  std::array<int32_t, MAXFREE + 1> IFREE{};
  std::array<int32_t, MAXFREE + 1> IFREEO{};

  // Velocity maxima over the widened transport area, ft/s.
  float VMAX = 0;
  float VMAY = 0, VMXBD = 0, VMYBD = 0;

  // Flow mass-balance accumulators, ft3.
  float CUMRCH = 0;  // recharge and injection (negative terms)
  float CUMPMP = 0;  // pumpage and withdrawal
  float CUMLKI = 0;  // leakage into the aquifer
  float CUMLKO = 0;  // leakage out of the aquifer (negative terms)

  // Chemical mass-balance accumulators. Entering mass is positive in *MBIN and
  // negative in *MPIN; leaving mass negative in *MBOUT, positive in *MPOUT.
  float CMINIT = 0;  // initial dissolved contaminant mass
  float CMSRB0 = 0;  // initial sorbed contaminant mass
  float CMPRES = 0;  // dissolved contaminant mass now
  float CMCHG = 0;   // CMPRES - CMINIT
  float CMSORB = 0;  // sorbed contaminant mass now
  float CMSTOR = 0;  // CMCHG + CMSORB - CMSRB0
  float CMPIN = 0;   // mass injected and recharged (negative)
  float CMPOUT = 0;  // mass pumped and discharged (positive)
  float CMBIN = 0;   // mass entering by leakage and across the subgrid edges
  float CMBOUT = 0;  // mass leaving by leakage and across the subgrid edges (negative)
  float CMNET = 0;   // CMBIN + CMBOUT - CMPIN - CMPOUT
  float CMRAD = 0;   // lost by first-order decay (negative)
  float CMANA = 0;   // lost by anaerobic decay (negative)
  float CMREA = 0;   // lost by reaeration decay (negative)
  float CMDEG = 0;   // degraded by the latest reaction pass
  float OMINIT = 0;  // initial dissolved oxygen mass
  float OMPRES = 0, OMCHG = 0, OMSTOR = 0;  // oxygen twins of CMPRES, CMCHG, CMSTOR
  float OMPIN = 0, OMPOUT = 0, OMBIN = 0, OMBOUT = 0, OMNET = 0;  // oxygen flux terms
  float OMDEG = 0;  // oxygen consumed by the latest reaction pass

  // Observation wells (NUMOBS of them) and their 50-slot sample ring, 1-based.
  std::vector<int32_t> IXOBS, IYOBS;                            // column and row of each well
  std::array<float, MAXOBS + 1> TOBS{};                         // sample times, s
  std::vector<std::array<float, MAXOBS + 1>> HOBS, COBS, OOBS;  // [well][slot]

  // Flags.
  bool OXYGEN = false;  // any oxygen concentration in the input is non-zero
};

// The transport subgrid's column and row of a primary-grid cell,
// IXS = IX - IX1 + 1 and IYS = IY - IY1 + 1, and the primary-grid cell of a
// subgrid cell.
inline int sub_ix(const Model& m, int ix) { return ix - m.IX1 + 1; }
inline int sub_iy(const Model& m, int iy) { return iy - m.IY1 + 1; }
inline int grid_ix(const Model& m, int ixs) { return ixs + m.IX1 - 1; }
inline int grid_iy(const Model& m, int iys) { return iys + m.IY1 - 1; }
// True when the primary-grid cell lies in the transport subgrid.
inline bool in_subgrid(const Model& m, int ix, int iy) {
  const int ixs = sub_ix(m, ix), iys = sub_iy(m, iy);
  return ixs >= 1 && ixs <= m.NMX && iys >= 1 && iys <= m.NMY;
}

// Sizes both particle stores for NPMAX slots, all empty.
void size_particle_stores(Model& m);

// Sizes every cell array from the data set, all zero: the primary grid NX by
// NY, the transport subgrid NMX by NMY, the observation buffers for NUMOBS wells.
void size_cell_arrays(Model& m);

}  // namespace tmx
