/*
 * Marks the equations of a step whose values are given and writes each element's equation numbers
 * into NODE. Clearing comes before prescribing, which leaves the equations it does not name as
 * they were. The element pattern is read back from NODE, so the equation lists must be built
 * first.
 */
#include "driver/setup.hpp"

#include "model/axis.hpp"
#include "model/element_kind.hpp"

namespace uvwp::driver {

void clear_prescribed_values(Constraints& bc) {
  for (int i = 1; i <= bc.BC.size(); ++i) {
    bc.BC(i) = 0.0;
    bc.NCOD(i) = 0;
  }
}

void build_equation_lists(MeshData& m, const Controls& ctl) {
  const int ndf = ctl.ndf, ncn = m.ncn, nnp = m.nnp;
  for (int e = 1; e <= m.nel; ++e) {
    for (int j = 1; j <= ncn; ++j) {
      const int n = m.NODE(e, j);
      // With ndf = 4, ncn = 8 and nnp = 100, node 7 in column 1 gives 107 in column 9, 207 in
      // column 17 and 307 in column 25. Columns 1 to ncn stay untouched, so a second call gives
      // the same lists.
      m.NODE(e, j + (ndf - 3) * ncn) = n + (ndf - 3) * nnp;  // v equation
      m.NODE(e, j + (ndf - 2) * ncn) = n + (ndf - 2) * nnp;  // w equation
      m.NODE(e, j + (ndf - 1) * ncn) = n + (ndf - 1) * nnp;  // p equation
    }
  }
}

void prescribe_values(const MeshData& m, const Controls& ctl, Constraints& bc) {
  for (int i = 1; i <= bc.nbc; ++i) {
    if (bc.JBC(i) > 4) continue;
    const int k = (bc.JBC(i) - 1) * m.nnp + bc.IBC(i);
    bc.BC(k) = bc.VBC(i);
    bc.NCOD(k) = 1;
  }
  // Axisymmetric: w = 0 in the whole layer, u_r = 0 on the axis.
  if (axisymmetric(ctl)) {
    // Runs after the constraint loop, so these zeros replace a VBC given for the same equation.
    const double tolerance = axis_tolerance(m);
    for (int n = 1; n <= m.nnp; ++n) {
      bc.BC(2 * m.nnp + n) = 0.0;
      bc.NCOD(2 * m.nnp + n) = 1;
      if (!on_axis(m, n, tolerance)) continue;
      bc.BC(n) = 0.0;
      bc.NCOD(n) = 1;
    }
  }
  if (taylor_hood(m)) prescribe_hex27_pressures(m, ctl, bc);
}

solver::ElementPattern element_pattern(const MeshData& m, const Controls& ctl) {
  solver::ElementPattern pattern;
  pattern.neq = ctl.neq;
  const int k = ctl.ndf * m.ncn;
  for (int e = 1; e <= m.nel; ++e) {
    int eqs[MXEDANY];
    for (int j = 1; j <= k; ++j) eqs[j - 1] = m.NODE(e, j);
    pattern.add({eqs, static_cast<std::size_t>(k)});
  }
  return pattern;
}

}  // namespace uvwp::driver
