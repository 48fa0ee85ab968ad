#include "driver/setup.hpp"

#include <cstdlib>

namespace uvwp::driver {

void CLEAN(Model& m) {
  for (int i = 1; i <= MXEQ; ++i) {
    m.R1(i) = 0.0;
    m.BC(i) = 0.0;
    m.NCOD(i) = 0;
  }
  // The previous solve negated the last appearance of every equation.
  for (int e = 1; e <= m.nel; ++e)
    for (int j = 1; j <= m.ncn * m.ndf; ++j) m.NODE(e, j) = std::abs(m.NODE(e, j));
  m.ifirst = 1;
}

void SETPRM(Model& m, int nvel) {
  const int ndf = m.ndf, ncn = m.ncn, nnp = m.nnp;
  for (int e = 1; e <= m.nel; ++e) {
    m.NDN(e) = nvel;
    for (int j = 1; j <= ncn; ++j) {
      const int n = m.NODE(e, j);
      m.NODE(e, j + (ndf - 3) * ncn) = n + (ndf - 3) * nnp;  // v equation
      m.NODE(e, j + (ndf - 2) * ncn) = n + (ndf - 2) * nnp;  // w equation
      m.NODE(e, j + (ndf - 1) * ncn) = n + (ndf - 1) * nnp;  // p equation
    }
  }
  for (int i = 1; i <= m.neq; ++i) {
    m.MDF(i) = 1;
    m.NOPP(i) = i;
  }
}

void PUTBCV(Model& m) {
  for (int i = 1; i <= m.nbc; ++i) {
    if (m.JBC(i) > 4) continue;
    const int k = (m.JBC(i) - 1) * m.nnp + m.IBC(i);
    m.BC(k) = m.VBC(i);
    m.NCOD(k) = 1;
  }
}

}  // namespace uvwp::driver
