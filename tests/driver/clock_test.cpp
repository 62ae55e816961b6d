// The driver's clock: step lengths cut to the period end, the early end of a
// period, the flow and report conditions, and the observation samples, with
// the input and every computation replaced by recorders.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "run/console.hpp"
#include "run/run.hpp"

namespace {

// The tests describe pumping periods as plain lists, a recorder standing in for the input copies
// them into the model, and the real driver loop then runs over recorders that note when they are
// called and what the clock holds. Each test compares these notes with step lengths and report
// times worked out by hand. The period length and the step lengths are in the same unit, seconds,
// and go into the model unconverted.
struct Period {
  int32_t ntim;
  double pints;
  std::vector<double> tim;  // entries 1..
  int32_t ichk = 0;
  int32_t npnt = 1;
};

// The events stand in the order of the calls, as "name period.step". The other lists get one entry
// from each transport call, so their index counts steps through the whole run and does not start
// again with a period.
struct Trace {
  std::vector<std::string> ev;
  std::vector<double> sumt_at_step;  // SUMT after each step's clock update
  std::vector<double> dt;            // TIM(N) as used
  std::vector<int> lstep;
};

// The order of the members matters: the console is built on the two streams and the run on the
// data stream and the console, so each must be declared after what it uses. The data stream stays
// empty, since the input recorder takes its values from the test.
struct ClockRun {
  std::istringstream in, data;
  std::ostringstream out;
  tmx::Console con{in, out};
  tmx::Run run{data, "t.dat", con};
  Trace t;

  // The periods are captured by value, so a temporary list may be passed. The recorders also hold
  // this object's address and must not be called after it is gone.
  tmx::Procedures procedures(const std::vector<Period>& periods, double s) {
    tmx::Procedures p;
    p.readin = [this, periods, s](tmx::Run& r) {
      tmx::Model& m = r.m;
      // The driver reads the first period with KPER = 0 and later ones with their own number, so 0
      // gives index 0 and 2 gives index 1.
      const std::size_t k = m.KPER == 0 ? 0 : static_cast<std::size_t>(m.KPER - 1);
      const Period& pd = periods[k];
      if (m.KPER == 0) {
        m.NPMP = static_cast<int32_t>(periods.size());
        m.S = s;
      }
      m.NTIM = pd.ntim;
      m.PINTS = pd.pints;
      m.ICHK = pd.ichk;
      m.NPNT = pd.npnt;
      // Clearing the list keeps steps of a longer earlier period from showing up in this one.
      m.TIM.fill(0);
      for (std::size_t i = 0; i < pd.tim.size(); ++i) m.TIM[i + 1] = pd.tim[i];
      t.ev.push_back("readin " + std::to_string(m.KPER));
    };
    p.solve_flow = [this](tmx::Run& r) {
      t.ev.push_back("flow " + std::to_string(r.m.KPER) + "." + std::to_string(r.m.N));
    };
    p.head_report = [this](tmx::Run& r) {
      t.ev.push_back("heads " + std::to_string(r.m.KPER) + "." + std::to_string(r.m.N));
    };
    p.velocity = [](tmx::Run&) {};
    p.particles = [this](tmx::Run&) { t.ev.push_back("particles"); };
    // TIM(N) is read here, after the driver has cut the step, so the trace holds the length used
    // and not the one asked for.
    p.transport = [this](tmx::Run& r) {
      t.sumt_at_step.push_back(r.m.SUMT);
      t.dt.push_back(r.m.TIM[static_cast<std::size_t>(r.m.N)]);
      t.lstep.push_back(r.m.LSTEP);
    };
    // The suffix tells the report at the end of a period from one made after a step; the last step
    // gives both.
    p.conc_report = [this](tmx::Run& r) {
      t.ev.push_back("conc " + std::to_string(r.m.KPER) + "." + std::to_string(r.m.N) +
                     (r.m.KPRT == tmx::REPORT_TABLE ? " end" : ""));
    };
    p.oxygen_report = [this](tmx::Run& r) {
      t.ev.push_back("oxygen " + std::to_string(r.m.KPER) + "." + std::to_string(r.m.N));
    };
    return p;
  }

  void simulate(const std::vector<Period>& periods, double s = 1e-4) {
    // The qualified name reaches the driver's function; unqualified, it would find this member.
    tmx::simulate(run, procedures(periods, s));
  }
  std::vector<std::string> events(const std::string& prefix) const {
    std::vector<std::string> r;
    for (const auto& e : t.ev)
      if (e.rfind(prefix, 0) == 0) r.push_back(e);
    return r;
  }
};

using V = std::vector<std::string>;

TEST(Clock, StepsThatFillThePeriodExactlySetLstepInTheLastStep) {
  ClockRun c;
  c.simulate({{3, 700, {100, 200, 400}, 0, 10}});
  EXPECT_EQ(c.t.dt, (std::vector<double>{100, 200, 400}));
  EXPECT_EQ(c.t.lstep, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(c.events("heads"), (V{"heads 1.3"}));
  EXPECT_EQ(c.events("conc"), (V{"conc 1.3", "conc 1.3 end"}));
}

// After two steps 200 of the 250 s are used, so the third is cut from 100 to 50 and steps 4 and 5
// are never taken.
TEST(Clock, StepThatWouldOverrunIsCutAndEndsThePeriod) {
  ClockRun c;
  c.simulate({{5, 250, {100, 100, 100, 100, 100}, 0, 10}});
  EXPECT_EQ(c.t.dt, (std::vector<double>{100, 100, 50}));
  EXPECT_EQ(c.t.lstep.back(), 1);
  EXPECT_DOUBLE_EQ(c.run.m.SUMT, 250);
  EXPECT_EQ(c.run.m.TIM[3], 50);  // the list entry holds the length used
  EXPECT_EQ(c.events("conc"), (V{"conc 1.3", "conc 1.3 end"}));
}

// The period is far longer than its steps, so the list ends it, not the clock. NPNT = 2 gives
// steps 2 and 4, and step 5 reports as the last.
TEST(Clock, HeadReportsFollowNpntAndTheLastStep) {
  ClockRun c;
  c.simulate({{5, 1e9, {1, 1, 1, 1, 1}, 0, 2}});
  EXPECT_EQ(c.events("heads"), (V{"heads 1.2", "heads 1.4", "heads 1.5"}));
  EXPECT_EQ(c.events("flow").size(), 5u);
}

TEST(Clock, StepFiftyOfALongPeriodReportsWhateverNpnt) {
  ClockRun c;
  c.simulate({{60, 1e9, std::vector<double>(60, 1.0), 0, 99}});
  EXPECT_EQ(c.events("conc"), (V{"conc 1.50", "conc 1.60", "conc 1.60 end"}));
}

TEST(Clock, PeriodFallingShortLeavesTheNextWithNegativeT0) {
  ClockRun c;
  // Period 1 takes 20 s of its 100 s; period 2 starts at TPER = 100 with SUMT = 20.
  c.simulate({{2, 100, {10, 10}, 0, 1}, {4, 100, {50, 50, 50, 50}, 0, 1}});
  // Period 2 ends at 100 + 100 = 200 s. From 20 s its steps reach 70, 120 and 170, and the fourth
  // is cut to the 30 left.
  EXPECT_EQ(c.t.dt, (std::vector<double>{10, 10, 50, 50, 50, 30}));
  // LSTEP marks a step that reaches the period's end. Period 1 merely runs out of steps, so its
  // last one keeps 0.
  EXPECT_EQ(c.t.lstep, (std::vector<int>{0, 0, 0, 0, 0, 1}));
  EXPECT_DOUBLE_EQ(c.run.m.TPER, 100);
  EXPECT_DOUBLE_EQ(c.run.m.SUMT, 200);
}

// S = 0 makes the run steady. With ICHK = 0 the second period reuses the first solution; with ICHK
// = -1 it solves in each of its steps.
TEST(Clock, SteadyStateSolvesOnlyWhenTheFlowConditionHolds) {
  {
    ClockRun c;
    c.simulate({{3, 300, {100, 100, 100}, 0, 1}, {3, 300, {100, 100, 100}, 0, 1}}, 0.0);
    EXPECT_EQ(c.events("flow"), (V{"flow 1.1"}));
  }
  {
    ClockRun c;
    c.simulate({{3, 300, {100, 100, 100}, 0, 1}, {3, 300, {100, 100, 100}, -1, 1}}, 0.0);
    EXPECT_EQ(c.events("flow"), (V{"flow 1.1", "flow 2.1", "flow 2.2", "flow 2.3"}));
  }
}

// A steady run solves the flow in its first step and reuses that solution:
// the head report follows that step whatever NPNT is. A later period that
// solves every step, and every transient step, keep the NPNT rule.
TEST(Clock, HeadReportsOfSteadyAndTransientRuns) {
  struct Case {
    const char* what;
    std::vector<Period> periods;
    double s;
    V heads;
  };
  const std::vector<double> three{100, 100, 100};
  const Case cases[] = {
      {"steady, NPNT 2", {{3, 300, three, 0, 2}}, 0.0, {"heads 1.1"}},
      {"steady, NPNT 5, one step", {{1, 100, {100}, 0, 5}}, 0.0, {"heads 1.1"}},
      {"steady, NPNT 1", {{3, 300, three, 0, 1}}, 0.0, {"heads 1.1"}},
      {"steady, later period with ICHK = 0",
       {{3, 300, three, 0, 2}, {3, 300, three, 0, 2}},
       0.0,
       {"heads 1.1"}},
      {"steady, later period with ICHK = -1",
       {{3, 300, three, 0, 2}, {3, 300, three, -1, 2}},
       0.0,
       {"heads 1.1", "heads 2.2", "heads 2.3"}},
      {"steady, later period with ICHK = 1 and NPNT 5",
       {{3, 300, three, 0, 2}, {4, 400, {100, 100, 100, 100}, 1, 5}},
       0.0,
       {"heads 1.1", "heads 2.4"}},
      {"transient, NPNT 2", {{3, 300, three, 0, 2}}, 1e-4, {"heads 1.2", "heads 1.3"}},
  };
  for (const Case& k : cases) {
    ClockRun c;
    c.simulate(k.periods, k.s);
    EXPECT_EQ(c.events("heads"), k.heads) << k.what;
  }
}

TEST(Clock, EveryPeriodEndsWithTheReportsAndOxygenOnlyWhenPresent) {
  ClockRun c;
  c.simulate({{1, 10, {10}, 0, 1}, {1, 10, {10}, 0, 1}});
  EXPECT_EQ(c.events("conc"), (V{"conc 1.1", "conc 1.1 end", "conc 2.1", "conc 2.1 end"}));
  EXPECT_TRUE(c.events("oxygen").empty());
  EXPECT_EQ(c.events("readin"), (V{"readin 0", "readin 2"}));
}

TEST(Clock, ObservationSamplesInTransientRuns) {
  ClockRun c;
  tmx::Model& m = c.run.m;
  tmx::Procedures p = c.procedures({{3, 1e9, {10, 20, 30}, 0, 1}}, 1e-4);
  // The plain recorder is kept under another name and called first; calling p.readin inside its
  // own replacement would recurse without end.
  auto base = p.readin;
  p.readin = [&, base](tmx::Run& r) {
    base(r);
    if (r.m.KPER != 0) return;
    m.NX = m.NY = 6;
    // The transport subgrid covers nodes 2 to 4 of the 6 x 6 grid and counts from 1, so the well
    // at node (3, 3) reads concentrations at (2, 2). The well at (5, 5) lies outside and has a
    // head only.
    m.IX1 = m.IY1 = 2;
    m.IX2 = m.IY2 = 4;
    m.HK.resize(6, 6);
    m.CONC.resize(3, 3);
    m.CONCO.resize(3, 3);
    m.HK(3, 3) = 101.5;
    m.HK(5, 5) = 99.25;
    m.CONC(2, 2) = 7.5;
    m.CONCO(2, 2) = 2.5;
    m.NUMOBS = 2;
    // Entry 0 is a filler: wells count from 1, as do the samples, of which each step gives one.
    m.IXOBS = {0, 3, 5};
    m.IYOBS = {0, 3, 5};
    m.HOBS.assign(3, {});
    m.COBS.assign(3, {});
    m.OOBS.assign(3, {});
  };
  tmx::simulate(c.run, p);
  EXPECT_EQ(m.TOBS[1], 10.0f);
  // The sample time is the running sum, 10 + 20 + 30, not the step's length.
  EXPECT_EQ(m.TOBS[3], 60.0f);
  EXPECT_EQ(m.HOBS[1][2], 101.5f);
  EXPECT_EQ(m.COBS[1][2], 7.5f);
  EXPECT_EQ(m.OOBS[1][2], 2.5f);
  EXPECT_EQ(m.HOBS[2][3], 99.25f);
  EXPECT_EQ(m.COBS[2][3], 0.0f);  // outside the subgrid: never sampled
  EXPECT_EQ(m.TOBS[4], 0.0f);
}

TEST(Clock, ProgressLinesShowPeriodAndStep) {
  ClockRun c;
  c.simulate({{1, 10, {10}, 0, 1}});
  const std::string s = c.out.str();
  EXPECT_NE(s.find("\x1b[02;05HLoading Data ...\n"), std::string::npos);
  EXPECT_NE(s.find("Number of Pumping Periods ...            1\n"), std::string::npos);
  EXPECT_NE(
      s.find(
          "\x1b[08;03H \x1b[K\n\x1b[08;03HComputing Heads for Pumping Period ...            1\n"),
      std::string::npos);
  EXPECT_NE(s.find("                    Time step      ...            1\n"), std::string::npos);
}

}  // namespace
