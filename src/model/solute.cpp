/*
 * Binds one solute's arrays, counters and mass-balance totals in the Model to a Solute, so that
 * one algorithm can serve both twins. The views hold references and pointers into the Model, so
 * writes through them change it directly, and it must outlive them.
 */
#include "model/solute.hpp"

namespace tmx {

namespace {

// Initialised by position: a comma lost between entries would join two layouts and shift the rest.
// A final / ends the line before the writer adds its own line end, leaving a blank line.
constexpr SoluteTexts CONTAMINANT_TEXTS{
    "contaminant",
    "'0',5X,' ***   NOTE   ***',10X,'NPTM.EQ.NPMAX --- IMOV=',I4,5X,'PT. NO.=',I4,5X,'CALL "
    "GENPT',/",
    "'0',2X,'NP',7X,'= ',8X,I4,10X,'IMOV     = ',8X,I4",
    "'0',5X,'NUMBER OF CELLS WITH ZERO PARTICLES  =  ',I4,5X,'IMOV  =  ',I4,/",
    "'0',5X,'***   NZCRIT EXCEEDED  ---  CALL GENPT   ***',/",
    "'0',2X,'NPCELL',/",
    "' ',5X,'***CONC.GT.0.AND.THCK.EQ.0 AT NODE = ',2I4,4X,'CONC = ',G10.4,' ***'",
    "'1','CONCENTRATION OF CONTAMINANT',/",
    "'1','CHANGE IN CONCENTRATION',/",
    "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION AT SELECTED OBSERVATION POINTS',/,/,15X,"
    "'PUMPING PERIOD NO. ',I4,/,/,/,/",
    "'0',16X,'TRANSIENT  SOLUTION',/,/,/,/",
    "'0',15X,'STEADY-STATE SOLUTION',/,/,/,/",
};

// Descriptors match the contaminant set entry by entry, so the same values in the same order suit
// either; conc_on_dry takes two integers, then a real.
constexpr SoluteTexts OXYGEN_TEXTS{
    "oxygen",
    "'0',5X,' ***   NOTE   ***',10X,'NPTM.EQ.NPMAX --- IMOV=',I4,5X,'PT. NO.=',I4,5X,"
    "'CALL GENPT1(O2)',/",
    "'0',2X,'NP1',6X,'= ',8X,I4,10X,'IMOV(O2) = ',8X,I4",
    "'0',5X,'NUMBER OF CELLS(O2) WITH ZERO PARTICLES  =  ',I4,5X,'IMOV  =  ',I4,/",
    "'0',5X,'***   NZCRIT EXCEEDED  ---  CALL GENPT1   ***',/",
    "'0',2X,'NPCELO',/",
    "' ',5X,'***CONC(O2).GT.0.AND.THCK.EQ.0 AT NODE = ',2I4,4X,'CONC = ',G10.4,' ***'",
    "'1','CONCENTRATION OF OXYGEN',/",
    "'1','CHANGE IN CONCENTRATION FOR OXYGEN',/",
    "'0',5X,'TIME VERSUS HEAD AND CONCENTRATION(O2) AT SELECTED OBSERVATION POINTS',/,/,15X,"
    "'PUMPING PERIOD NO. ',I4,/,/,/,/",
    "'0',16X,'TRANSIENT  SOLUTION FOR OXYGEN',/,/,/,/",
    "'0',15X,'STEADY-STATE SOLUTION FOR OXYGEN',/,/,/,/",
};

}  // namespace

// RF and DECAY are copied, so a view built before they change in the Model keeps the old values.
Solute contaminant(Model& m) {
  return Solute{true,     CONTAMINANT_TEXTS, m.CONC,   m.CINIT, m.CUNR,    m.CSRC,    m.NPCELL,
                m.CSUM,   m.NPOLD,           m.PART,   m.KPOS,  m.IFREE,   m.NP,      m.KPRT,
                m.COBS,   m.CMINIT,          m.CMPRES, m.CMCHG, m.CMSTOR,  m.CMPIN,   m.CMPOUT,
                m.CMBIN,  m.CMBOUT,          m.CMNET,  m.CMDEG, &m.CMSRB0, &m.CMSORB, &m.CMRAD,
                &m.CMANA, &m.CMREA,          m.RF,     m.DECAY};
}

Solute oxygen(Model& m) {
  // The five nulls are MSRB0, MSORB, MRAD, MANA and MREA; check before dereferencing.
  return Solute{false,    OXYGEN_TEXTS, m.CONCO,  m.OINIT,  m.OUNR,   m.OSRC,  m.NPCELO, m.CSUMO,
                m.NPOLDO, m.PARTO,      m.KPOSO,  m.IFREEO, m.NP1,    m.KPRTO, m.OOBS,   m.OMINIT,
                m.OMPRES, m.OMCHG,      m.OMSTOR, m.OMPIN,  m.OMPOUT, m.OMBIN, m.OMBOUT, m.OMNET,
                m.OMDEG,  nullptr,      nullptr,  nullptr,  nullptr,  nullptr, 1.0f,     0.0f};
}

}  // namespace tmx
