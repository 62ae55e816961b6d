// Transport through the whole program against independent references.
//
// A channel of uniform transmissivity between two columns of large leakance
// (fixed heads) carries steady uniform flow along x; the inflow column holds
// C0 and feeds it into the channel. Its concentration along the middle row is
// compared with analytical solutions of the advection-dispersion equation
// (Ogata-Banks and the flux-inlet solution), with retardation, and with the
// steady profile of first-order decay; its chemical mass balance with the
// bound the profile comparison implies. A second data set with a transport
// subgrid, wells, leakage, recharge and an inactive island checks the particle
// store after every move, and the two solutes given the same data.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "input/readin_dataset.hpp"
#include "model/solute.hpp"
#include "transport/transport.hpp"
#include "transport_rig.hpp"

namespace tmx::test {
namespace {

using testing::DataSet;
using testing::Harness;

std::string num(double v) {
  std::ostringstream s;
  s << std::setprecision(12) << v;
  return s.str();
}

// ---------------------------------------------------------------------------
// Analytical solutions, C / C0 at distance x (ft) from the inlet after t (s),
// for pore velocity v and dispersion coefficient D, the medium initially clean.

// Ogata-Banks: the inlet held at C0.
double fixed_inlet(double x, double t, double v, double D) {
  const double s = 2 * std::sqrt(D * t);
  return 0.5 * std::erfc((x - v * t) / s) + 0.5 * std::exp(v * x / D) * std::erfc((x + v * t) / s);
}

// The inlet fed the mass flux v C0 (van Genuchten and Alves 1982, case A2).
double flux_inlet(double x, double t, double v, double D) {
  const double s = 2 * std::sqrt(D * t);
  return 0.5 * std::erfc((x - v * t) / s) +
         std::sqrt(v * v * t / (std::numbers::pi * D)) *
             std::exp(-(x - v * t) * (x - v * t) / (4 * D * t)) -
         0.5 * (1 + v * x / D + v * v * t / D) * std::exp(v * x / D) * std::erfc((x + v * t) / s);
}

using Profile = std::function<double(double)>;  // C / C0 against x, ft

// Largest |C'| and |C''| of a profile over [0, L], by central differences on
// a grid a hundred times finer than the cells.
struct Slopes {
  double first = 0, second = 0;
};
Slopes slopes(const Profile& c, double L, double dx) {
  Slopes s;
  const double h = dx / 100;
  for (double x = h; x < L; x += h) {
    s.first = std::max(s.first, std::fabs(c(x + h) - c(x - h)) / (2 * h));
    s.second = std::max(s.second, std::fabs(c(x + h) - 2 * c(x) + c(x - h)) / (h * h));
  }
  return s;
}

// ---------------------------------------------------------------------------
// The channel: NX columns by 5 rows, the channel itself columns 2 to NX - 1 of
// rows 2 to 4 (the outer ring is inactive). Transmissivity 0.01 ft2/s over
// 10 ft (K = 1E-3 ft/s), porosity 0.25. Column 2 (code 1) and column NX - 1
// (code 2) have leakance 1/s, large enough to pin their heads to the source
// bed's, 0.25 ft per column apart: a gradient of 0.01 and a pore velocity of
// 4E-5 ft/s. Column 2 starts at C0 and its leakage carries C0. Steady flow,
// nine particles per node.
struct Channel {
  int NX = 102;
  double XDEL = 25;  // ft, also YDEL
  float C0 = 10;
  float BETA = 25, DLTRAT = 0.1f, CELDIS = 0.5f;
  double PINT = 1.0;
  float DK = 0, RHOB = 0, THALF = 0;
  int NTIM = 4;
  double TOL = 1e-10;  // the source column's leakage is a head difference of some 1E-6 ft

  std::string text() const {
    DataSet d;
    d.title = "UNIFORM FLOW ALONG A CHANNEL FROM A CONTAMINATED INFLOW COLUMN";
    d.NTIM = NTIM;
    d.NX = NX;
    d.NY = 5;
    d.NPMAX = 12000;
    d.NPNT = NTIM;
    d.ITMAX = 2000;
    d.NPTPND = 9;
    d.NCODES = 2;
    d.IREACT = 1;
    d.params = num(PINT) + " " + num(TOL) + " 0.25 " + num(BETA) + " 0. 1. 86400. " + num(XDEL) +
               " " + num(XDEL) + " " + num(DLTRAT) + " " + num(CELDIS) + " 1.";
    d.reaction = num(DK) + " " + num(RHOB) + " " + num(THALF) + " 0. 0.";
    d.trans = "0 0.01";
    d.thick = "0 10.";
    d.rech = "0 0.";
    d.nodeid = "1 1\n" + rows([&](int ix, int iy) {
                 if (iy == 1 || iy == 5) return std::string("0");
                 return std::string(ix == 2 ? "1" : ix == NX - 1 ? "2" : "0");
               });
    d.codes = {"1 1.0 " + num(C0) + " 0. 0. 0", "2 1.0 0. 0. 0. 0"};
    d.wt = "1 1.\n" + rows([&](int ix, int iy) {
             if (iy == 1 || iy == 5 || ix == 1 || ix == NX) return std::string("0");
             return num(100 + 0.25 * (NX - 1 - ix));
           });
    d.conc = "1 1.\n" + rows([&](int ix, int iy) {
               return std::string(ix == 2 && iy >= 2 && iy <= 4 ? num(C0) : "0");
             });
    d.oxy = "0 0.";
    return d.text();
  }

  template <class F>
  std::string rows(F value) const {
    std::string r;
    for (int iy = 1; iy <= 5; ++iy) {
      for (int ix = 1; ix <= NX; ++ix) r += (ix > 1 ? " " : "") + value(ix, iy);
      r += "\n";
    }
    return r;
  }
};

// A finished channel run and what the flow gives the references.
struct ChannelRun {
  Channel ch;
  std::unique_ptr<Harness> h;
  double v = 0;  // pore velocity from the heads, ft/s
  double D = 0;  // longitudinal dispersion BETA v, ft2/s
  double t = 0;  // elapsed time, s
  double Q = 0;  // flow along the channel, ft3/s

  explicit ChannelRun(const Channel& c) : ch(c), h(std::make_unique<Harness>(c.text())) {
    simulate(h->run);
    const Model& m = h->run.m;
    t = m.SUMT;
    // The heads must fall linearly along every row: the face gradients agree
    // to within the solver's closure, 2 TOL per face.
    const int last = ch.NX - 1;
    const double g = (m.HK(2, 3) - m.HK(last, 3)) / ((last - 2) * m.XDEL);
    for (int iy = 2; iy <= 4; ++iy)
      for (int ix = 2; ix < last; ++ix)
        EXPECT_NEAR((m.HK(ix, iy) - m.HK(ix + 1, iy)) / m.XDEL, g, 2 * ch.TOL / m.XDEL)
            << ix << "," << iy;
    const double K = m.PERM(3, 3);
    v = K * g / double{m.POROS};
    D = double{m.BETA} * v;
    Q = K * double{m.THCK(3, 3)} * g * 3 * m.YDEL;
    // The same flow enters by leakage through the inflow column, a head
    // difference of Q / 3 / (LEAK AREA) = 4E-6 ft per cell that the closure
    // TOL = 1E-10 ft resolves to 2.5E-5 of itself.
    double leak = 0;
    for (int iy = 2; iy <= 4; ++iy) leak += (m.WT(2, iy) - m.HK(2, iy)) * m.LEAK(2, iy) * m.AREA;
    EXPECT_NEAR(leak, Q, 1e-4 * Q);
  }
  const Model& m() const { return h->run.m; }
  double conc(int ix) const { return m().CONC(ix, 3); }  // middle row, mg/l
};

// The channel's source column spans [1.5, 2.5] in grid units and discharges
// through the face at 2.5: the inlet of the references.
constexpr double INLET = 2.5;

// Compares the middle row from column 3 to six columns before the outflow
// column with C0 times a reference profile; a failure prints the table.
void expect_profile(const ChannelRun& r, const Profile& ref, double tol, const std::string& what) {
  std::ostringstream table;
  table << what << ", tolerance " << tol
        << " mg/l\n    ix        x ft     simulated      expected    difference\n";
  bool ok = true;
  for (int ix = 3; ix <= r.ch.NX - 7; ++ix) {
    const double x = (ix - INLET) * r.ch.XDEL;
    const double sim = r.conc(ix), exp = double{r.ch.C0} * ref(x), d = sim - exp;
    const bool bad = std::fabs(d) > tol;
    ok = ok && !bad;
    table << std::setw(6) << ix << std::setw(12) << x << std::setw(14) << sim << std::setw(14)
          << exp << std::setw(14) << d << (bad ? "  <--" : "") << "\n";
  }
  EXPECT_TRUE(ok) << table.str();
}

// The position of the C0/2 crossing along the middle row, in grid units,
// interpolated linearly between the two nodes around it.
double crossing(const ChannelRun& r) {
  const double half = double{r.ch.C0} / 2.0;
  for (int ix = 3; ix < r.ch.NX - 1; ++ix)
    if (r.conc(ix) >= half && r.conc(ix + 1) < half)
      return ix + (r.conc(ix) - half) / (r.conc(ix) - r.conc(ix + 1));
  ADD_FAILURE() << "no crossing of C0/2";
  return 0;
}

// ---------------------------------------------------------------------------
// Tolerance of a profile comparison, in units of C0, derived from the grid,
// the move length and the particles:
//   - the inlet: the source column is a whole cell, fed over its area; where
//     the equivalent inlet sits within it is uncertain by half a cell,
//     shifting the profile by up to dx/2: (dx/2) max|C'|;
//   - the particles: a cell's concentration is the mean of the particles in
//     it, which sit anywhere in the cell (nine to a node at the start, more or
//     fewer once the inflow column has replaced its leaving particles), so the
//     mean stands for the profile somewhere within half a cell of the node:
//     another (dx/2) max|C'|;
//   - the cell average against the value at the node: (dx^2/24) max|C''|;
//   - second-order errors of the explicit central differences of dispersion
//     and of splitting each move (CELDIS cells at most) into a particle move
//     and a time-centred update: ((dx/s)^2 + (CELDIS dx/s)^2) / 4 with
//     s = 2 sqrt(D t), the width of the front.
double profile_tolerance(const ChannelRun& r, const Profile& ref) {
  const double dx = r.ch.XDEL, L = (r.ch.NX - 2) * dx;
  const Slopes sl = slopes(ref, L, dx);
  const double s = 2 * std::sqrt(r.D * r.t);
  const double celdis = r.ch.CELDIS;
  return dx * sl.first + dx * dx / 24 * sl.second +
         (dx * dx + celdis * dx * celdis * dx) / (4 * s * s);
}

// The inflow column feeds the channel the mass flux v C0 (its leakage, at C0)
// and does not hold the inlet at C0: its concentration falls while the
// profile beside it is steep, and dispersion carries no extra mass in. So the
// flux-inlet solution describes the channel; Ogata-Banks differs from it by
// at most max|C_fixed - C_flux| over the channel, which its tolerance adds.
TEST(Verification, UniformFlowMatchesTheAnalyticalProfiles) {
  const ChannelRun r{Channel{}};
  const double v = r.v, D = r.D, t = r.t;
  // Guard the premises: the front lies in mid-channel, many cells wide.
  ASSERT_GT(v * t, 40 * r.ch.XDEL);
  ASSERT_GT(2 * std::sqrt(D * t), 10 * r.ch.XDEL);

  const Profile flux = [&](double x) { return flux_inlet(x, t, v, D); };
  const Profile fixed = [&](double x) { return fixed_inlet(x, t, v, D); };
  const double tol_flux = profile_tolerance(r, flux);
  double inlet_kind = 0;
  for (double x = 0; x < (r.ch.NX - 2) * r.ch.XDEL; x += r.ch.XDEL / 10)
    inlet_kind = std::max(inlet_kind, std::fabs(fixed(x) - flux(x)));
  const double tol_fixed = profile_tolerance(r, fixed) + inlet_kind;

  expect_profile(r, flux, double{r.ch.C0} * tol_flux, "flux inlet");
  expect_profile(r, fixed, double{r.ch.C0} * tol_fixed, "Ogata-Banks");
}

// The position of the C0/2 crossing of the flux-inlet solution, ft, by bisection.
double half_point(double t, double v, double D, double L) {
  double lo = 0, hi = L;
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (flux_inlet(mid, t, v, D) >= 0.5 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// Retardation RF = 2 (DK RHOB / POROS = 0.25 * 1 / 0.25 = 1) slows the
// particles, the dispersion and the inflow column's flushing alike, so the
// retarded channel at time t is the plain channel at t / RF: the front
// travels v t / RF. The reference is that travel; its tolerance:
//   - the inlet and the particles, half a cell each, as for the profiles: dx;
//   - dispersion moves the C0/2 point of the flux-inlet solution off v t / RF
//     by |x_half - v t / RF| (computed from that solution);
//   - the crossing is found by linear interpolation between two nodes, which
//     is off by at most (dx^2 / 8) max|C''| / |C'| there.
// The difference of the two travels has the same inlet in both runs, so only
// the particles' half cell in each enters: again dx, with the two dispersive
// offsets and the two interpolation errors.
TEST(Verification, RetardationHalvesTheFrontsTravel) {
  Channel c;
  const ChannelRun plain{c};
  c.DK = 0.25f;
  c.RHOB = 1;
  const ChannelRun retarded{c};
  ASSERT_EQ(retarded.m().RF, 2.0f);
  ASSERT_EQ(plain.v, retarded.v);
  ASSERT_EQ(plain.t, retarded.t);

  const double dx = c.XDEL, L = (c.NX - 2) * dx, v = plain.v, D = plain.D, t = plain.t;
  double travel[3] = {}, offset[3] = {}, interp[3] = {};
  for (int rf : {1, 2}) {
    const ChannelRun& r = rf == 1 ? plain : retarded;
    travel[rf] = (crossing(r) - INLET) * dx;
    const double vr = v / rf, Dr = D / rf;
    const double xh = half_point(t, vr, Dr, L);
    offset[rf] = xh - vr * t;
    const Profile p = [&](double x) { return flux_inlet(x, t, vr, Dr); };
    const double slope = std::fabs(p(xh + 0.5) - p(xh - 0.5));
    interp[rf] = dx * dx / 8 * slopes(p, L, dx).second / slope;
    SCOPED_TRACE("RF = " + std::to_string(rf));
    EXPECT_NEAR(travel[rf], v * t / rf, dx + std::fabs(offset[rf]) + interp[rf]);
  }
  EXPECT_NEAR(travel[1] - travel[2], v * t / 2,
              dx + std::fabs(offset[1] - offset[2]) + interp[1] + interp[2]);
}

// First-order decay, run to steady state: the profile falls as exp(-k x) with
// k = (sqrt(v^2 + 4 D lambda) - v) / (2 D), whatever the inlet does, so the
// ratio of each cell to column 3 is compared, free of the inlet's position:
//   ln(C(ix) / C(3)) = -k (ix - 3) dx.
// Tolerance of the logarithm:
//   - the particles: each of the two cells stands for a point within half a
//     cell of its node, k dx / 2 each: k dx;
//   - what is left of the transient after t, the larger of
//     erfc((u t - x) / s) / 2 and exp(u x / D) erfc((x + u t) / s) / 2 relative
//     to the steady profile (u = sqrt(v^2 + 4 D lambda), s = 2 sqrt(D t)),
//     taken at the farthest cell compared;
//   - the outflow column, where the profile bends over a length D / v = BETA:
//     ten cells away, exp(-10 dx / BETA);
//   - the central differences of dispersion, which see k^2 (1 + (k dx)^2 / 12)
//     instead of k^2: a relative change of k of (k dx)^2 / 12, times k x.
TEST(Verification, FirstOrderDecayReachesTheSteadyProfile) {
  Channel c;
  c.THALF = 8.0e6f;
  c.PINT = 3;
  const ChannelRun r{c};
  const double dx = c.XDEL, v = r.v, D = r.D, t = r.t;
  const double lambda = std::log(2.0) / double{c.THALF};
  const double u = std::sqrt(v * v + 4 * D * lambda);
  const double k = (u - v) / (2 * D);
  const int last = c.NX - 1 - 10;
  const double xl = (last - INLET) * dx, s = 2 * std::sqrt(D * t);
  const double transient = std::max(0.5 * std::erfc((u * t - xl) / s),
                                    0.5 * std::exp(u * xl / D) * std::erfc((xl + u * t) / s));
  ASSERT_LT(transient, 1e-3);
  const double outflow = std::exp(-10 * dx / double{c.BETA});

  std::ostringstream table;
  table << "    ix   ln(C/C3) simulated      expected    difference     tolerance\n";
  bool ok = true;
  for (int ix = 4; ix <= last; ++ix) {
    const double x = (ix - 3) * dx;
    const double sim = std::log(r.conc(ix) / r.conc(3)), exp = -k * x;
    const double tol = k * dx + transient + outflow + k * dx * k * dx / 12 * k * x;
    const bool bad = !(std::fabs(sim - exp) <= tol);
    ok = ok && !bad;
    table << std::setw(6) << ix << std::setw(22) << sim << std::setw(14) << exp << std::setw(14)
          << sim - exp << std::setw(14) << tol << (bad ? "  <--" : "") << "\n";
  }
  EXPECT_TRUE(ok) << table.str();
}

// The chemical mass balance of the plain channel. The residual RES = CMNET -
// CMSTOR is the mass the leakage brought in (C0 Q t) less the change of mass
// dissolved: what the particles misplace. The profile comparison allows the
// channel's front to stand anywhere within half a cell of the inlet's place
// and half a cell of each node; moving a front that falls from C0 to 0 by dx
// changes the mass it holds by C0 POROS b dx W (W = 3 YDEL, the channel's
// width). So |RES| <= C0 POROS b dx W, and with TIN = C0 Q t = C0 POROS b W
// v t the printed error is at most 100 dx / (v t) percent.
TEST(Verification, MassBalanceOfTheChannel) {
  const ChannelRun r{Channel{}};
  const Model& m = r.m();
  const double limit = 100 * r.ch.XDEL / (r.v * r.t);
  // The leakage brought C0 Q t in: summed in single precision over some 330
  // terms (3 cells, 110 moves; 330 u = 2E-5) from a leakage within 1E-4 of Q.
  EXPECT_NEAR(m.CMBIN, double{r.ch.C0} * r.Q * r.t, 2e-4 * double{r.ch.C0} * r.Q * r.t);
  const double res =
      double{m.CMNET} - double{m.CMSTOR} + double{m.CMRAD} + double{m.CMANA} + double{m.CMREA};
  const double e1 = 100 * res / (double{m.CMBIN} - double{m.CMPIN});
  EXPECT_LE(std::fabs(e1), limit) << "RES = " << res;
  // The report's last contaminant balance prints the same error: five digits
  // (1E12.5), from a residual that cancels to some 1/200 of the fluxes in
  // single precision (relative error 200 u = 1.2E-5).
  const auto lines = r.h->report_lines();
  std::string printed;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    if (lines[k].find("MASS BALANCE RESIDUAL  = ") != std::string::npos &&
        lines[k + 1].find("ERROR  (AS PERCENT)    = ") != std::string::npos)
      printed = lines[k + 1];
  ASSERT_FALSE(printed.empty());
  const double shown = std::stod(printed.substr(printed.find('=') + 1));
  EXPECT_LE(std::fabs(shown), limit) << printed;
  EXPECT_NEAR(shown, e1, 1e-4 * std::fabs(e1) + 1e-9) << printed;
}

// ---------------------------------------------------------------------------
// A field with every kind of particle traffic: 14 by 12 cells of 100 ft with
// the transport subgrid (3,2)-(12,11), so particles leave through its right
// edge and enter through its left; inflow column 2 and outflow column 13 of
// leakance 1/s outside it; an inactive island (7,5), (7,6), (8,6) inside it
// that particles are reflected from; a pumping well at (10,4) and an
// injection well at (5,8); a leaky discharge patch (9,9), (10,9) and a leaky
// source (4,10), both of leakance 0.1 (absorbing and replacing particles);
// recharge carrying solute at (6,3), (7,3). Transient flow, two periods, the
// second doubling the pumping.
struct Field {
  bool twins = false;  // oxygen given the contaminant's data, no retardation or decay
  int NPMAX = 3000;

  static bool island(int ix, int iy) {
    return (ix == 7 && (iy == 5 || iy == 6)) || (ix == 8 && iy == 6);
  }
  static bool active(int ix, int iy) {
    return ix >= 2 && ix <= 13 && iy >= 2 && iy <= 11 && !island(ix, iy);
  }

  std::string text() const {
    DataSet d;
    d.title = "PARTICLE TRAFFIC: WELLS, LEAKAGE, RECHARGE, A SUBGRID AND AN ISLAND";
    d.NTIM = 5;
    d.NPMP = 2;
    d.NX = -14;
    d.NY = 12;
    d.NPMAX = NPMAX;
    d.NITP = 5;
    d.ITMAX = 300;
    d.NREC = 2;
    d.NPTPND = 8;
    d.NCODES = 5;
    d.IREACT = 1;
    d.subgrid = "3 2 12 11";
    d.params = "0.2 0.0001 0.25 20. 0.0005 1.5 864000. 100. 100. 0.3 0.5 1.";
    // THALF = -1 gives no decay (DECAY is 0 unless THALF > 0) while making the
    // contaminant's source term use the geometric mean as oxygen's always does.
    d.reaction = twins ? "0. 0. -1. 0. 0." : "0.1 1.6 1.0E7 0.01 0.";
    const auto ox = [&](const char* same, const char* own) {
      return std::string(twins ? same : own);
    };
    d.wells = {"10 4 0.002 0. 0.", "5 8 -0.001 50. " + ox("50.", "8.")};
    d.trans = "1 0.01\n" + grid(14, 12, [](int ix, int iy) { return island(ix, iy) ? 0.0 : 1.0; });
    d.thick = "0 10.";
    d.rech = "0 0.";
    d.nodeid = "1 1\n" + grid(14, 12, [](int ix, int iy) {
                 if (!active(ix, iy)) return 0.0;
                 if (ix == 2) return 1.0;
                 if (ix == 13) return 2.0;
                 if (iy == 9 && (ix == 9 || ix == 10)) return 3.0;
                 if (ix == 4 && iy == 10) return 4.0;
                 if (iy == 3 && (ix == 6 || ix == 7)) return 5.0;
                 return 0.0;
               });
    d.codes = {"1 1.0 10. " + ox("10.", "4.") + " 0. 0", "2 1.0 0. 0. 0. 0", "3 0.1 0. 0. 0. 0",
               "4 0.1 20. " + ox("20.", "6.") + " 0. 0",
               "5 0. 5. " + ox("5.", "2.") + " -1.0E-8 1"};
    d.wt = "1 1.\n" + grid(14, 12, [](int ix, int iy) {
             if (!active(ix, iy)) return 0.0;
             const double base = 100 + (13 - ix);
             if (iy == 9 && (ix == 9 || ix == 10)) return base - 3;
             if (ix == 4 && iy == 10) return base + 3;
             return base;
           });
    const auto plume = [](int ixs, int iys) {
      const int ix = ixs + 2, iy = iys + 1;
      if (island(ix, iy)) return 0.0;
      return ix >= 4 && ix <= 6 && iy >= 5 && iy <= 7 ? 8.0 : 1.0;
    };
    d.conc = "1 1.\n" + grid(10, 10, plume);
    d.oxy = twins ? d.conc : "0 3.";
    d.later = "1\n5 1 5 300 1 0 0 0 0 0 0.2 1.5 864000.\n10 4 0.004 0. 0.\n";
    return d.text();
  }

  template <class F>
  static std::string grid(int nx, int ny, F value) {
    std::string r;
    for (int iy = 1; iy <= ny; ++iy) {
      for (int ix = 1; ix <= nx; ++ix) r += (ix > 1 ? " " : "") + num(value(ix, iy));
      r += "\n";
    }
    return r;
  }
};

// The driver's loops with a transport step of our own, calling `after` once
// after each solute's move; the reaction runs unless `react` is false.
void run_field(Harness& h, bool react, const std::function<void(Run&, bool contaminant)>& after) {
  Procedures p = Procedures::standard();
  p.transport = [&](Run& run) {
    Model& m = run.m;
    m.SUMTCH = static_cast<float>(m.SUMT - m.TIM[static_cast<std::size_t>(m.N)]);
    const int32_t moves = m.NMOV;
    for (m.IMOV = 1; m.IMOV <= moves; ++m.IMOV) {
      const float clock = m.SUMTCH;
      MOVPT(run, clock);
      after(run, true);
      if (m.OXYGEN) {
        MOVPT1(run, clock);
        after(run, false);
      }
      if (react) REACT(run);
    }
    m.IMOV = moves;
  };
  simulate(h.run, p);
}

// After every move of either solute: every particle in an active subgrid
// cell, the free list naming only empty slots and none twice, no slot in use
// above NP. The run must also have used what it is meant to test: the store
// grew with replacements, and particles were removed (absorbed or leaving the
// subgrid), their slots listed above the 250 reserved ones.
TEST(Verification, ParticleStoresStayConsistentAfterEveryMove) {
  Harness h(Field{}.text());
  int moves = 0, grown = 0, removed = 0;
  run_field(h, /*react=*/true, [&](tmx::Run& run, bool contaminant) {
    Model& m = run.m;
    Solute s = contaminant ? tmx::contaminant(m) : tmx::oxygen(m);
    const std::string where = std::string(contaminant ? "contaminant" : "oxygen") + " period " +
                              std::to_string(m.KPER) + " step " + std::to_string(m.N) + " move " +
                              std::to_string(m.IMOV);
    expect_consistent_store(m, s, where);
    ++moves;
    if (s.NP > RESERVED + 1 + m.NCSUB * m.NPTPND) ++grown;
    for (int k = 1; k <= MAXFREE; ++k)
      if (s.IFREE[static_cast<std::size_t>(k)] > RESERVED) {
        ++removed;
        break;
      }
  });
  EXPECT_EQ(h.run.m.KPER, 3);  // both periods ran to their end
  EXPECT_GE(moves, 20);
  EXPECT_GT(grown, 0);
  EXPECT_GT(removed, 0);
}

// The two solutes given identical data are one algorithm: move for move, the
// cell concentrations, the particle stores and the mass balances agree bit
// for bit. The reaction would consume both, so it does not run here.
TEST(Verification, SolutesGivenTheSameDataStayIdentical) {
  Harness h(Field{true}.text());
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  int compared = 0;
  run_field(h, /*react=*/false, [&](tmx::Run& run, bool contaminant) {
    if (contaminant) return;
    const Model& m = run.m;
    SCOPED_TRACE("period " + std::to_string(m.KPER) + " step " + std::to_string(m.N) + " move " +
                 std::to_string(m.IMOV));
    ++compared;
    ASSERT_EQ(m.NP, m.NP1);
    for (int ip = 1; ip <= m.NP; ++ip) {
      const ParticleSlot& a = m.PART[static_cast<std::size_t>(ip)];
      const ParticleSlot& b = m.PARTO[static_cast<std::size_t>(ip)];
      ASSERT_TRUE(bits(a.x) == bits(b.x) && bits(a.r) == bits(b.r) && bits(a.c) == bits(b.c))
          << "slot " << ip << ": (" << a.x << "," << a.r << "," << a.c << ") against (" << b.x
          << "," << b.r << "," << b.c << ")";
    }
    ASSERT_EQ(m.KPOS, m.KPOSO);
    ASSERT_EQ(m.IFREE, m.IFREEO);
    for (int ixs = 1; ixs <= m.NMX; ++ixs)
      for (int iys = 1; iys <= m.NMY; ++iys) {
        ASSERT_EQ(bits(m.CONC(ixs, iys)), bits(m.CONCO(ixs, iys))) << ixs << "," << iys;
        ASSERT_EQ(m.NPOLD(ixs, iys), m.NPOLDO(ixs, iys)) << ixs << "," << iys;
      }
    EXPECT_EQ(bits(m.CMPRES), bits(m.OMPRES));
    EXPECT_EQ(bits(m.CMCHG), bits(m.OMCHG));
    EXPECT_EQ(bits(m.CMSTOR), bits(m.OMSTOR));
    EXPECT_EQ(bits(m.CMPIN), bits(m.OMPIN));
    EXPECT_EQ(bits(m.CMPOUT), bits(m.OMPOUT));
    EXPECT_EQ(bits(m.CMBIN), bits(m.OMBIN));
    EXPECT_EQ(bits(m.CMBOUT), bits(m.OMBOUT));
    EXPECT_EQ(bits(m.CMNET), bits(m.OMNET));
  });
  EXPECT_EQ(h.run.m.KPER, 3);
  EXPECT_GE(compared, 10);
  EXPECT_TRUE(h.run.m.OXYGEN);
}

}  // namespace
}  // namespace tmx::test
