// The iterative solver on a 27-node model, whose mid-node pressures are
// prescribed and whose pressure block is nearly zero: the steady fields of
// the frontal solver, to the iterative solver's tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

using driver::Reuse;
using driver::SolverChoice;

TEST(TaylorHoodIterative, GivesTheFrontalSolversSteadyFields) {
  for (const double n : {1.0, 0.5}) {
    SCOPED_TRACE(n);
    InProcessRun frontal(hex27_duct(n), 3, 10.0, 1.0, SolverChoice::Frontal, 0, Reuse::Exact);
    InProcessRun iterative(hex27_duct(n), 3, 10.0, 1.0, SolverChoice::Iterative);
    const int steps = frontal.run(60, 1e-16);
    EXPECT_EQ(iterative.run(60, 1e-16), steps);
    const Model &a = iterative.model(), &b = frontal.model();
    double dv = 0.0, dp = 0.0, v = 0.0, p = 0.0;
    for (int i = 1; i <= 3 * b.nnp; ++i) {
      dv = std::max(dv, std::abs(a.VEL(i) - b.VEL(i)));
      v = std::max(v, std::abs(b.VEL(i)));
    }
    for (int k = 1; k <= b.nnp; ++k) {
      dp = std::max(dp, std::abs(a.PRESS(k) - b.PRESS(k)));
      p = std::max(p, std::abs(b.PRESS(k)));
    }
    // Measured: 5e-14 of the largest velocity and 9e-14 of the largest pressure.
    EXPECT_LT(dv / v, 1e-9);
    EXPECT_LT(dp / p, 1e-9);
  }
}

}  // namespace
}  // namespace uvwp::testing
