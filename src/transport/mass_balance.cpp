// The chemical mass balance of one solute: cumulative masses across the
// subgrid's boundaries, pumped, degraded and decayed, the stored masses, the
// residual and its two percentage errors.
#include "model/solute.hpp"
#include "run/run.hpp"
#include "transport/conc_report.hpp"

namespace tmx {

void mass_balance(Run& run, Solute& s) {
  const bool c = s.contaminant;
  const float SRB0 = c ? *s.MSRB0 : 0.0f;
  float RES = s.MNET - s.MSTOR;
  if (c) RES = RES + *s.MRAD + *s.MANA + *s.MREA;
  const float TIN = s.MBIN - s.MPIN;
  float E1 = 0, E2 = 0;
  if (TIN != 0) E1 = 100 * RES / TIN;
  const float reference = c ? s.MINIT + SRB0 : s.MINIT;
  const bool second = s.MINIT != 0 && (TIN == 0 || reference >= s.MNET);
  // When the net inflow equals the initial mass exactly there is no stored
  // mass to compare with: the error is printed as 0, as the first one is
  // when nothing flowed in.
  const float den = reference - s.MNET;
  if (second && den != 0) E2 = -100 * RES / den;

  OutFile& rep = run.rep;
  rep.line("' '");
  rep.line(c ? "' ','CHEMICAL MASS BALANCE'" : "' ','CHEMICAL MASS BALANCE FOR OXYGEN'");
  rep.line("' '");
  rep.line(c ? "8X,'MASS IN BOUNDARIES     = ',1E12.5" : "8X,'MASS IN BOUDARIES      = ',1E12.5",
           s.MBIN);
  rep.line("8X,'MASS OUT BOUNDARIES    = ',1E12.5", s.MBOUT);
  // The latest reaction pass has not reached the stored mass yet.
  s.MPRES = s.MPRES - s.MDEG;
  rep.line("8X,'MASS PUMPED IN         = ',1E12.5", -s.MPIN);
  rep.line("8X,'MASS PUMPED OUT        = ',1E12.5", -s.MPOUT);
  rep.line("8X,'MASS LOST W. BIODEG.   = ',1E12.5", s.MDEG);
  if (c) {
    rep.line("8X,'MASS LOST BY RADIO. DCY= ',1E12.5", *s.MRAD);
    rep.line("8X,'MASS LOST BY ANAER. DCY= ',1E12.5", *s.MANA);
    rep.line("8X,'MASS LOST BY REAER. DCY= ',1E12.5", *s.MREA);
    rep.line("8X,'MASS ADSORBED ON SOLIDS= ',1E12.5", *s.MSORB);
    rep.line("8X,'INITIAL MASS ADSORBED  = ',1E12.5", *s.MSRB0);
  }
  rep.line("8X,'INFLOW MINUS OUTFLOW   = ',1E12.5", s.MNET);
  rep.line("8X,'INITIAL MASS DISSOLVED = ',1E12.5", s.MINIT);
  rep.line("8X,'PRESENT MASS DISSOLVED = ',1E12.5", s.MPRES);
  rep.line("8X,'CHANGE MASS DISSOLVED  = ',1E12.5", s.MCHG);
  rep.line("8X,'CHANGE TOTL.MASS STORED= ',1E12.5", s.MSTOR);
  rep.line(c ? "' ',5X,'COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION:'"
             : "' ',5X,'COMPARE RESIDUAL WITH NET FLUX AND MASS ACCUMULATION FOR OXYGEN:'");
  rep.line("8X,'MASS BALANCE RESIDUAL  = ',1E12.5", RES);
  rep.line("8X,'ERROR  (AS PERCENT)    = ',1E12.5", E1);
  if (second) {
    rep.line(c ? "' ',5X,'COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED:'"
               : "' ',5X,'COMPARE INITIAL MASS STORED WITH CHANGE IN MASS STORED FOR OXYGEN:'");
    rep.line("8X,'ERROR  (AS PERCENT)    = ',1E12.5", E2);
  }
}

}  // namespace tmx
