#include "driver/setup.hpp"

#include "model/axis.hpp"

namespace uvwp::driver {

void clear_prescribed_values(Model& m) {
  for (int i = 1; i <= m.BC.size(); ++i) {
    m.BC(i) = 0.0;
    m.NCOD(i) = 0;
  }
}

void build_equation_lists(Model& m) {
  const int ndf = m.ndf, ncn = m.ncn, nnp = m.nnp;
  for (int e = 1; e <= m.nel; ++e) {
    for (int j = 1; j <= ncn; ++j) {
      const int n = m.NODE(e, j);
      m.NODE(e, j + (ndf - 3) * ncn) = n + (ndf - 3) * nnp;  // v equation
      m.NODE(e, j + (ndf - 2) * ncn) = n + (ndf - 2) * nnp;  // w equation
      m.NODE(e, j + (ndf - 1) * ncn) = n + (ndf - 1) * nnp;  // p equation
    }
  }
}

void prescribe_values(Model& m) {
  for (int i = 1; i <= m.nbc; ++i) {
    if (m.JBC(i) > 4) continue;
    const int k = (m.JBC(i) - 1) * m.nnp + m.IBC(i);
    m.BC(k) = m.VBC(i);
    m.NCOD(k) = 1;
  }
  // Axisymmetric: w = 0 in the whole layer, u_r = 0 on the axis.
  if (axisymmetric(m)) {
    const double tolerance = axis_tolerance(m);
    for (int n = 1; n <= m.nnp; ++n) {
      m.BC(2 * m.nnp + n) = 0.0;
      m.NCOD(2 * m.nnp + n) = 1;
      if (!on_axis(m, n, tolerance)) continue;
      m.BC(n) = 0.0;
      m.NCOD(n) = 1;
    }
  }
}

solver::ElementPattern element_pattern(const Model& m) {
  solver::ElementPattern pattern;
  pattern.neq = m.neq;
  const int k = m.ndf * m.ncn;
  for (int e = 1; e <= m.nel; ++e) {
    int eqs[MXED];
    for (int j = 1; j <= k; ++j) eqs[j - 1] = m.NODE(e, j);
    pattern.add({eqs, static_cast<std::size_t>(k)});
  }
  return pattern;
}

}  // namespace uvwp::driver
