// Dispersion coefficients of the transport subgrid, "=(D-IJ)*(B)/(GRID FACTOR)":
// XX and XY on the right face, YY and YX on the lower face of every subgrid
// cell, from the face velocities, BETA and DLTRAT.
#include <cmath>

#include "flow/stages.hpp"
#include "run/run.hpp"

namespace tmx {

namespace {

enum Plane : int { XX = 1, YY = 2, XY = 3, YX = 4 };

// Harmonic-mean thickness of a face. The cell itself is active, so 0/0 needs
// a negative thickness beside it; such a face gets 0.
float face_thickness(float b1, float b2) {
  const float den = b1 + b2;
  if (den == 0) return 0.0f;
  return 2 * b1 * b2 / den;
}

// (DL a^2 + DT b^2) / (VSQ g) and (DL - DT) a b / (VSQ g) as written, in single
// precision. With cells of a few thousandths of a foot and a face barely above
// the velocity cut-off, VSQ g rounds to 0 although V does not: the quotient is
// then formed in double from the same REAL values, which holds it.
float direct(float DL, float DT, float a, float b, float VSQ, float g, float V) {
  const float den = VSQ * g;
  if (den != 0) return (DL * (a * a) + DT * (b * b)) / den;
  const double v = V;
  return static_cast<float>(
      (double{DL} * double{a} * double{a} + double{DT} * double{b} * double{b}) /
      (v * v * double{g}));
}
float cross(float DL, float DT, float a, float b, float VSQ, float g, float V) {
  const float den = VSQ * g;
  if (den != 0) return (DL - DT) * a * b / den;
  const double v = V;
  return static_cast<float>((double{DL} - double{DT}) * double{a} * double{b} /
                            (v * v * double{g}));
}

}  // namespace

void dispersion_coefficients(Model& m) {
  const float xd2 = static_cast<float>(m.XDEL * m.XDEL);
  const float yd2 = static_cast<float>(m.YDEL * m.YDEL);
  const float xy4 = static_cast<float>(4 * m.XDEL * m.YDEL);
  const float beta = m.BETA, trat = m.DLTRAT;
  const Grid<float>& TH = m.THCK;
  const Grid<float>& VXBD = m.VXBD;
  const Grid<float>& VYBD = m.VYBD;
  Grid<float>& D = m.DCOEF;

  for (int ix = 2; ix <= m.IX2; ++ix) {
    const int ixs = sub_ix(m, ix);
    if (ixs < 1) continue;
    for (int iy = 2; iy <= m.IY2; ++iy) {
      const int iys = sub_iy(m, iy);
      if (iys < 1 || TH(ix, iy) == 0) continue;

      if (TH(ix + 1, iy) != 0 && ix + 1 <= m.IX2) {
        const float u = VXBD(ix, iy);
        const float v =
            (VYBD(ix, iy - 1) + VYBD(ix + 1, iy - 1) + VYBD(ix, iy) + VYBD(ix + 1, iy)) / 4;
        const float V = std::sqrt(u * u + v * v);
        if (!(V < 1.0E-20f)) {
          const float DL = beta * V, DT = trat * beta * V, VSQ = V * V;
          D(ixs, iys, XX) = direct(DL, DT, u, v, VSQ, xd2, V);
          if (iy - 1 >= m.IY1 && iy + 1 <= m.IY2)
            D(ixs, iys, XY) = cross(DL, DT, u, v, VSQ, xy4, V);
        }
      }
      if (TH(ix, iy + 1) != 0 && iy + 1 <= m.IY2) {
        const float v = VYBD(ix, iy);
        const float u =
            (VXBD(ix - 1, iy) + VXBD(ix - 1, iy + 1) + VXBD(ix, iy) + VXBD(ix, iy + 1)) / 4;
        const float V = std::sqrt(u * u + v * v);
        if (!(V < 1.0E-20f)) {
          const float DL = beta * V, DT = trat * beta * V, VSQ = V * V;
          D(ixs, iys, YY) = direct(DL, DT, v, u, VSQ, yd2, V);
          if (ix - 1 >= m.IX1 && ix + 1 <= m.IX2)
            D(ixs, iys, YX) = cross(DL, DT, u, v, VSQ, xy4, V);
        }
      }
    }
  }

  // Cross terms need all four cells of their stencil; next to an inactive one
  // they are dropped, whether the cell itself is active or not.
  for (int ix = 2; ix <= m.IX2; ++ix) {
    const int ixs = sub_ix(m, ix);
    if (ixs < 1) continue;
    for (int iy = 2; iy <= m.IY2; ++iy) {
      const int iys = sub_iy(m, iy);
      if (iys < 1) continue;
      if (TH(ix, iy + 1) == 0 || TH(ix + 1, iy + 1) == 0 || TH(ix, iy - 1) == 0 ||
          TH(ix + 1, iy - 1) == 0)
        D(ixs, iys, XY) = 0;
      if (TH(ix + 1, iy) == 0 || TH(ix + 1, iy + 1) == 0 || TH(ix - 1, iy) == 0 ||
          TH(ix - 1, iy + 1) == 0)
        D(ixs, iys, YX) = 0;
    }
  }
}

void dispersion_thickness(Model& m) {
  const Grid<float>& TH = m.THCK;
  Grid<float>& D = m.DCOEF;
  for (int ix = 2; ix <= m.IX2; ++ix) {
    const int ixs = sub_ix(m, ix);
    if (ixs < 1) continue;
    for (int iy = 2; iy <= m.IY2; ++iy) {
      const int iys = sub_iy(m, iy);
      if (iys < 1 || TH(ix, iy) == 0) continue;
      const float BX = face_thickness(TH(ix, iy), TH(ix + 1, iy));
      const float BY = face_thickness(TH(ix, iy), TH(ix, iy + 1));
      D(ixs, iys, XX) = D(ixs, iys, XX) * BX;
      D(ixs, iys, XY) = D(ixs, iys, XY) * BX;
      D(ixs, iys, YY) = D(ixs, iys, YY) * BY;
      D(ixs, iys, YX) = D(ixs, iys, YX) * BY;
    }
  }
}

void dispersion_report(Run& run) {
  const Model& m = run.m;
  if (!(m.NPNTD == 2 || (m.NPNTD == 1 && m.N == 1))) return;
  run.rep.line("'1','DISPERSION EQUATION COEFFICIENTS',10X,'=(D-IJ)*(B)/(GRID FACTOR)'");
  static constexpr const char* heading[] = {
      "'0',35X,'XX COEFFICIENT',/", "'0',35X,'YY COEFFICIENT',/", "'0',35X,'XY COEFFICIENT',/",
      "'0',35X,'YX COEFFICIENT',/"};
  for (int k = XX; k <= YX; ++k) {
    run.rep.line(heading[k - 1]);
    for (int iys = 1; iys <= m.NMY; ++iys)
      run.rep.line("' ',1P,10E11.2", m.DCOEF.row(iys, m.NMX, k));
  }
}

}  // namespace tmx
