// Velocity field: node and face seepage velocities from the heads, their maxima
// over the widened transport area, the velocity printout and the punch file.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "flow/stages.hpp"
#include "report/layout.hpp"
#include "run/run.hpp"

namespace tmx {

namespace {

template <class T>
void fit(Grid<T>& g, int nx, int ny, int planes = 1) {
  if (g.nx() != nx || g.ny() != ny || g.planes() != planes) g.resize(nx, ny, planes);
}

// Harmonic mean of two face permeabilities. Both 0 (an active cell of zero
// transmissivity beside an inactive one) is a closed face: 0, not 0/0.
float harmonic(float p1, float p2) {
  const float den = p1 + p2;
  if (den == 0) return 0.0f;
  return 2 * p1 * p2 / den;
}

bool due(int32_t option, int32_t n) { return option == 2 || (option == 1 && n == 1); }

void add_lines(std::vector<std::string>& out, std::string_view layout, const Values& v) {
  Rendered r = render_layout(layout, v.span());
  for (std::string& l : r.lines) out.push_back(std::move(l));
}

// The maps the pass writes, fitted to the grid; DCOEF cleared for the
// dispersion stage.
void fit_velocity_maps(Model& m) {
  const int nx = m.NX, ny = m.NY;
  for (const Grid<double>* g : {&m.HK, &m.WT, &m.LEAK, &m.WELL, &m.RECH})
    if (g->nx() != nx || g->ny() != ny)
      throw std::logic_error("velocities: a head or source map is not sized to the grid");
  if (m.THCK.nx() != nx || m.THCK.ny() != ny || m.PERM.nx() != nx || m.PERM.ny() != ny)
    throw std::logic_error("velocities: THCK or PERM is not sized to the grid");
  for (Grid<float>* g : {&m.VX, &m.VY, &m.VXBD, &m.VYBD}) fit(*g, nx, ny);
  fit(m.DCOEF, m.NMX, m.NMY, 4);
  m.DCOEF.zero();
}

// Node and face velocities of every active cell, their maxima over the widened
// transport area, and the injection-rate criterion.
InjectionLimit velocities(Model& m) {
  const int nx = m.NX, ny = m.NY;
  InjectionLimit inj;
  inj.TMV = static_cast<float>(m.TIM[static_cast<std::size_t>(m.N)] * 100000.0);
  m.VMAX = 1.0E-10f;
  m.VMAY = 1.0E-10f;
  m.VMXBD = 1.0E-10f;
  m.VMYBD = 1.0E-10f;
  const float poros = m.POROS, anf = m.ANFCTR, rf = m.RF;
  const Grid<double>& HK = m.HK;
  const Grid<float>& TH = m.THCK;
  const Grid<float>& PM = m.PERM;

  // Column by column: the injection test keeps the first cell of a tie in
  // this order.
  for (int ix = 1; ix <= nx; ++ix) {
    for (int iy = 1; iy <= ny; ++iy) {
      if (TH(ix, iy) == 0) continue;
      const float perm = PM(ix, iy);
      const double h = HK(ix, iy);

      const bool left = TH(ix - 1, iy) != 0, right = TH(ix + 1, iy) != 0;
      double dx = 0;
      if (left && right)
        dx = HK(ix - 1, iy) - HK(ix + 1, iy);
      else if (right)
        dx = h - HK(ix + 1, iy);
      else if (left)
        dx = HK(ix - 1, iy) - h;
      const float gx = static_cast<float>(dx * 0.5 / m.XDEL);
      const float vx = perm * gx / poros;

      const bool up = TH(ix, iy - 1) != 0, down = TH(ix, iy + 1) != 0;
      double dy = 0;
      if (up && down)
        dy = HK(ix, iy - 1) - HK(ix, iy + 1);
      else if (down)
        dy = h - HK(ix, iy + 1);
      else if (up)
        dy = HK(ix, iy - 1) - h;
      const float gy = static_cast<float>(dy * 0.5 / m.YDEL);
      const float vy = perm * anf * gy / poros;

      const float kx = harmonic(perm, PM(ix + 1, iy));
      const float gxf = static_cast<float>((h - HK(ix + 1, iy)) / m.XDEL);
      const float vxbd = kx * gxf / poros;
      const float ky = harmonic(perm, PM(ix, iy + 1));
      const float gyf = static_cast<float>((h - HK(ix, iy + 1)) / m.YDEL);
      const float vybd = anf * ky * gyf / poros;

      m.VX(ix, iy) = vx;
      m.VY(ix, iy) = vy;
      m.VXBD(ix, iy) = vxbd;
      m.VYBD(ix, iy) = vybd;

      const bool widened = ix >= m.IX1 - 1 && ix <= m.IX2 + 1 && iy >= m.IY1 - 1 && iy <= m.IY2 + 1;
      if (!widened) continue;
      if (std::fabs(vx) > m.VMAX) m.VMAX = std::fabs(vx);
      if (std::fabs(vy) > m.VMAY) m.VMAY = std::fabs(vy);
      if (std::fabs(vxbd) > m.VMXBD) m.VMXBD = std::fabs(vxbd);
      if (std::fabs(vybd) > m.VMYBD) m.VMYBD = std::fabs(vybd);

      // Injection-rate criterion: the time to displace the cell's pore water
      // when water enters (q < 0), with the smaller of RF and 1.
      const double q =
          m.RECH(ix, iy) + m.WELL(ix, iy) / m.AREA + m.LEAK(ix, iy) * (h - m.WT(ix, iy));
      if (q < 0) {
        const float t1 = static_cast<float>(double{poros * TH(ix, iy) * rf} / std::fabs(q));
        const float t2 = static_cast<float>(double{poros * TH(ix, iy)} / std::fabs(q));
        const float t = t2 < t1 ? t2 : t1;
        if (t < inj.TMV) {
          inj.TMV = t;
          inj.IX = ix;
          inj.IY = iy;
        }
      }
    }
  }
  return inj;
}

void velocity_printout(Run& run) {
  const Model& m = run.m;
  const int ny = m.NY;
  struct Map {
    const char* title;
    const Grid<float>* node;
    const Grid<float>* face;
  };
  for (const Map& mp :
       {Map{"'1','X VELOCITIES'", &m.VX, &m.VXBD}, Map{"'1','Y VELOCITIES'", &m.VY, &m.VYBD}}) {
    run.rep.line(mp.title);
    run.rep.line("' ',25X,'AT NODES',/");
    for (int iy = 1; iy <= ny; ++iy) run.rep.line("' ',1P,10E12.3", mp.node->row(iy));
    run.rep.line("'0',25X,'ON BOUNDARIES',/");
    for (int iy = 1; iy <= ny; ++iy) run.rep.line("' ',1P,10E12.3", mp.face->row(iy));
  }
}

// Punch lines carry no carriage control: the first column is the first value's.
void velocity_punch(Run& run) {
  const Model& m = run.m;
  const int ny = m.NY;
  std::vector<std::string> lines;
  add_lines(lines, "2I4,2F10.1,2F10.7", Values(m.NX, m.NY, m.XDEL, m.YDEL, m.VMAX, m.VMAY));
  for (int iy = 1; iy <= ny; ++iy) {
    add_lines(lines, "8F10.7", Values(m.VX.row(iy)));
    add_lines(lines, "8F10.7", Values(m.VY.row(iy)));
  }
  run.punch.write_lines(run.con, lines);
}

}  // namespace

InjectionLimit velocity_stage(Run& run) {
  Model& m = run.m;
  fit_velocity_maps(m);
  const InjectionLimit inj = velocities(m);
  if (due(m.NPNTVL, m.N)) velocity_printout(run);
  if (due(m.NPNCHV, m.N)) velocity_punch(run);
  return inj;
}

void velocity_and_stability(Run& run) {
  const InjectionLimit inj = velocity_stage(run);
  stability_stage(run, inj);
}

}  // namespace tmx
