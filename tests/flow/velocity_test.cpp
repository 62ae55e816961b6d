// Velocities, the transport time increment and the dispersion coefficients,
// checked against values worked out by hand from the heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "flow/flow_rig.hpp"
#include "model/errors.hpp"

namespace tmx::test {
namespace {

// An 8 x 6 aquifer (interior 2..7 by 2..5) with PERM = 1e-4 ft/s, POROS 0.25,
// heads falling 0.5 ft per cell in x: every face between active cells carries
// u = 1e-4 * 0.005 / 0.25 = 2e-6 ft/s.
constexpr double U = 1e-4 * 0.005 / 0.25;

void x_gradient(Rig& r) {
  Model& m = r.m;
  r.uniform(1e-3, 10);
  m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= m.NY; ++iy)
    for (int ix = 1; ix <= m.NX; ++ix) m.HK(ix, iy) = 100 - 0.5 * ix;
  m.KPER = 1;
  m.N = 1;
  m.TIM[1] = 86400;
}

TEST(Velocity, UniformGradientGivesEqualNodeAndFaceVelocities) {
  Rig r(8, 6);
  x_gradient(r);
  velocity_and_stability(r.run);
  const Model& m = r.m;
  for (int iy = 2; iy <= 5; ++iy) {
    for (int ix = 3; ix <= 6; ++ix) EXPECT_NEAR(m.VX(ix, iy), U, U * 1e-6) << ix << "," << iy;
    for (int ix = 2; ix <= 6; ++ix) {
      EXPECT_NEAR(m.VXBD(ix, iy), U, U * 1e-6) << ix << "," << iy;
      EXPECT_FLOAT_EQ(m.VXBD(ix, iy), m.VX(4, 3));
    }
    for (int ix = 2; ix <= 7; ++ix) {
      EXPECT_EQ(m.VY(ix, iy), 0.0f);
      EXPECT_EQ(m.VYBD(ix, iy), 0.0f);
    }
    // One-sided differences next to the closed ring: half the open face.
    EXPECT_FLOAT_EQ(m.VX(2, iy), 0.5f * m.VXBD(2, iy));
    EXPECT_FLOAT_EQ(m.VX(7, iy), 0.5f * m.VXBD(6, iy));
    EXPECT_EQ(m.VXBD(7, iy), 0.0f);  // face toward the ring
    EXPECT_EQ(m.VX(1, iy), 0.0f);    // inactive cells are never written
  }
  EXPECT_FLOAT_EQ(m.VMAX, static_cast<float>(U));
  EXPECT_FLOAT_EQ(m.VMXBD, static_cast<float>(U));
  EXPECT_EQ(m.VMAY, 1.0E-10f);
  EXPECT_EQ(m.VMYBD, 1.0E-10f);
}

TEST(Velocity, NodeBetweenTwoInactiveCellsHasNoXVelocity) {
  Rig r(8, 6);
  x_gradient(r);
  for (int iy = 2; iy <= 5; ++iy) {
    r.m.THCK(4, iy) = 0;
    r.m.THCK(6, iy) = 0;
    r.m.PERM(4, iy) = 0;
    r.m.PERM(6, iy) = 0;
  }
  velocity_and_stability(r.run);
  for (int iy = 2; iy <= 5; ++iy) {
    EXPECT_EQ(r.m.VX(5, iy), 0.0f);
    EXPECT_EQ(r.m.VXBD(5, iy), 0.0f);
    EXPECT_EQ(r.m.VXBD(4, iy), 0.0f);
    // Left of the gap: open face on the left only.
    EXPECT_FLOAT_EQ(r.m.VX(3, iy), 0.5f * r.m.VXBD(2, iy));
  }
}

TEST(Velocity, FaceBetweenTwoZeroPermeabilitiesIsClosedNotUndefined) {
  Rig r(8, 6);
  x_gradient(r);
  // An active cell without transmissivity beside an inactive one: both
  // permeabilities of their face are 0.
  r.m.PERM(7, 3) = 0;
  r.m.PERM(6, 3) = 0;
  velocity_and_stability(r.run);
  EXPECT_EQ(r.m.VXBD(7, 3), 0.0f);
  EXPECT_EQ(r.m.VXBD(6, 3), 0.0f);
  EXPECT_EQ(r.m.VX(7, 3), 0.0f);  // its own permeability is 0
  EXPECT_TRUE(std::isfinite(r.m.VMAX));
}

// 9 x 8 grid, subgrid (3,3)..(5,4): the widened area is columns 2..6, rows 2..5.
void flat_with_subgrid(Rig& r) {
  r.uniform(1e-3, 10);
  r.finish_input(50);
  set_subgrid(r.m, 3, 3, 5, 4);
  r.m.N = 1;
  r.m.TIM[1] = 3600;
}

TEST(Velocity, MaximaCoverOnlyTheWidenedTransportArea) {
  {
    Rig r(9, 8);
    flat_with_subgrid(r);
    velocity_and_stability(r.run);
    for (float v : {r.m.VMAX, r.m.VMAY, r.m.VMXBD, r.m.VMYBD}) EXPECT_EQ(v, 1.0E-10f);  // no flow
  }
  {
    // A mound at (7, 6): every velocity it causes lies in column 7 or row 6 or
    // beyond, all outside the widened area.
    Rig r(9, 8);
    flat_with_subgrid(r);
    r.m.HK(7, 6) = 60;
    velocity_and_stability(r.run);
    EXPECT_GT(std::fabs(r.m.VX(6, 6)), 0.0f);
    for (float v : {r.m.VMAX, r.m.VMAY, r.m.VMXBD, r.m.VMYBD}) EXPECT_EQ(v, 1.0E-10f);
  }
  {
    // A mound at (6, 5), in the one-cell margin: it counts.
    Rig r(9, 8);
    flat_with_subgrid(r);
    r.m.HK(6, 5) = 60;
    velocity_and_stability(r.run);
    EXPECT_EQ(r.m.VMAX, std::fabs(r.m.VX(5, 5)));
    EXPECT_EQ(r.m.VMAY, std::fabs(r.m.VY(6, 4)));
    EXPECT_EQ(r.m.VMXBD, std::fabs(r.m.VXBD(5, 5)));
    EXPECT_EQ(r.m.VMYBD, std::fabs(r.m.VYBD(6, 4)));
  }
  {
    // Without a subgrid record the widened area is the whole grid.
    Rig r(9, 8);
    r.uniform(1e-3, 10);
    r.finish_input(50);
    r.m.N = 1;
    r.m.TIM[1] = 3600;
    r.m.HK(8, 7) = 60;
    velocity_and_stability(r.run);
    EXPECT_EQ(r.m.VMAX, std::fabs(r.m.VX(7, 7)));
  }
}

// ---------------------------------------------------------------------------
// Transport time increment.

TEST(TimeIncrement, StepOfExactlyTwoIncrementsTakesThreeMoves) {
  // CELDIS 0.5 of 100 ft at u = 2e-6 ft/s gives TIMV = 2.5e7 s, formed from
  // the REAL maxima of a first call.
  for (double k : {2.0, 2.5}) {
    Rig r(8, 6);
    x_gradient(r);
    r.m.CELDIS = 0.5f;
    velocity_and_stability(r.run);
    const float timv =
        static_cast<float>(std::min(0.5 * 100 / double{r.m.VMAX}, 0.5 * 100 / double{r.m.VMXBD}));
    EXPECT_NEAR(timv, 2.5e7, 10);
    r.m.TIM[1] = k * double{timv};
    velocity_and_stability(r.run);
    EXPECT_EQ(r.m.NMOV, 3) << "TIM(N) = " << k << " TIMV";
    EXPECT_EQ(r.m.TIMV, static_cast<float>(r.m.TIM[1] / 3));
  }
}

TEST(TimeIncrement, NoInflowAndSlowFlowTakeTheWholeStepInOneMove) {
  Rig r(8, 6);
  x_gradient(r);
  r.m.TIM[1] = 3600;
  velocity_and_stability(r.run);
  EXPECT_EQ(r.m.NMOV, 1);
  EXPECT_EQ(r.m.TIMV, 3600.0f);
}

TEST(TimeIncrement, RetardationHalvesTheSoluteMaximaButNotTheIncrement) {
  Rig plain(8, 6), retarded(8, 6);
  x_gradient(plain);
  x_gradient(retarded);
  plain.m.TIM[1] = retarded.m.TIM[1] = 1.1e8;
  retarded.m.RF = 2;
  velocity_and_stability(plain.run);
  velocity_and_stability(retarded.run);
  EXPECT_EQ(retarded.m.VMAX, plain.m.VMAX / 2);
  EXPECT_EQ(retarded.m.VMXBD, plain.m.VMXBD / 2);
  EXPECT_EQ(retarded.m.VMAY, 1.0E-10f / 2);
  // The increment follows the unretarded (oxygen) velocities.
  EXPECT_EQ(retarded.m.NMOV, plain.m.NMOV);
  EXPECT_EQ(retarded.m.TIMV, plain.m.TIMV);
  EXPECT_EQ(plain.m.NMOV, 5);  // INT(1.1e8 / 2.5e7) = 4, plus one
}

TEST(TimeIncrement, InjectionInsideTheWidenedAreaLimits) {
  // Injection of 0.01 ft3/s into a cell of 100 x 100 ft, 10 ft thick, POROS
  // 0.25: q = -1e-6 ft/s, t = 0.25 * 10 / 1e-6 = 2.5e6 s. Flow is flat.
  Rig r(9, 8);
  flat_with_subgrid(r);
  r.m.POROS = 0.25f;
  r.m.WELL(4, 4) = -0.01;
  r.m.TIM[1] = 1.1e7;
  velocity_and_stability(r.run);
  EXPECT_EQ(r.m.NMOV, 5);  // INT(1.1e7 / 2.5e6) + 1
  EXPECT_EQ(r.m.TIMV, static_cast<float>(1.1e7 / 5));

  // The same well outside the widened area (column 7) never limits.
  Rig out(9, 8);
  flat_with_subgrid(out);
  out.m.POROS = 0.25f;
  out.m.WELL(7, 4) = -0.01;
  out.m.TIM[1] = 1.1e7;
  velocity_and_stability(out.run);
  EXPECT_EQ(out.m.NMOV, 1);
}

// A step may take up to MAXMOV moves. Beyond that, or when an increment
// leaves nothing to divide by, the run stops naming the step, the criterion,
// the value behind it and what to change.
TEST(TimeIncrement, TooManyMovesStopTheRunNamingTheCriterion) {
  // The uniform gradient: TIMV (CELDIS) = 0.5 x 100 / 2e-6 = 2.5e7 s.
  const auto celdis = [](Rig& r, double tim) {
    x_gradient(r);
    r.m.TIM[1] = tim;
  };
  // A well injecting 0.01 ft3/s into cell (4,4), 100 x 100 ft, 10 ft thick,
  // POROS 0.25: the pore water is displaced in 0.25 x 10 / 1e-6 = 2.5e6 s.
  const auto injection = [](Rig& r, double tim, float thick) {
    flat_with_subgrid(r);
    r.m.KPER = 1;
    r.m.POROS = 0.25f;
    r.m.WELL(4, 4) = -0.01;
    r.m.THCK(4, 4) = thick;
    r.m.TIM[1] = tim;
  };
  struct Case {
    const char* name;
    std::function<void(Rig&)> set;
    const char* message;  // empty: accepted
    int nmov;
    int nx = 8, ny = 6;
  };
  const Case cases[] = {
      {"the limit itself", [&](Rig& r) { celdis(r, 4999.5 * 2.5e7); }, "", 5000},
      {"one move more than the limit", [&](Rig& r) { celdis(r, 5000.5 * 2.5e7); },
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 1.25E+11 s) needs "
       "5001 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "CELDIS: VMAX, the largest node velocity in x, 2.00E-06 ft/s at cell IX = 3, IY = 2, "
       "carries a particle CELDIS = 0.5 cell widths (50 ft) in 2.50E+07 s. Use shorter time "
       "steps or a larger CELDIS, or check the heads, permeabilities and porosity near that "
       "cell.",
       0},
      {"a step too short to be split", [&](Rig& r) { celdis(r, 1e-300); },
       "transport time increment: in time step 1 of pumping period 1 (TIM(N) = 1.00E-300 s) the "
       "MAXIMUM INJECTION RATE criterion gives an increment that rounds to 0 s: no cell takes in "
       "water, and the step is too short to be split into moves. Use longer time steps.",
       0},
      {"a velocity beyond single precision",
       [&](Rig& r) {
         celdis(r, 86400);
         r.m.PERM(4, 3) = std::numeric_limits<float>::infinity();
       },
       "transport time increment: in time step 1 of pumping period 1 (TIM(N) = 8.64E+04 s) the "
       "CELDIS criterion gives an increment that rounds to 0 s: VMAX, the largest node velocity "
       "in x, at cell IX = 4, IY = 3, is beyond the range of single precision. Check the "
       "transmissivity, thickness, heads and porosity near that cell.",
       0},
      {"dispersion",
       [&](Rig& r) {
         celdis(r, 1.00001e7);
         // XX + YY = BETA u (1/XDEL^2 + DLTRAT/YDEL^2) = 1e7 x 2e-6 x 1.1e-4
         // = 2.2e-3 1/s: TIMEDISP = 227.27 s, 1.00001e7 s need INT(44000.44) + 1.
         r.m.BETA = 1e7f;
         r.m.DLTRAT = 0.1f;
       },
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 1.00E+07 s) needs "
       "44001 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "BETA: BETA = 1e+07 ft (DLTRAT = 0.1) gives dispersion coefficients XX + YY = "
       "2.20E-03 1/s at cell IX = 3, IY = 2, which allow 2.27E+02 s per move. Use shorter time "
       "steps or a smaller dispersivity BETA, or check the velocities and cell sizes near that "
       "cell.",
       0},
      {"injection", [&](Rig& r) { injection(r, 2.5e6 * 6000, 10); },
       "transport time increment: time step 1 of pumping period 1 (TIM(N) = 1.50E+10 s) needs "
       "6001 particle moves, more than the limit of 5000. The limiting stability criterion is "
       "MAXIMUM INJECTION RATE: the inflow of 1.00E-06 ft/s at cell IX = 4, IY = 4 displaces its "
       "pore water, POROS x THCK = 2.50E+00 ft, in 2.50E+06 s. Use shorter time steps, or check "
       "the well rate, recharge, leakance and thickness of that cell.",
       0, 9, 8},
      {"injection into a negative thickness", [&](Rig& r) { injection(r, 1.1e7, -10); },
       "transport time increment: in time step 1 of pumping period 1 (TIM(N) = 1.10E+07 s) the "
       "MAXIMUM INJECTION RATE criterion gives a negative increment of -2.50E+06 s: the inflow "
       "of 1.00E-06 ft/s at cell IX = 4, IY = 4 displaces its pore water, POROS x THCK = "
       "-2.50E+00 ft, in -2.50E+06 s. A cell that takes in water needs a positive POROS x THCK.",
       0, 9, 8},
  };
  for (const Case& c : cases) {
    Rig r(c.nx, c.ny);
    c.set(r);
    try {
      velocity_and_stability(r.run);
      EXPECT_EQ(c.message, std::string()) << "no stop: " << c.name;
      EXPECT_EQ(r.m.NMOV, c.nmov) << c.name;
    } catch (const SolverStop& e) {
      EXPECT_EQ(e.status, 3);
      EXPECT_EQ(e.what(), std::string(c.message)) << c.name;
    }
  }
}

// The limit at its edge: a step whose quotient TIM(N) / TIMV is one ulp
// below 5000 takes INT(q) + 1 = 5000 moves; exactly 5000 would need 5001 and
// stops. TIMV (CELDIS) is CELDIS XDEL over the largest velocity, in REAL.
TEST(TimeIncrement, FiveThousandMovesRunAndOneMoreStops) {
  Rig probe(8, 6);
  x_gradient(probe);
  velocity_and_stability(probe.run);
  const float vmax = std::max({probe.m.VMAX, probe.m.VMXBD});
  ASSERT_GT(vmax, 1.9e-6f);
  const float increment = static_cast<float>(0.5 * 100 / double{vmax});
  const double edge = 5000 * double{increment};  // exact: 13 more bits
  const double below = std::nextafter(edge, 0.0);
  ASSERT_LT(below / double{increment}, 5000.0);
  {
    Rig r(8, 6);
    x_gradient(r);
    r.m.TIM[1] = below;
    EXPECT_NO_THROW(velocity_and_stability(r.run));
    EXPECT_EQ(r.m.NMOV, 5000);
  }
  Rig r(8, 6);
  x_gradient(r);
  r.m.TIM[1] = edge;
  try {
    velocity_and_stability(r.run);
    ADD_FAILURE() << "a quotient of exactly 5000 ran with " << r.m.NMOV << " moves";
  } catch (const SolverStop& e) {
    EXPECT_NE(
        std::string(e.what()).find(" needs 5001 particle moves, more than the limit of 5000."),
        std::string::npos)
        << e.what();
  }
}

// The inflow a stop names at a cell that takes in water both as recharge
// (1e-6 ft/s) and through its confining bed (LEAK 1e-7 1/s, water table 1 ft
// above the head): 1.1e-6 ft/s, which displaces POROS THCK = 2.5 ft in
// 2.27e6 s; 1.5e10 s then need 6601 moves.
TEST(TimeIncrement, StopNamesTheInflowOfRechargeAndLeakageTogether) {
  Rig r(9, 8);
  flat_with_subgrid(r);
  Model& m = r.m;
  m.KPER = 1;
  m.POROS = 0.25f;
  m.RECH(4, 4) = -1e-6;
  m.LEAK(4, 4) = 1e-7;
  m.WT(4, 4) = m.HK(4, 4) + 1;
  m.TIM[1] = 1.5e10;
  try {
    velocity_and_stability(r.run);
    ADD_FAILURE() << "no stop";
  } catch (const SolverStop& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("needs 6601 particle moves"), std::string::npos) << what;
    EXPECT_NE(
        what.find("MAXIMUM INJECTION RATE: the inflow of 1.10E-06 ft/s at cell IX = 4, IY = 4 "
                  "displaces its pore water, POROS x THCK = 2.50E+00 ft, in 2.27E+06 s."),
        std::string::npos)
        << what;
  }
}

TEST(TimeIncrement, DispersionCriterionCanGovern) {
  // BETA = 1000 ft, DLTRAT 0.1: before the thickness scaling XX + YY =
  // BETA u (1/XDEL^2 + DLTRAT/YDEL^2) = 1000 * 2e-6 * 1.1e-4 = 2.2e-7 1/s on the
  // inner faces; TIMEDISP = 0.5 / 2.2e-7 = 2.27e6 s, so 1e7 s take
  // INT(4.4) + 1 = 5 moves, where the velocity criterion (2.5e7 s) asks one.
  Rig r(8, 6);
  x_gradient(r);
  r.m.BETA = 1000;
  r.m.DLTRAT = 0.1f;
  r.m.TIM[1] = 1.0e7;
  velocity_and_stability(r.run);
  EXPECT_EQ(r.m.NMOV, 5);
  EXPECT_EQ(r.m.TIMV, static_cast<float>(1.0e7 / 5));
}

TEST(TimeIncrement, DispersionWithoutFlowSetsNoLimit) {
  Rig r(9, 8);
  flat_with_subgrid(r);
  r.m.BETA = 10;
  r.m.TIM[1] = 1.0e6;
  velocity_and_stability(r.run);
  EXPECT_EQ(r.m.NMOV, 1);
  EXPECT_EQ(r.m.TIMV, 1.0e6f);
}

// ---------------------------------------------------------------------------
// Dispersion coefficients.

TEST(Dispersion, UniformFlowInX) {
  Rig r(8, 6);
  x_gradient(r);
  r.m.BETA = 20;
  r.m.DLTRAT = 0.2f;
  r.m.TIM[1] = 3600;
  velocity_and_stability(r.run);
  const Model& m = r.m;
  const double b = 10, u = U;
  for (int iy = 2; iy <= 4; ++iy)
    for (int ix = 2; ix <= 5; ++ix) {
      // XX needs IX <= IX2 - 1 = 6; the y faces of the row interpolate four x faces.
      EXPECT_NEAR(m.DCOEF(ix, iy, 1), 20 * u * b / 1e4, 20 * u * b / 1e4 * 1e-5) << ix << "," << iy;
      if (ix >= 3) {
        EXPECT_NEAR(m.DCOEF(ix, iy, 2), 0.2 * 20 * u * b / 1e4, 0.2 * 20 * u * b / 1e4 * 1e-5);
      }
      EXPECT_EQ(m.DCOEF(ix, iy, 3), 0.0f);
      EXPECT_EQ(m.DCOEF(ix, iy, 4), 0.0f);
    }
  // The first row and column stay 0; no x face toward the ring (IX = 7 has
  // IX + 1 > IX2) and no y face toward it (IY = 5).
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(m.DCOEF(1, 3, k), 0.0f);
    EXPECT_EQ(m.DCOEF(3, 1, k), 0.0f);
  }
  EXPECT_EQ(m.DCOEF(7, 3, 1), 0.0f);
  EXPECT_EQ(m.DCOEF(3, 5, 2), 0.0f);
  // Beside the ring the interpolated u is half: two of its four x faces are closed.
  EXPECT_NEAR(m.DCOEF(7, 3, 2), 0.2 * 20 * (u / 2) * b / 1e4, 0.2 * 20 * u * b / 1e4 * 1e-5);
}

TEST(Dispersion, FlowAtFortyFiveDegrees) {
  // Heads falling 0.5 ft per cell in x and in y: u = v = 2e-6 ft/s on every
  // face between active cells of a 10 x 10 aquifer.
  Rig r(12, 12);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= 12; ++iy)
    for (int ix = 1; ix <= 12; ++ix) r.m.HK(ix, iy) = 100 - 0.5 * ix - 0.5 * iy;
  r.m.N = 1;
  r.m.TIM[1] = 3600;
  r.m.BETA = 20;
  r.m.DLTRAT = 0.1f;
  velocity_and_stability(r.run);
  const double u = U, V = std::sqrt(2.0) * U, b = 10, d = 100;
  const double cross = (1 - 0.1) * 20 * u * u * b / (V * 4 * d * d);
  const double diag = (1 + 0.1) * 20 * V * b / 2;
  for (int iy = 3; iy <= 9; ++iy)
    for (int ix = 3; ix <= 9; ++ix) {
      EXPECT_NEAR(r.m.DCOEF(ix, iy, 3), cross, cross * 1e-5) << ix << "," << iy;
      EXPECT_NEAR(r.m.DCOEF(ix, iy, 4), cross, cross * 1e-5) << ix << "," << iy;
      EXPECT_NEAR(double{r.m.DCOEF(ix, iy, 1)} * d * d, diag, diag * 1e-5);
      EXPECT_NEAR(double{r.m.DCOEF(ix, iy, 2)} * d * d, diag, diag * 1e-5);
    }
  // Cross terms next to the ring are dropped: XY needs rows IY-1 and IY+1 active.
  EXPECT_EQ(r.m.DCOEF(5, 2, 3), 0.0f);
  EXPECT_EQ(r.m.DCOEF(2, 5, 4), 0.0f);
}

TEST(Dispersion, InactiveCellDropsItsFacesAndTheCrossTermsAroundIt) {
  Rig r(12, 12);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  r.m.THCK(6, 6) = 0;
  r.m.PERM(6, 6) = 0;
  for (int iy = 1; iy <= 12; ++iy)
    for (int ix = 1; ix <= 12; ++ix) r.m.HK(ix, iy) = 100 - 0.5 * ix - 0.5 * iy;
  r.m.N = 1;
  r.m.TIM[1] = 3600;
  r.m.BETA = 20;
  r.m.DLTRAT = 0.1f;
  velocity_and_stability(r.run);
  const Model& m = r.m;
  EXPECT_EQ(m.DCOEF(5, 6, 1), 0.0f);  // x face into (6, 6)
  EXPECT_EQ(m.DCOEF(6, 5, 2), 0.0f);  // y face into (6, 6)
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.DCOEF(6, 6, k), 0.0f);
  // XY of (IX, IY) needs (IX, IY+-1) and (IX+1, IY+-1).
  EXPECT_EQ(m.DCOEF(6, 5, 3), 0.0f);
  EXPECT_EQ(m.DCOEF(5, 5, 3), 0.0f);
  EXPECT_EQ(m.DCOEF(5, 7, 3), 0.0f);
  EXPECT_NE(m.DCOEF(4, 5, 3), 0.0f);
  // YX of (IX, IY) needs (IX+-1, IY) and (IX+-1, IY+1).
  EXPECT_EQ(m.DCOEF(5, 5, 4), 0.0f);
  EXPECT_EQ(m.DCOEF(7, 5, 4), 0.0f);
  EXPECT_EQ(m.DCOEF(5, 6, 4), 0.0f);
  EXPECT_NE(m.DCOEF(5, 4, 4), 0.0f);
}

TEST(Dispersion, SlowFacesOfTinyCellsKeepTheirCoefficients) {
  // Cells of 0.001 ft and heads falling 5e-20 ft per cell: u = 1e-4 x 5e-17 /
  // 0.25 = 2e-20 ft/s, just above the cut-off. VSQ x XDEL^2 = 4e-40 x 1e-6
  // rounds to 0 in single precision; the coefficient is still BETA u / XDEL^2
  // times the thickness, 10 x 2e-20 / 1e-6 x 10 = 2e-12 1/s (y faces DLTRAT
  // times that).
  Rig r(8, 6, 1e-3, 1e-3);
  r.uniform(1e-3, 10);
  r.m.POROS = 0.25f;
  r.finish_input(0);
  for (int iy = 1; iy <= r.m.NY; ++iy)
    for (int ix = 1; ix <= r.m.NX; ++ix) r.m.HK(ix, iy) = -5e-20 * ix;
  r.m.KPER = 1;
  r.m.N = 1;
  r.m.TIM[1] = 3600;
  r.m.BETA = 10;
  r.m.DLTRAT = 0.2f;
  velocity_and_stability(r.run);
  const double xx = 10 * 2e-20 / 1e-6 * 10;
  for (int iy = 2; iy <= 4; ++iy)
    for (int ix = 2; ix <= 5; ++ix) {
      EXPECT_NEAR(r.m.DCOEF(ix, iy, 1), xx, xx * 1e-5) << ix << "," << iy;
      if (ix >= 3) {
        EXPECT_NEAR(r.m.DCOEF(ix, iy, 2), 0.2 * xx, 0.2 * xx * 1e-5) << ix << "," << iy;
      }
    }
}

TEST(Dispersion, ZeroBetaLeavesEveryCoefficientZero) {
  Rig r(8, 6);
  x_gradient(r);
  r.m.DCOEF(3, 3, 1) = 5;  // left from an earlier step
  velocity_and_stability(r.run);
  for (int iy = 1; iy <= 6; ++iy)
    for (int ix = 1; ix <= 8; ++ix)
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.m.DCOEF(ix, iy, k), 0.0f);
}

}  // namespace
}  // namespace tmx::test
