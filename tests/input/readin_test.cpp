// The input reader: map rules, record presence, node codes, wells, derived
// quantities, the oxygen flag, the time-step schedule, later periods and a grid
// larger than the historical 20 by 30.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/errors.hpp"
#include "readin_dataset.hpp"

namespace tmx {
namespace {

using testing::DataSet;
using testing::Harness;
using testing::rows;

// Compares whole lines, so the text passed in must carry the leading print-control character, such
// as the "1" or "0" in front of a report title. A miss returns npos, and callers assert against it
// before indexing, because adding an offset to npos would wrap round to a small index.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& text,
                      std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == text) return i;
  return std::string::npos;
}

// ---------------------------------------------------------------- map rules

TEST(ReadinMaps, TransmissivityRowsOfOnesTimesFmapWithTheOuterRingZeroed) {
  DataSet d;
  d.trans = "1 0.01\n" + rows(6, 5, "1");
  // rows() ends its text with a newline, while the map strings typed out by hand in this file have
  // none. Dropping it keeps an empty line out of the input, where it would stand between this map
  // and the next record.
  d.trans.pop_back();
  d.thick = "1 1.\n" + rows(6, 5, "10.");  // thickness on the ring too, so PERM shows TNODE
  d.thick.pop_back();
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  for (int iy = 1; iy <= 5; ++iy)
    for (int ix = 1; ix <= 6; ++ix) {
      const bool ring = ix == 1 || ix == 6 || iy == 1 || iy == 5;
      // The quotient is formed in double and rounded to 32 bits once, so the comparison can be
      // exact: 0.01 / 10 = 0.001 in the interior. The ring has thickness 10 as well, so its zero
      // can only come from the zeroed transmissivity.
      const float expected = ring ? 0.0f : static_cast<float>(0.01 / 10.0);
      EXPECT_EQ(m.PERM(ix, iy), expected) << ix << "," << iy;
    }
  // TNODE is only held while the input is read.
  for (int iy = 1; iy <= 5; ++iy)
    for (int ix = 1; ix <= 6; ++ix) EXPECT_EQ(m.TNODE(ix, iy), 0.0);
  // The echo rows show the zeroed ring.
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1TRANSMISSIVITY MAP (FT*FT/SEC)");
  ASSERT_NE(at, std::string::npos);
  // Row 1 of the map is printed two lines below the title, so at + 3 is the first interior row and
  // at + 6 is row 5, the bottom of the ring.
  EXPECT_EQ(lines[at + 2], "   0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00");
  EXPECT_EQ(lines[at + 3], "   0.00E+00  1.00E-02  1.00E-02  1.00E-02  1.00E-02  0.00E+00");
  EXPECT_EQ(lines[at + 6], "   0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00  0.00E+00");
}

// One data set with every map given as a constant and a thickness pattern that
// separates the rules "where TNODE != 0" and "where THCK != 0".
TEST(ReadinMaps, ConstantsGoWhereEachMapsRuleSays) {
  DataSet d;
  d.NX = -6;
  d.subgrid = "2 2 6 4";
  // TNODE: constant 0.02 everywhere, ring zeroed; THCK: 30 where TNODE != 0.
  d.trans = "0 0.02";
  d.thick = "0 30.";
  d.rech = "0 -1.5E-8";
  d.nodeid = "0 2.9";
  d.NCODES = 2;  // a node code is defined by a record, or refused
  d.codes = {"1 0. 0. 0. 0. 0", "2 0. 0. 0. 0. 0"};
  d.wt = "0 100.";
  d.conc = "0 5.";
  d.oxy = "0 2.";
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  for (int iy = 1; iy <= 5; ++iy)
    for (int ix = 1; ix <= 6; ++ix) {
      const bool ring = ix == 1 || ix == 6 || iy == 1 || iy == 5;
      EXPECT_EQ(m.THCK(ix, iy), ring ? 0.0f : 30.0f) << ix << "," << iy;
      EXPECT_EQ(m.RECH(ix, iy), ring ? 0.0 : -1.5E-8);
      EXPECT_EQ(m.NODEID(ix, iy), ring ? 0 : 2);
      EXPECT_EQ(m.WT(ix, iy), ring ? 0.0 : 100.0);
      EXPECT_EQ(m.PERM(ix, iy), ring ? 0.0f : static_cast<float>(0.02 / 30.0));
    }
  // Subgrid cells (2..6, 2..4): the constant where the primary cell is active,
  // which leaves out the ring column 6 (subgrid column 5).
  ASSERT_EQ(m.NMX, 5);
  ASSERT_EQ(m.NMY, 3);
  for (int iys = 1; iys <= 3; ++iys)
    for (int ixs = 1; ixs <= 5; ++ixs) {
      const bool active = ixs + 1 <= 5;
      EXPECT_EQ(m.CONC(ixs, iys), active ? 5.0f : 0.0f);
      EXPECT_EQ(m.CONCO(ixs, iys), active ? 2.0f : 0.0f);
      EXPECT_EQ(m.CINIT(ixs, iys), m.CONC(ixs, iys));
      EXPECT_EQ(m.OINIT(ixs, iys), m.CONCO(ixs, iys));
      // The unreacted copies a first move's absorption takes out of a sum:
      // each solute's own initial map.
      EXPECT_EQ(m.CUNR(ixs, iys), active ? 5.0f : 0.0f);
      EXPECT_EQ(m.OUNR(ixs, iys), active ? 2.0f : 0.0f);
    }
}

TEST(ReadinMaps, RulesWithRowsOfThicknessAndTransmissivity) {
  DataSet d;
  // TNODE 0 in interior cell (4,2): the thickness constant skips it.
  d.trans =
      "1 0.01\n"
      "1 1 1 1 1 1\n"
      "1 1 1 0 1 1\n"
      "1 1 1 1 1 1\n"
      "1 1 1 1 1 1\n"
      "1 1 1 1 1 1";
  d.thick = "0 25.";
  Harness h1(d.text());
  h1.readin();
  EXPECT_EQ(h1.run.m.THCK(4, 2), 0.0f);
  EXPECT_EQ(h1.run.m.THCK(3, 2), 25.0f);
  EXPECT_EQ(h1.run.m.NCELLS, 11);

  // THCK rows with the ring active and (3,3) inactive: recharge, node code and
  // water table constants follow THCK, not TNODE.
  DataSet e;
  e.thick =
      "1 2.5\n"
      "4 4 4 4 4 4\n"
      "4 4 4 4 4 4\n"
      "4 4 0 4 4 4\n"
      "4 4 4 4 4 4\n"
      "4 4 4 4 4 4";
  e.rech = "0 2.0E-9";
  e.nodeid = "5 3";
  e.NCODES = 3;
  e.codes = {"1 0. 0. 0. 0. 0", "2 0. 0. 0. 0. 0", "3 0. 0. 0. 0. 0"};
  e.wt = "2 90.";  // any IMFLAG other than 1 is a constant
  Harness h2(e.text());
  h2.readin();
  const Model& m = h2.run.m;
  EXPECT_EQ(m.THCK(1, 1), 10.0f);  // row values times FMAP
  EXPECT_EQ(m.THCK(3, 3), 0.0f);
  EXPECT_EQ(m.RECH(1, 1), 2.0E-9);
  EXPECT_EQ(m.RECH(3, 3), 0.0);
  EXPECT_EQ(m.NODEID(6, 5), 3);
  EXPECT_EQ(m.NODEID(3, 3), 0);
  EXPECT_EQ(m.WT(1, 5), 90.0);
  EXPECT_EQ(m.WT(3, 3), 0.0);
  EXPECT_EQ(m.NCELLS, 29);
  // Ring cells with thickness but no transmissivity have PERM 0.
  EXPECT_EQ(m.PERM(1, 1), 0.0f);
}

TEST(ReadinMaps, NodeIdentificationRowsAreNotMultiplied) {
  DataSet d;
  d.nodeid =
      "1 5.\n"
      "0 0 0 0 0 0\n"
      "0 1 2 0 0 0\n"
      "0 0 3 0 0 0\n"
      "0 0 0 0 0 0\n"
      "0 0 0 0 0 3";
  d.NCODES = 3;
  d.codes = {"1 0. 0. 0. 0. 0", "2 0. 0. 0. 0. 0", "3 0. 0. 0. 0. 0"};
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.NODEID(2, 2), 1);
  EXPECT_EQ(m.NODEID(3, 2), 2);
  EXPECT_EQ(m.NODEID(3, 3), 3);
  EXPECT_EQ(m.NODEID(6, 5), 3);
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1NODE IDENTIFICATION MAP");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(lines[at + 5], "   0  0  3  0  0  0");
}

TEST(ReadinMaps, NodeIdentificationConstantIsTruncatedTowardZero) {
  for (const auto& [fmap, code] :
       std::vector<std::pair<std::string, int>>{{"2.9", 2}, {"-0.99", 0}, {"0.99", 0}}) {
    DataSet d;
    d.nodeid = "0 " + fmap;
    d.NCODES = 2;
    d.codes = {"1 0. 0. 0. 0. 0", "2 0. 0. 0. 0. 0"};
    Harness h(d.text());
    h.readin();
    EXPECT_EQ(h.run.m.NODEID(3, 3), code) << fmap;
    EXPECT_EQ(h.run.m.NODEID(1, 1), 0) << fmap;  // ring: no thickness
  }
}

TEST(ReadinMaps, AConstantMapReadsNoRows) {
  // IMFLAG = 0, FMAP = 5: the next record is the next map's control record.
  DataSet d;
  d.rech = "0 5.";
  d.nodeid = "1 1.\n" + rows(6, 5, "1");
  d.nodeid.pop_back();
  d.NCODES = 1;
  d.codes = {"1 0. 0. 0. 0. 0"};
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.RECH(2, 2), 5.0);
  EXPECT_EQ(h.run.m.NODEID(2, 2), 1);
}

TEST(ReadinMaps, RealMapsRoundTheirProductOnce) {
  // REAL row value times DOUBLE FMAP, formed in double, stored once in 32 bits.
  DataSet d;
  d.conc = "1 0.1\n" + rows(6, 5, "3.3");
  d.conc.pop_back();
  Harness h(d.text());
  h.readin();
  // The row value is already a float when it is multiplied, hence 3.3f widened to double and not
  // the literal 3.3. Rounding the factor 0.1 to float first could change the last bit and break
  // the exact comparison.
  EXPECT_EQ(h.run.m.CONC(2, 2), static_cast<float>(static_cast<double>(3.3f) * 0.1));
  // Concentrations given in rows are stored in the ring too, although a constant would skip those
  // cells.
  EXPECT_EQ(h.run.m.CONC(1, 1), static_cast<float>(static_cast<double>(3.3f) * 0.1));
}

// ----------------------------------------------------------- record presence

TEST(ReadinRecords, NegativeNxAnnouncesTheSubgridRecord) {
  DataSet d;
  d.NX = -10;
  d.NY = 12;
  d.subgrid = "3 2 8 11";
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.NX, 10);
  EXPECT_EQ(m.ISUB, 1);
  EXPECT_EQ(m.IX1, 3);
  EXPECT_EQ(m.IY1, 2);
  EXPECT_EQ(m.IX2, 8);
  EXPECT_EQ(m.IY2, 11);
  EXPECT_EQ(m.NMX, 6);
  EXPECT_EQ(m.NMY, 10);
  EXPECT_EQ(m.CONC.nx(), 6);
  EXPECT_EQ(m.CONC.ny(), 10);
  EXPECT_EQ(m.THCK.nx(), 10);
  EXPECT_EQ(m.PINT, 1.0);  // the parameter record came after the subgrid record
  // The map file's header carries NX as read.
  EXPECT_EQ(h.hdrift(),
            "           4           1         -10          12           1           0\r\n");
  EXPECT_EQ(h.odrift(), "");
}

TEST(ReadinRecords, WithoutSubgridTheDefaultsCoverTheGrid) {
  DataSet d;
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.ISUB, 0);
  EXPECT_EQ(m.IX1, 1);
  EXPECT_EQ(m.IY1, 1);
  EXPECT_EQ(m.IX2, 5);  // NX - 1, not NX
  EXPECT_EQ(m.IY2, 4);
  // Without a subgrid the transport size is the full 6 by 5 grid. It must not be worked out from
  // the corner values, since IX2 - IX1 + 1 would give 5.
  EXPECT_EQ(m.NMX, 6);
  EXPECT_EQ(m.NMY, 5);
}

TEST(ReadinRecords, ReactionRecordOnlyWhenIreactIsOne) {
  // The values 2 and -1 show that the test is for equality with 1 and not for non-zero. With any
  // other value the reaction fields stay at zero.
  for (int ireact : {0, 1, 2, -1}) {
    DataSet d;
    d.IREACT = ireact;
    d.reaction = "0.5 1.6 3600. 0.01 0.02";
    Harness h(d.text());
    h.readin();
    const Model& m = h.run.m;
    EXPECT_EQ(m.DK, ireact == 1 ? 0.5f : 0.0f) << ireact;
    EXPECT_EQ(m.THALF, ireact == 1 ? 3600.0f : 0.0f) << ireact;
    EXPECT_EQ(m.DEC2, ireact == 1 ? 0.02f : 0.0f) << ireact;
    EXPECT_EQ(m.WT(3, 3), 100.0) << ireact;  // the records after it fell into place
  }
}

// Negative counts are refused (readin_refusal_test.cpp).
TEST(ReadinRecords, CountsOfZeroMeanNoRecords) {
  DataSet d;
  d.NUMOBS = 0;
  d.NREC = 0;
  d.NCODES = 0;
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.WT(3, 3), 100.0);
  // The well lists are indexed from 1, with element 0 as an unused place, so zero wells still
  // leave a vector of size one.
  EXPECT_EQ(h.run.m.IXOBS.size(), 1u);
  const std::string r = h.report();
  EXPECT_EQ(r.find("LOCATION OF OBSERVATION WELLS"), std::string::npos);
  EXPECT_EQ(r.find("LOCATION  OF  PUMPING  WELLS"), std::string::npos);
  EXPECT_EQ(r.find("THE FOLLOWING ASSIGNMENTS"), std::string::npos);
}

TEST(ReadinRecords, ObservationWellsAreReadAndEchoed) {
  DataSet d;
  d.NUMOBS = 2;
  d.obs = {"3 2", "5 4"};
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  // Two wells plus the unused element 0. The head list HOBS below is sized the same way, so one
  // well number can index all three.
  ASSERT_EQ(m.IXOBS.size(), 3u);
  EXPECT_EQ(m.IXOBS[1], 3);
  EXPECT_EQ(m.IYOBS[1], 2);
  EXPECT_EQ(m.IXOBS[2], 5);
  EXPECT_EQ(m.IYOBS[2], 4);
  EXPECT_EQ(m.HOBS.size(), 3u);
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "0          LOCATION OF OBSERVATION WELLS");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(lines[at - 1], " ");
  EXPECT_EQ(lines[at + 1], "");
  EXPECT_EQ(lines[at + 2], "                 NO.     X     Y");
  EXPECT_EQ(lines[at + 3], "");
  EXPECT_EQ(lines[at + 4], "           1           3           2");
  EXPECT_EQ(lines[at + 5], "           2           5           4");
}

// ------------------------------------------------------------- node codes

TEST(ReadinCodes, CodesSetLeakanceSourcesAndRecharge) {
  DataSet d;
  d.NX = -6;
  d.subgrid = "2 2 4 4";
  d.NCODES = 3;
  d.rech = "0 1.0E-9";
  d.nodeid =
      "1 1.\n"
      "0 0 0 0 0 0\n"
      "0 0 0 0 0 0\n"
      "1 0 1 0 2 0\n"
      "0 0 0 0 0 0\n"
      "0 0 0 0 0 0";
  d.codes = {"1 1.0E-6 50. 4. 0. 0", "2 2.0E-6 7. 0. -3.0E-8 1", "3 5.0E-6 1. 1. 1. 1"};
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.LEAK(1, 3), static_cast<double>(1.0E-6f));  // also where THCK = 0
  EXPECT_EQ(m.THCK(1, 3), 0.0f);
  EXPECT_EQ(m.LEAK(3, 3), static_cast<double>(1.0E-6f));
  EXPECT_EQ(m.LEAK(5, 3), static_cast<double>(2.0E-6f));
  EXPECT_EQ(m.LEAK(2, 3), 0.0);  // no code: no leakance
  // Inside the subgrid (2..4, 2..4): (3,3) is subgrid cell (2,2).
  EXPECT_EQ(m.CSRC(2, 2), 50.0f);
  EXPECT_EQ(m.OSRC(2, 2), 4.0f);
  // (5,3) lies outside the subgrid: no source concentrations anywhere.
  for (int iys = 1; iys <= 3; ++iys)
    for (int ixs = 1; ixs <= 3; ++ixs)
      if (!(ixs == 2 && iys == 2)) {
        EXPECT_EQ(m.CSRC(ixs, iys), 0.0f) << ixs << "," << iys;
      }
  // The recharge flag replaces the map value; code 1 keeps it.
  EXPECT_EQ(m.RECH(5, 3), static_cast<double>(-3.0E-8f));
  EXPECT_EQ(m.RECH(3, 3), 1.0E-9);
  EXPECT_TRUE(m.OXYGEN);

  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "0     NO. OF NODE IDENT. CODES SPECIFIED =  3");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(lines.size(), at + 9);
  EXPECT_EQ(lines[at + 1], "0          THE FOLLOWING ASSIGNMENTS HAVE BEEN MADE:");
  EXPECT_EQ(lines[at + 2], "     CODE NO.     LEAKANCE     SOURCE CONC.     O2 CONC     RECHARGE");
  EXPECT_EQ(lines[at + 3], "0        1        0.100E-05         50.00          4.00");
  EXPECT_EQ(lines[at + 4], "0        2        0.200E-05          7.00          0.00");
  EXPECT_EQ(lines[at + 5], " " + std::string(58, ' ') + "-0.300E-07");
  EXPECT_EQ(lines[at + 6], "0        3        0.500E-05          1.00          1.00");
  EXPECT_EQ(lines[at + 7], " " + std::string(58, ' ') + " 0.100E+01");
  // No cell has code 3: the record is warned about and assigns nothing.
  EXPECT_EQ(lines[at + 8],
            "0     *** WARNING *** test.dat:16: node-code record 3: no cell of the "
            "node-identification map has code 3: its leakance, source and recharge are not used");
}

// ------------------------------------------------------------------ wells

TEST(ReadinWells, RecordsAreAppliedOneAtATime) {
  DataSet d;
  d.NX = -6;
  d.subgrid = "2 2 4 4";
  d.NREC = 5;
  d.wells = {"3 3 0.1 0. 0.",     // replaced by the next record
             "3 3 0.2 9. 0.",     // withdrawal: no source concentration
             "3 2 -0.01 25. 3.",  // injection inside the subgrid
             "5 4 -0.05 30. 0.",  // injection outside the subgrid
             "2 4 0.0 0. 0."};
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  // The last record for a cell wins. Rates are not added up, which would give 0.3 here.
  EXPECT_EQ(m.WELL(3, 3), 0.2);
  EXPECT_EQ(m.WELL(3, 2), -0.01);
  EXPECT_EQ(m.WELL(5, 4), -0.05);
  EXPECT_EQ(m.CSRC(2, 2), 0.0f);
  // Primary cell (3,2) is subgrid cell (2,1), because the subgrid begins at column 2 and row 2.
  EXPECT_EQ(m.CSRC(2, 1), 25.0f);
  EXPECT_EQ(m.OSRC(2, 1), 3.0f);
  // Adding up the subgrid catches a source stored in the wrong cell. The 9 of the withdrawal well
  // or the 30 of the well outside the subgrid would push the total above 25.
  float sources = 0;
  for (int iys = 1; iys <= 3; ++iys)
    for (int ixs = 1; ixs <= 3; ++ixs) sources += m.CSRC(ixs, iys);
  EXPECT_EQ(sources, 25.0f);
  EXPECT_TRUE(m.OXYGEN);

  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "0          LOCATION  OF  PUMPING  WELLS");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(lines[at + 2], "           X   Y   RATE(IN CFS)   CONC.   CONC(02)");
  EXPECT_EQ(lines[at + 4], "           3   3     0.10E+00      0.00       0.00");
  // The echo prints the concentration as read, so 9.00 shows here although no source was stored
  // for this withdrawal well.
  EXPECT_EQ(lines[at + 5], "           3   3     0.20E+00      9.00       0.00");
  EXPECT_EQ(lines[at + 6], "           3   2    -0.10E-01     25.00       3.00");
  EXPECT_EQ(lines[at + 7], "           5   4    -0.50E-01     30.00       0.00");
}

// ------------------------------------------------------ derived quantities

TEST(ReadinDerived, ParametersAndReciprocals) {
  DataSet d;
  // The values that matter below are the third, porosity 0.4, and the eighth and ninth, the cell
  // sides 200 and 50. Unequal sides make a mix-up of the two directions show in RXDEL and RYDEL.
  d.params = "1.0 0.001 0.4 10. 0.0005 2. 86400. 200. 50. 0.3 0.5 1.";
  d.IREACT = 1;
  d.reaction = "0.5 1.6 3600. 0.25 0.5";
  d.NPMAX = 777;
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_FLOAT_EQ(m.RF, 3.0f);  // 1 + 0.5 * 1.6 / 0.4
  // The decay constant is ln 2 divided by the half-life: 0.6931 / 3600, or about 1.925E-4 per
  // second.
  EXPECT_FLOAT_EQ(m.DECAY, static_cast<float>(std::log(2.0) / 3600.0));
  EXPECT_EQ(m.DECT, 0.75f);
  EXPECT_EQ(m.RXDEL, 0.005);
  EXPECT_EQ(m.RYDEL, 0.02);
  EXPECT_DOUBLE_EQ(m.RAREA, 1.0e-4);
  EXPECT_EQ(m.AREA, 10000.0);
  // Porosity is held in 32 bits, so its reciprocal differs slightly from 1 / 0.4 in double. The
  // cast reproduces that value for the exact comparison.
  EXPECT_EQ(m.RPOROS, 1.0 / static_cast<double>(0.4f));
  EXPECT_EQ(m.NP, 777);
  EXPECT_EQ(m.NP1, 777);
  EXPECT_EQ(m.RFLAG, RunFlag::CLEAR);
}

TEST(ReadinDerived, NoDecayWithoutHalfLife) {
  DataSet d;
  d.IREACT = 1;
  // A half-life of zero means no decay and must bypass the division by it. With DK also zero the
  // retardation factor falls back to exactly 1.
  d.reaction = "0. 0. 0. 0. 0.";
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.DECAY, 0.0f);
  EXPECT_EQ(h.run.m.RF, 1.0f);
}

struct CountCase {
  int nx, ny;  // constant thickness: the interior is active
  int ncells, nzcrit;
};

// Holds no state of its own; it exists so that each CountCase runs as a separate test with a fresh
// data set.
class ReadinNzcrit : public ::testing::TestWithParam<CountCase> {};

TEST_P(ReadinNzcrit, FromTheActiveCellCount) {
  const CountCase c = GetParam();
  DataSet d;
  d.NX = c.nx;
  d.NY = c.ny;
  d.NPMAX = 5000;
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.NCELLS, c.ncells);
  EXPECT_EQ(h.run.m.NZCRIT, c.nzcrit);
  // Each active cell is 100 by 100, so the aquifer area is 10000 times the cell count.
  EXPECT_EQ(h.run.m.AREAQ, 10000.0f * static_cast<float>(c.ncells));
}

INSTANTIATE_TEST_SUITE_P(Counts, ReadinNzcrit,
                         ::testing::Values(CountCase{8, 6, 24, 1},   // 49 / 50 = 0 -> 1
                                           CountCase{7, 7, 25, 1},   // 50 / 50
                                           CountCase{17, 7, 75, 2},  // 100 / 50
                                           CountCase{18, 7, 80, 2},  // 105 / 50
                                           CountCase{3, 3, 1, 1}));  // one interior cell

TEST(ReadinDerived, SubgridCountDecidesNzcrit) {
  DataSet d;
  d.NX = -17;
  d.NY = 7;
  d.subgrid = "2 2 6 6";  // 5 x 5 active cells of the 15 x 5 interior
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.NCELLS, 75);
  EXPECT_EQ(m.NCSUB, 25);
  // With a subgrid its own count decides: (25 + 25) / 50 = 1. The 75 cells of the primary grid
  // would have given 2, so the two rules cannot be confused here.
  EXPECT_EQ(m.NZCRIT, 1);
  EXPECT_EQ(m.AREAS, 250000.0f);
  EXPECT_EQ(m.AREAQ, 750000.0f);
  const auto lines = h.report_lines();
  EXPECT_NE(find_line(lines, "  FLOW MODEL (PRIMARY GRID):"), std::string::npos);
  EXPECT_NE(find_line(lines, "  TRANSPORT SUBGRID:"), std::string::npos);
  // With a subgrid the count line is printed once for each grid, and only the number differs, so
  // both variants are looked up.
  EXPECT_NE(find_line(lines, "0          NO. OF FINITE-DIFFERENCE CELLS IN AQUIFER =   75"),
            std::string::npos);
  EXPECT_NE(find_line(lines, "0          NO. OF FINITE-DIFFERENCE CELLS IN AQUIFER =   25"),
            std::string::npos);
}

TEST(ReadinDerived, InitialMassesAndHeads) {
  DataSet d;
  d.NX = -6;
  d.subgrid = "2 2 5 4";
  d.IREACT = 1;
  d.reaction = "0.5 2. 0. 0. 0.";
  d.conc =
      "1 1.\n"
      "1. 2. 3. 4.\n"
      "0. 0. 0. 0.\n"
      "0. 0. 0. 8.";  // (5,4) is active: thickness 20
  d.oxy = "0 3.";
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  // Sum of concentration x THCK x AREA over the subgrid: 18 x 20 x 10000.
  const double mass = 18.0 * 20.0 * 10000.0;
  EXPECT_FLOAT_EQ(m.CMINIT, static_cast<float>(0.3 * mass));
  EXPECT_FLOAT_EQ(m.CMSRB0, static_cast<float>(1.0 * mass));
  // Oxygen 3 in the 12 active subgrid cells.
  EXPECT_FLOAT_EQ(m.OMINIT, static_cast<float>(0.3 * 12 * 3.0 * 20.0 * 10000.0));
  for (const Grid<double>* g : {&m.H0, &m.HS, &m.H, &m.HK}) {
    EXPECT_EQ((*g)(3, 3), 100.0);
    EXPECT_EQ((*g)(1, 1), 0.0);
  }
}

// ------------------------------------------------------------ oxygen flag

TEST(ReadinOxygen, AnyNonZeroOxygenInTheInputSetsTheFlag) {
  struct Row {
    const char* name;
    void (*change)(DataSet&);
    bool oxygen;
  };
  const Row table[] = {
      {"none", [](DataSet&) {}, false},
      {"withdrawal well with oxygen",
       [](DataSet& d) {
         d.NREC = 1;
         d.wells = {"3 3 0.1 0. 1."};
       },
       true},
      {"injection well without oxygen",
       [](DataSet& d) {
         d.NREC = 1;
         d.wells = {"3 3 -0.1 5. 0."};
       },
       false},
      {"code with oxygen but no cell",
       [](DataSet& d) {
         d.NCODES = 1;
         d.codes = {"1 0. 0. 6. 0. 0"};
       },
       true},
      {"initial oxygen map",
       [](DataSet& d) { d.oxy = "1 1.\n" + rows(6, 4, "0.") + "0. 0. 0.5 0. 0. 0."; }, true},
      {"initial oxygen map of zeros", [](DataSet& d) { d.oxy = "1 1.\n" + rows(6, 5, "0."); },
       false},
  };
  for (const Row& r : table) {
    DataSet d;
    r.change(d);
    Harness h(d.text());
    h.readin();
    EXPECT_EQ(h.run.m.OXYGEN, r.oxygen) << r.name;
  }
}

// ------------------------------------------------------------- schedule

TEST(ReadinSchedule, TransientListIsAGeometricSeries) {
  DataSet d;  // TINIT 86400, TIMX 2, NTIM 4, PINT 1
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  // One year is taken as 365.25 days of 86400 seconds, which makes 31557600.
  EXPECT_EQ(m.PINTS, 31557600.0);
  EXPECT_EQ(m.TIM[1], 86400.0);
  EXPECT_EQ(m.TIM[2], 172800.0);
  EXPECT_EQ(m.TIM[3], 345600.0);
  EXPECT_EQ(m.TIM[4], 691200.0);
  // The list has a fixed length of 100. Entries past NTIM are zero, and the printout below shows
  // them as well.
  for (int k = 5; k <= 100; ++k) EXPECT_EQ(m.TIM[static_cast<std::size_t>(k)], 0.0);
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1TIME INTERVALS (IN SECONDS)");
  ASSERT_NE(at, std::string::npos);
  const std::string zero = " 0.00000E+00";
  std::string zeros;
  for (int k = 0; k < 10; ++k) zeros += zero;
  // The first line holds entries 1 to 10: the four steps, each twice the one before, then six
  // zeros. The nine lines after it are all zeros.
  EXPECT_EQ(lines[at + 1], "     86400.     0.17280E+06 0.34560E+06 0.69120E+06" + zero + zero +
                               zero + zero + zero + zero);
  for (int k = 2; k <= 10; ++k) EXPECT_EQ(lines[at + static_cast<std::size_t>(k)], "   " + zeros);
  EXPECT_EQ(h.report().find("INITIAL TIME STEP IS LONGER"), std::string::npos);
}

TEST(ReadinSchedule, FirstStepLongerThanThePeriodIsWarned) {
  DataSet d;
  // The first value, a period of 0.001 years, is 31557.6 seconds and so shorter than the initial
  // step of 86400.
  d.params = "0.001 0.001 0.3 10. 0.0005 2. 86400. 100. 100. 0.3 0.5 1.";
  Harness h(d.text());
  h.readin();
  EXPECT_DOUBLE_EQ(h.run.m.PINTS, 31557.6);
  EXPECT_EQ(h.run.m.TIM[1], 86400.0);  // the list is left as it is
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1TIME INTERVALS (IN SECONDS)");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GE(lines.size(), at + 14);
  // The title is followed by ten lines of ten intervals, so the warning comes at + 11.
  EXPECT_EQ(lines[at + 11],
            "0     *** WARNING ***   INITIAL TIME STEP IS LONGER THAN PUMPING PERIOD");
  EXPECT_EQ(lines[at + 12], std::string(25, ' ') + "***ADJUST EITHER TINIT OR PINT.***");
  EXPECT_EQ(lines[at + 13], "");
}

TEST(ReadinSchedule, SteadyFlowSplitsThePeriodEvenly) {
  DataSet d;
  d.NTIM = 10;
  // The fifth value, 0.0005 in the transient data sets, is zero here, and that is what selects
  // steady flow. The growth factor 2 and the initial step 86400 then play no part: each interval
  // is 31557600 / 10 = 3155760.
  d.params = "1.0 0.001 0.3 10. 0. 2. 86400. 100. 100. 0.3 0.5 1.";
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(m.TIM[static_cast<std::size_t>(k)], 3155760.0);
  EXPECT_EQ(m.TIM[11], 0.0);
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1               STEADY-STATE FLOW");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(lines[at + 1], "");
  EXPECT_EQ(lines[at + 2],
            "     TIME INTERVAL (IN SEC) FOR SOLUTE-TRANSPORT SIMULATION =  0.31558E+07");
  EXPECT_EQ(h.report().find("TIME INTERVALS (IN SECONDS)"), std::string::npos);
}

TEST(ReadinSchedule, NpntmvZeroIsEchoedThenBecomes999) {
  DataSet d;
  Harness h(d.text());
  h.readin();
  EXPECT_EQ(h.run.m.NPNTMV, 999);
  // The echo has to be written before the zero is replaced, otherwise the report would show 999 in
  // place of the value in the input.
  EXPECT_NE(find_line(h.report_lines(), std::string(21, ' ') + "CONCENTRATION PRINTOUT)  =     0"),
            std::string::npos);
}

// ---------------------------------------------------------- later periods

TEST(ReadinPeriods, SwitchZeroOrNegativeReadsOneRecord) {
  DataSet d;
  d.NPMP = 4;
  d.NREC = 1;
  d.wells = {"3 3 0.1 0. 0."};
  // The switches 0 and -1 stand alone on their lines, while 1 is followed by a parameter record.
  // Its order is the order of the echo checked below: NTIM first, NREC fifth, then PINT, TIMX and
  // TINIT at the end.
  d.later = "0\n-1\n1\n7 2 3 50 0 0 1 1 1 0 0.5 1.5 3600.\n";
  Harness h(d.text());
  h.readin();
  const int after_first = h.run.in.line();
  // A copy is needed because the next call works on the same model. Comparing with it shows that
  // switch 0 leaves the whole schedule unchanged.
  std::vector<double> first(h.run.m.TIM.begin(), h.run.m.TIM.end());

  // Clearing the report puts the heading of the next period at index 0, so the lines below can be
  // checked by position.
  h.clear_report();
  h.readin(2);
  EXPECT_EQ(h.run.in.line(), after_first + 1);
  EXPECT_EQ(h.run.m.ICHK, 0);
  EXPECT_EQ(std::vector<double>(h.run.m.TIM.begin(), h.run.m.TIM.end()), first);
  auto lines = h.report_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "1     START PUMPING PERIOD NO.  2");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "  NO PARAMETERS REDEFINED");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "1TIME INTERVALS (IN SECONDS)");

  h.readin(3);
  EXPECT_EQ(h.run.in.line(), after_first + 2);
  EXPECT_EQ(h.run.m.ICHK, -1);
  EXPECT_EQ(h.run.m.NTIM, 4);

  h.clear_report();
  h.readin(4);
  // Periods 2 and 3 took one line each and period 4 took two, the switch and its parameter record.
  // Periods must be read in order, since they share one input position.
  EXPECT_EQ(h.run.in.line(), after_first + 4);
  const Model& m = h.run.m;
  EXPECT_EQ(m.NTIM, 7);
  EXPECT_EQ(m.NPNT, 2);
  EXPECT_EQ(m.NITP, 3);
  EXPECT_EQ(m.ITMAX, 50);
  EXPECT_EQ(m.NREC, 0);
  EXPECT_EQ(m.NPNTMV, 999);  // read as 0
  EXPECT_EQ(m.NPNTVL, 1);
  EXPECT_EQ(m.NPNTD, 1);
  EXPECT_EQ(m.NPDELC, 1);
  EXPECT_EQ(m.NPNCHV, 0);
  EXPECT_EQ(m.TIM[1], 3600.0);
  // Six growth steps lie between entry 1 and entry 7: 3600 x 1.5^6 = 41006.25. Powers of 1.5 this
  // small are exact in binary, so an exact comparison works.
  EXPECT_EQ(m.TIM[7], 3600.0 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5);
  EXPECT_EQ(m.TIM[8], 0.0);
  EXPECT_EQ(m.PINTS, 0.5 * 31557600.0);
  EXPECT_EQ(m.WELL(3, 3), 0.1);  // NREC = 0: the earlier well keeps pumping
  lines = h.report_lines();
  const std::vector<std::string> expected = {
      "1     START PUMPING PERIOD NO.  4",
      "",
      "  THE FOLLOWING TIME STEP, PUMPAGE, AND PRINT PARAMETERS HAVE BEEN REDEFINED:",
      "",
      "0              NTIM   =    7",
      "               NPNT   =    2",
      "               NITP   =    3",
      "               ITMAX  =   50",
      "               NREC   =    0",
      "               NPNTMV =    0",
      "               NPNTVL =    1",
      "               NPNTD  =    1",
      "               NPDELC =    1",
      "               NPNCHV =    0",
      "               PINT   =      0.500",
      "               TIMX   =      1.500",
      "               TINIT  =   3600.000",
      "",
      "1TIME INTERVALS (IN SECONDS)",
  };
  ASSERT_GE(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  EXPECT_EQ(h.report().find("PUMPING  WELLS"), std::string::npos);
}

TEST(ReadinPeriods, NewWellRecordsApplyOnTopOfTheEarlierOnes) {
  DataSet d;
  d.NPMP = 2;
  d.NX = -6;
  d.subgrid = "2 2 5 4";
  d.NREC = 2;
  d.wells = {"3 3 0.1 0. 0.", "4 3 -0.05 20. 0."};
  d.later = "1\n4 1 5 100 2 0 0 0 0 0 1.0 2. 86400.\n4 3 0. 0. 0.\n2 2 -0.02 0. 6.\n";
  Harness h(d.text());
  h.readin();
  EXPECT_FALSE(h.run.m.OXYGEN);
  h.clear_report();
  h.readin(2);
  const Model& m = h.run.m;
  EXPECT_EQ(m.WELL(3, 3), 0.1);    // not named again: keeps pumping
  EXPECT_EQ(m.WELL(4, 3), 0.0);    // switched off by RATE = 0
  EXPECT_EQ(m.CSRC(3, 2), 20.0f);  // its source concentration is not cleared
  EXPECT_EQ(m.WELL(2, 2), -0.02);
  EXPECT_EQ(m.OSRC(1, 1), 6.0f);
  EXPECT_TRUE(m.OXYGEN);  // a later well record can turn oxygen on
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "0          LOCATION  OF  PUMPING  WELLS");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, find_line(lines, "1TIME INTERVALS (IN SECONDS)"));
  EXPECT_EQ(lines[at + 4], "           4   3     0.00E+00      0.00       0.00");
  EXPECT_EQ(lines[at + 5], "           2   2    -0.20E-01      0.00       6.00");
}

TEST(ReadinPeriods, SteadyRedefinitionRebuildsTheEvenSplit) {
  DataSet d;
  d.NPMP = 2;
  d.params = "1.0 0.001 0.3 10. 0. 2. 86400. 100. 100. 0.3 0.5 1.";
  // The record carries no storage value, so the steady state chosen in the first period still
  // holds. The growth factor 1 and initial step 1 are ignored, and each of the five intervals is
  // 63115200 / 5 = 12623040.
  d.later = "1\n5 1 5 100 0 3 0 0 0 0 2.0 1. 1.\n";
  Harness h(d.text());
  h.readin();
  h.readin(2);
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(h.run.m.TIM[static_cast<std::size_t>(k)], 2.0 * 31557600.0 / 5);
  EXPECT_EQ(h.run.m.NPNTMV, 3);
}

// ------------------------------------------------------- a large grid

TEST(ReadinLarge, SixtyByEightyGridWithSubgrid) {
  const int nx = 60, ny = 80;
  DataSet d;
  d.NX = -nx;
  d.NY = ny;
  d.NPMAX = 20000;
  d.subgrid = "5 5 50 70";
  d.NUMOBS = 1;
  d.obs = {"55 75"};
  d.NREC = 1;
  d.wells = {"50 70 -0.01 100. 0."};
  // Transmissivity rising with the column: 0.001 * IX.
  d.trans = "1 0.001\n";
  for (int iy = 1; iy <= ny; ++iy) {
    for (int ix = 1; ix <= nx; ++ix) d.trans += std::to_string(ix) + (ix < nx ? " " : "\n");
  }
  d.trans.pop_back();
  d.thick = "0 25.";
  d.conc = "1 1.\n" + rows(46, 66, "0.5");
  d.conc.pop_back();
  Harness h(d.text());
  h.readin();
  const Model& m = h.run.m;
  EXPECT_EQ(m.NX, nx);
  EXPECT_EQ(m.NMX, 46);
  EXPECT_EQ(m.NMY, 66);
  EXPECT_EQ(m.NCELLS, 58 * 78);
  EXPECT_EQ(m.NCSUB, 46 * 66);
  EXPECT_EQ(m.NZCRIT, (46 * 66 + 25) / 50);
  EXPECT_EQ(m.PERM(59, 79), static_cast<float>(59 * 0.001 / 25.0));
  EXPECT_EQ(m.PERM(60, 40), 0.0f);
  EXPECT_EQ(m.CONC(46, 66), 0.5f);
  EXPECT_EQ(m.CSRC(46, 66), 100.0f);
  EXPECT_EQ(m.IXOBS[1], 55);
  // Every map row of 60 values takes six report lines of ten.
  const auto lines = h.report_lines();
  const std::size_t at = find_line(lines, "1PERMEABILTY MAP (FT/SEC)");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(lines[at + 2 + 6 * 79 + 5].size(), 1 + 10 * 10u);  // last line of row 80
  EXPECT_EQ(lines[at + 2 + 6 * 80], "0");                      // the cell-count block begins
}

}  // namespace
}  // namespace tmx
