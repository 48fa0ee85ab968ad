// A power-law fluid (index 0.5) in a slit between plates, through the whole
// chain, against its exact profile
//   u(y) = n/(n+1)·(G·rho/K)^(1/n)·(H^((n+1)/n) - |y|^((n+1)/n)).
// The viscosity lags one step behind the shear rate, so the time steps are
// the nonlinear iteration: each case is run until the velocities stop
// changing, then compared at every node. The discretisation error must fall
// at second order in the mesh spacing.
#include <gtest/gtest.h>

#include <string>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kDt = 10.0;
constexpr double kAlpha = 1.0;
constexpr int kMaxSteps = 80;
constexpr double kSteady = 1e-13;  // du, a squared relative change per step

// The steady relative L2 error of u with ny elements across the gap.
double steady_error(double scheme, int ny) {
  Slit s;
  s.nx = 2;
  s.ny = ny;
  s.material.n = 0.5;
  InProcessRun run(s.flow_case(), scheme, kDt, kAlpha);
  const int steps = run.run(kMaxSteps, kSteady);
  EXPECT_LT(steps, kMaxSteps) << "no steady state with ny = " << ny << ", du = " << run.last_change().du;
  const Material mat = s.material;
  return relative_l2_error_u(run, [&](double y) { return power_law_slit_u(mat, s.G(), s.H, y); });
}

class PowerLawSlitTest : public ::testing::TestWithParam<double> {};

// Measured: 1.143 % with 8 elements across the gap, 0.282 % with 16, for
// schemes 1 and 3 alike (ratio 4.05).
TEST_P(PowerLawSlitTest, ConvergesAtSecondOrderToTheExactProfile) {
  const double scheme = GetParam();
  const double e8 = steady_error(scheme, 8);
  const double e16 = steady_error(scheme, 16);
  EXPECT_LT(e8, 0.0125);
  EXPECT_LT(e16, 0.0031);
  EXPECT_GT(e8 / e16, 3.5) << "e8 = " << e8 << ", e16 = " << e16;
}

INSTANTIATE_TEST_SUITE_P(Schemes, PowerLawSlitTest, ::testing::Values(1.0, 3.0), [](const auto& info) {
  return "scheme" + std::to_string(static_cast<int>(info.param));
});

}  // namespace
}  // namespace uvwp::testing
