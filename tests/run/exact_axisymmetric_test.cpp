// Axisymmetric flows (icoord = 1: x the radius, y the axis, one brick layer in
// z with w = 0) against exact solutions and against the Taylor–Hood reference
// of tests/support, which is itself checked against exact solutions first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/axisymmetric_stokes.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kPi = std::numbers::pi;

// --- Exact solutions --------------------------------------------------------

// Creeping radial flow between parallel discs z = ±H, from r1 to r2, driven by
// the pressure difference dp:
//   ur = dp·(H² − z²)/(2ν·ln(r2/r1)·r),  p = p(r1) − dp·ln(r/r1)/ln(r2/r1).
struct DiscFlow {
  double r1 = 1.0, r2 = 3.0, H = 0.5, nu = 1.0, dp = 1.0;
  double C() const { return dp / (2.0 * nu * std::log(r2 / r1)); }
  double ur(double r, double z) const { return C() * (H * H - z * z) / r; }
  double p(double r) const { return dp * (1.0 - std::log(r / r1) / std::log(r2 / r1)); }
  double flow_rate() const { return 2.0 * kPi * C() * 4.0 / 3.0 * H * H * H; }
  // σrr = −p + 2ν·∂r ur.
  double normal_stress(double r, double z) const {
    return -p(r) - 2.0 * nu * C() * (H * H - z * z) / (r * r);
  }
};

// Developed axial flow in a pipe of radius R (R0 = 0) or an annulus R0 < r < R
// under the pressure gradient G = −dp/dz:
//   uz = G/(4ν)·(R² − r² + (R² − R0²)·ln(r/R)/ln(R/R0)).
struct AxialFlow {
  double R0 = 0.0, R = 1.0, nu = 1.0, G = 1.0;
  double uz(double r) const {
    double u = R * R - r * r;
    if (R0 > 0.0) u += (R * R - R0 * R0) * std::log(r / R) / std::log(R / R0);
    return G / (4.0 * nu) * u;
  }
  double flow_rate() const {
    double q = std::pow(R, 4) - std::pow(R0, 4);
    if (R0 > 0.0) q -= std::pow(R * R - R0 * R0, 2) / std::log(R / R0);
    return kPi * G / (8.0 * nu) * q;
  }
};

// --- The Taylor–Hood reference ---------------------------------------------

MeridianCase axial_case(const AxialFlow& f, double L, int ns, int nt) {
  MeridianCase c;
  c.ns = ns;
  c.nt = nt;
  c.nu = f.nu;
  c.map = [f, L](double s, double t, double& r, double& z) {
    r = f.R0 + (f.R - f.R0) * s;
    z = L * t;
  };
  c.s0 = f.R0 > 0.0 ? MeridianSide::Wall : MeridianSide::Axis;
  c.normal_stress = [f, L](double, double z) { return -f.G * (L - z); };  // p = G·(L − z)
  return c;
}

TEST(AxisymmetricReference, ReproducesPipeFlowExactlyAndConvergesForTheAnnulus) {
  // The pipe's quadratic profile and linear pressure lie in the element spaces.
  const AxialFlow pipe;
  const MeridianSolution s = solve_axisymmetric_stokes(axial_case(pipe, 2.0, 3, 2));
  for (int j = 0; j <= 4; ++j) {
    EXPECT_NEAR(s.flow_rate(j), pipe.flow_rate(), 1e-12);
    for (int i = 0; i <= 6; ++i) {
      EXPECT_NEAR(s.uz(i, j), pipe.uz(s.r(i, j)), 1e-12);
      EXPECT_NEAR(s.ur(i, j), 0.0, 1e-12);
    }
  }
  EXPECT_NEAR(s.p(0, 1), pipe.G * 1.0, 1e-12);

  // The annulus's logarithm does not: the flow rate converges at fourth order.
  const AxialFlow annulus{0.5, 1.0, 1.0, 1.0};
  double e[2];
  for (int k = 0; k < 2; ++k) {
    const MeridianSolution a = solve_axisymmetric_stokes(axial_case(annulus, 1.0, 2 << k, 1));
    e[k] = std::abs(a.flow_rate(1) / annulus.flow_rate() - 1.0);
  }
  EXPECT_LT(e[1], 6e-5);  // measured 6.6e-4 and 4.5e-5
  EXPECT_GT(e[0] / e[1], 12.0) << e[0] << " " << e[1];
}

MeridianCase disc_case(const DiscFlow& f, int ns, int nt) {
  MeridianCase c;
  c.ns = ns;
  c.nt = nt;
  c.nu = f.nu;
  c.map = [f](double s, double t, double& r, double& z) {
    r = f.r1 + (f.r2 - f.r1) * s;
    z = -f.H + 2.0 * f.H * t;
  };
  c.s0 = c.s1 = MeridianSide::Traction;
  c.t0 = c.t1 = MeridianSide::Wall;
  c.normal_stress = [f](double r, double z) { return f.normal_stress(r, z); };
  return c;
}

// The hoop terms of the reference: radial flow between discs, its ends loaded
// with the exact normal stress.
TEST(AxisymmetricReference, ConvergesToTheRadialFlowBetweenDiscs) {
  const DiscFlow f;
  double eu[2], ep[2];
  for (int k = 0; k < 2; ++k) {
    const MeridianSolution s = solve_axisymmetric_stokes(disc_case(f, 4 << k, 2 << k));
    eu[k] = ep[k] = 0.0;
    for (int j = 0; j <= 2 * s.nt; ++j)
      for (int i = 0; i <= 2 * s.ns; ++i) {
        eu[k] = std::max(eu[k], std::abs(s.ur(i, j) - f.ur(s.r(i, j), s.z(i, j))));
        if (i % 2 == 0 && j % 2 == 0) ep[k] = std::max(ep[k], std::abs(s.p(i / 2, j / 2) - f.p(s.r(i, j))));
      }
    for (int i = 0; i <= 2 * s.ns; ++i)
      EXPECT_NEAR(s.flow_rate_across(i), f.flow_rate(), 2e-3 * f.flow_rate());
  }
  EXPECT_LT(eu[1], 1e-5);
  EXPECT_LT(ep[1], 6e-3);  // measured: u 6.8e-5, 8.3e-6; p 1.7e-2, 4.5e-3
  EXPECT_GT(eu[0] / eu[1], 6.0) << eu[0] << " " << eu[1];
  EXPECT_GT(ep[0] / ep[1], 3.0) << ep[0] << " " << ep[1];
}

}  // namespace
}  // namespace uvwp::testing
