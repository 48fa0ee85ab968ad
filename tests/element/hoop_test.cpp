// The hoop rate u_r/r of the axisymmetric operators and its limit on the axis.
#include "element/hoop.hpp"

#include <gtest/gtest.h>

#include "schemes/brick_mesh.hpp"
#include "support/model_suite.hpp"

namespace uvwp::testing {
namespace {

class Hoop : public ModelSuite {};

// A brick whose face s = −1 lies on the axis (x = 0) and the field
// u_r = a·r + b·r·y, which the trilinear brick reproduces: u_r/r = a + b·y inside, and
// the same limit on the axis (where N_i/r is replaced by ∂N_i/∂r), at the
// face itself and just off it.
TEST_F(Hoop, RateInsideAndItsLimitOnTheAxis) {
  const double a = 0.7, b = -0.4;
  make_grid(m(), 1, 1, 1, 0.5, 1.2, 0.3);
  for (int n = 1; n <= m().nnp; ++n) m().VEL(n) = a * m().CORD(n, 1) + b * m().CORD(n, 1) * m().CORD(n, 2);
  const BrickOracle brick(m(), 1);
  Table1<double> N(MXNE), H(MXNE);
  Table2<double> B(3, MXNE);
  for (const double s : {0.3, -1.0, -1.0 + 1e-13}) {
    SCOPED_TRACE(s);
    const PointValues p = brick.at(s, 0.2, -0.5, 1.0);
    for (int i = 1; i <= 8; ++i) {
      N(i) = p.N[i - 1];
      for (int d = 1; d <= 3; ++d) B(d, i) = p.dN[d - 1][i - 1];
    }
    EXPECT_NEAR(element::hoop_rate(m(), m(), 1, N, B), a + b * p.x[1], 1e-9);
    element::hoop_factors(N, B, p.x[0], 8, H);
    double rate = 0.0;
    for (int i = 1; i <= 8; ++i) rate += H(i) * m().VEL(m().NODE(1, i));
    EXPECT_NEAR(rate, a + b * p.x[1], 1e-9);
  }
}

}  // namespace
}  // namespace uvwp::testing
