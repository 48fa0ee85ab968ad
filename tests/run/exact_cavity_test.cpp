// Stokes flow in the lid-driven unit square (lid speed 1 along y = 1, walls at
// rest), through the whole chain, against a reference of this suite's own: a
// fine-grid finite-difference streamfunction solution. The quantity compared
// is the minimum of u along the vertical centreline x = 1/2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/cavity_reference.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

// --- The reference solver -------------------------------------------------

// ψ = x²(1−x)²·(y³ − y²) vanishes on the boundary, has ∂ψ/∂n = 0 on the
// bottom and sides and ∂ψ/∂y = x²(1−x)² on the top; Δ²ψ = 24·Y + 2·X''·Y''.
double X(double x) { return x * x * (1 - x) * (1 - x); }
double X2(double x) { return 2 - 12 * x + 12 * x * x; }
double Y(double y) { return y * y * y - y * y; }
double Y1(double y) { return 3 * y * y - 2 * y; }
double Y2(double y) { return 6 * y - 2; }

struct GridError {
  double psi = 0.0, u = 0.0;  // largest errors of ψ and of u = ∂ψ/∂y at the interior points
};

GridError manufactured_error(int N) {
  const StreamfunctionGrid g = solve_clamped_biharmonic(
      N, [](double x, double y) { return 24 * Y(y) + 2 * X2(x) * Y2(y); }, X);
  GridError e;
  for (int j = 2; j <= N; ++j)
    for (int i = 2; i <= N; ++i) {
      const double x = (i - 1) * g.h(), y = (j - 1) * g.h();
      e.psi = std::max(e.psi, std::abs(g.PSI(i, j) - X(x) * Y(y)));
      e.u = std::max(e.u, std::abs(g.u(i, j) - X(x) * Y1(y)));
    }
  return e;
}

TEST(CavityReference, SolverConvergesAtSecondOrderToAnExactSolution) {
  const GridError e16 = manufactured_error(16), e32 = manufactured_error(32), e64 = manufactured_error(64);
  EXPECT_GT(e16.psi / e32.psi, 3.5);
  EXPECT_GT(e32.psi / e64.psi, 3.5);
  EXPECT_GT(e16.u / e32.u, 3.5);
  EXPECT_GT(e32.u / e64.u, 3.5);
  EXPECT_LT(e64.u, 1e-4);  // measured 4.3e-5; the lid's peak speed is 1/16
}

// The reference: the centreline minimum on 128 × 128, improved by Richardson
// extrapolation with 64 × 64 (the scheme is second order). Computed once.
struct CavityValue {
  double u64, u128, extrapolated;
};

const CavityValue& cavity_reference() {
  static const CavityValue v = [] {
    const double u64 = centreline_minimum(solve_stokes_cavity(64)).u;
    const double u128 = centreline_minimum(solve_stokes_cavity(128)).u;
    return CavityValue{u64, u128, u128 + (u128 - u64) / 3.0};
  }();
  return v;
}

// Measured: −0.207351 on 64 × 64, −0.207656 on 128 × 128, extrapolated
// −0.207757 (−0.206165 on 32 × 32: the differences fall fourfold).
TEST(CavityReference, CentrelineMinimumIsGridConverged) {
  const CavityValue& r = cavity_reference();
  EXPECT_LT(std::abs(r.u128 - r.u64), 0.003 * std::abs(r.u128));
  const double u32 = centreline_minimum(solve_stokes_cavity(32)).u;
  EXPECT_GT(std::abs(u32 - r.u64) / std::abs(r.u64 - r.u128), 3.5);
  // The value reported for Stokes flow in this cavity is about −0.208.
  EXPECT_NEAR(r.extrapolated, -0.208, 0.002);
}

// --- The finite element runs ----------------------------------------------

constexpr double kDt = 10.0;
constexpr double kAlpha = 1.0;
constexpr int kMaxSteps = 30;
constexpr double kSteady = 1e-14;  // du, a squared relative change per step

// The steady minimum of u over the centreline nodes of the front face.
double centreline_min_u(int n, double scheme) {
  const FlowCase c = lid_driven_cavity(n);
  InProcessRun run(c, scheme, kDt, kAlpha);
  const int steps = run.run(kMaxSteps, kSteady);
  EXPECT_LT(steps, kMaxSteps) << "no steady state on " << n << " x " << n;
  double u_min = 0.0;
  for (int j = 0; j <= n; ++j) u_min = std::min(u_min, run.vel(1, c.mesh.node(n / 2, j, 0)));
  return u_min;
}

// Measured: −0.238079 on 16 × 16 (14.6 % from the reference) and −0.221884 on
// 32 × 32 (6.8 %), each steady in 7 steps.
TEST(LidDrivenCavity, CentreRuleApproachesTheReferenceAsTheMeshIsRefined) {
  const double ref = cavity_reference().extrapolated;
  const double e16 = std::abs(centreline_min_u(16, 3.0) - ref) / std::abs(ref);
  const double e32 = std::abs(centreline_min_u(32, 3.0) - ref) / std::abs(ref);
  EXPECT_LT(e16, 0.15);
  EXPECT_LT(e32, 0.08);
  EXPECT_LT(e32, 0.6 * e16);
}

// Full integration of the wave-speed terms locks even on the regular mesh
// (measured: −0.062349 on 16 × 16).
TEST(LidDrivenCavity, FullIntegrationLocksOn16x16) {
  const double u_min = centreline_min_u(16, 1.0);
  EXPECT_LT(u_min, -0.05);
  EXPECT_GT(u_min, -0.075);
  EXPECT_LT(std::abs(u_min), std::abs(cavity_reference().extrapolated) / 3.0);
}

}  // namespace
}  // namespace uvwp::testing
