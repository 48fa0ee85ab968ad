// Slit flows on a mesh whose interior node rows follow a smooth wave (the
// plates stay straight), through the whole chain. The exact solution is still
// the plane profile u(y) with v = 0, but on these bricks the interpolated
// velocity cannot be divergence-free at every Gauss point: schemes whose
// wave-speed terms are integrated at all points lock, while the scheme that
// integrates them at the element centre must reproduce the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kDt = 10.0;
constexpr int kMaxSteps = 80;
constexpr double kSteady = 1e-13;  // du, a squared relative change per step

// Interior rows displaced by a quarter of the row spacing; v is left to the
// solver inside, as in a real plane flow.
Slit wavy_slit(int ny, double n) { return slit_8_long(ny, n, 0.25); }

struct Outcome {
  int steps;
  double l2;     // relative L2 error of u at the nodes
  double u_max;  // largest |u| over the nodes
  double v_max;  // largest |v| over the nodes
};

Outcome run_steady(const Slit& s, double scheme, double alpha = 1.0) {
  InProcessRun run(s.flow_case(), scheme, kDt, alpha);
  Outcome o{};
  o.steps = run.run(kMaxSteps, kSteady);
  const Material mat = s.material;
  o.l2 = relative_l2_error_u(run, [&](double y) { return power_law_slit_u(mat, s.G(), s.H, y); });
  for (int n = 1; n <= run.model().nnp; ++n) {
    o.u_max = std::max(o.u_max, std::abs(run.vel(1, n)));
    o.v_max = std::max(o.v_max, std::abs(run.vel(2, n)));
  }
  return o;
}

// Newtonian: the parabola with 8 elements across the gap, with the implicit
// weight alone and with the explicit side taking part (measured: 0.23 %
// relative L2 error in 22 and 18 steps, |v| at most 0.59 % of the centre speed).
class WavySlitTest : public ::testing::TestWithParam<double> {};

TEST_P(WavySlitTest, CentreRuleReproducesTheParabola) {
  const double alpha = GetParam();
  const Slit s = wavy_slit(8, 1.0);
  const Outcome o = run_steady(s, 3.0, alpha);
  const double u_centre = power_law_slit_u(s.material, s.G(), s.H, 0.0);
  EXPECT_LT(o.steps, kMaxSteps) << "no steady state";
  EXPECT_LT(o.l2, 0.0035);
  EXPECT_LT(o.v_max, 0.008 * u_centre);
}

INSTANTIATE_TEST_SUITE_P(Alpha, WavySlitTest, ::testing::Values(1.0, 0.6),
                         [](const auto& info) { return info.param == 1.0 ? "alpha1" : "alpha0_6"; });

// The same case with every point carrying the wave-speed terms: the flow is
// all but stopped (measured: largest |u| 2.0e-6 of the centre speed for
// scheme 1, 3.3e-8 for scheme 2).
class WavySlitLockingTest : public ::testing::TestWithParam<double> {};

TEST_P(WavySlitLockingTest, FullIntegrationLocks) {
  const Slit s = wavy_slit(8, 1.0);
  const Outcome o = run_steady(s, GetParam());
  const double u_centre = power_law_slit_u(s.material, s.G(), s.H, 0.0);
  EXPECT_LT(o.steps, kMaxSteps) << "no steady state";
  EXPECT_LT(o.u_max, 1e-5 * u_centre);
}

INSTANTIATE_TEST_SUITE_P(Schemes, WavySlitLockingTest, ::testing::Values(1.0, 2.0), [](const auto& info) {
  return "scheme" + std::to_string(static_cast<int>(info.param));
});

// Power law, index 0.5, 16 elements across the gap (measured: 0.30 % in about
// 45 steps; 0.28 % on the regular mesh).
TEST(WavySlit, CentreRuleReproducesThePowerLawProfile) {
  const Outcome o = run_steady(wavy_slit(16, 0.5), 3.0);
  EXPECT_LT(o.steps, kMaxSteps) << "no steady state";
  EXPECT_LT(o.l2, 0.004);
}

}  // namespace
}  // namespace uvwp::testing
