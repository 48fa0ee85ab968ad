// The recovered nodal fields of the result files against exact fields: a
// linear velocity on distorted bricks (every component exact at every node,
// boundary nodes included) and the wall shear stress of exact slit flows
// (second order).
#include "post/nodal_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

// The velocity u = A·x (A traceless) and the pressure p0 imposed at every
// node of 3 × 3 × 3 bricks whose interior nodes are displaced; coordinates and
// velocities are multiples of 1/40, so the data file's four decimals hold them.
struct LinearFlow {
  const char* name;
  double A[3][3];
};

class UniformFlowFields : public ::testing::TestWithParam<LinearFlow> {};

TEST_P(UniformFlowFields, EveryRecoveredComponentIsExactAtEveryNode) {
  const LinearFlow f = GetParam();
  constexpr double p0 = 2.0;
  FlowCase c;
  c.material = Material{80.0, 0.5, 1000.0};
  c.mesh.nx = c.mesh.ny = c.mesh.nz = 3;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    const bool inside = i > 0 && i < 3 && j > 0 && j < 3 && k > 0 && k < 3;
    x = 0.5 * i + (inside ? 0.1 * (j - 1.5) : 0.0);
    y = 0.5 * j + (inside ? -0.05 * (k - 1.5) * 2.0 : 0.0);
    z = 0.5 * k + (inside ? 0.1 * (i - 1.5) : 0.0);
  };
  double xyz[3];
  for (int k = 0; k <= 3; ++k)
    for (int j = 0; j <= 3; ++j)
      for (int i = 0; i <= 3; ++i) {
        c.mesh.map(i, j, k, xyz[0], xyz[1], xyz[2]);
        const int n = c.mesh.node(i, j, k);
        for (int a = 0; a < 3; ++a)
          c.constraints.push_back({n, a + 1, f.A[a][0] * xyz[0] + f.A[a][1] * xyz[1] + f.A[a][2] * xyz[2]});
        c.constraints.push_back({n, 4, p0});
      }
  InProcessRun run(c, 3.0, 10.0, 1.0);
  run.run(1);
  const Model& m = run.model();
  const double rho = c.material.rho;  // the run formed ACTPRESS = P·ρ after its recovery
  const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());

  // D = (A + Aᵀ)/2, γ̇ = sqrt(2·D:D), η = K·γ̇^(n − 1), σ = 2η·D − p0·ρ·I.
  double D[3][3], DD = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      D[a][b] = 0.5 * (f.A[a][b] + f.A[b][a]);
      DD += D[a][b] * D[a][b];
    }
  const double gdot = std::sqrt(2.0 * DD), eta = c.material.K * std::pow(gdot, c.material.n - 1.0);
  const int row[6] = {0, 1, 2, 0, 0, 1}, col[6] = {0, 1, 2, 1, 2, 2};
  // P·ρ = (p − λ·div u)·ρ carries λ ~ 1e8 times the round-off of div u, so
  // the diagonal's 2η·D is checked with the pressure P·ρ added back.
  const double tau = 2.0 * eta * std::sqrt(DD);
  for (int n = 1; n <= m.nnp; ++n) {
    EXPECT_NEAR(m.ACTPRESS(n), p0 * rho, 1e-7 * p0 * rho) << f.name << " node " << n;
    for (int k = 0; k < 6; ++k) {
      const double extra = fields.sigma(n, k + 1) + (k < 3 ? m.ACTPRESS(n) : 0.0);
      EXPECT_NEAR(extra, 2.0 * eta * D[row[k]][col[k]], 1e-12 * tau)
          << f.name << " node " << n << " component " << k + 1;
    }
    EXPECT_NEAR(fields.shear_rate[static_cast<std::size_t>(n - 1)], gdot, 1e-12 * gdot)
        << f.name << " node " << n;
    EXPECT_NEAR(fields.viscosity[static_cast<std::size_t>(n - 1)], eta, 1e-12 * eta)
        << f.name << " node " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, UniformFlowFields,
    ::testing::Values(LinearFlow{"shear_xy", {{0.0, 2.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}},
                      LinearFlow{"shear_xz_yz", {{0.0, 0.0, 1.5}, {0.0, 0.0, -0.5}, {0.0, 0.0, 0.0}}},
                      LinearFlow{"uniaxial_extension",
                                 {{1.0, 0.0, 0.0}, {0.0, -0.5, 0.0}, {0.0, 0.0, -0.5}}}),
    [](const ::testing::TestParamInfo<LinearFlow>& p) { return std::string(p.param.name); });

// The largest error of the wall shear stress σ_xy over the plate nodes of a
// steady slit, relative to the exact ρ·G·H, but for the corners at its open
// ends (where the wavy mesh's patch is one-sided in both directions: 1.3 %
// and 2.5 % for n = 1 and 0.5 at 8 across, 0.2 % and 0.3 % at 16); and the largest shear rate on the
// centreline, relative to the exact wall rate.
struct SlitFields {
  double wall;
  double centre;
};

SlitFields slit_fields(int ny, double n, double wave) {
  const Slit s = slit_8_long(ny, n, wave);
  InProcessRun run(s.flow_case(), 3.0, 10.0, 1.0);
  run.run(120, 1e-13);
  const Model& m = run.model();
  const double rho = s.material.rho;  // the run formed ACTPRESS = P·ρ after its recovery
  const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());
  const double tau_w = rho * s.G() * s.H;
  const double rate_w = std::pow(tau_w / s.material.K, 1.0 / n);
  SlitFields out{0.0, 0.0};
  for (int i = 1; i <= m.nnp; ++i) {
    const double y = m.CORD(i, 2);
    const double x = m.CORD(i, 1);
    if (std::abs(std::abs(y) - s.H) < 1e-12 && x > 1e-12 && x < s.Lx - 1e-12)
      out.wall = std::max(out.wall, std::abs(fields.sigma(i, 4) + rho * s.G() * y) / tau_w);
    if (std::abs(y) < 1e-12)
      out.centre = std::max(out.centre, fields.shear_rate[static_cast<std::size_t>(i - 1)] / rate_w);
  }
  return out;
}

struct SlitCase {
  const char* name;
  double n, wave;
  double limit8;  // the error allowed at 8 across
};

class SlitWallShear : public ::testing::TestWithParam<SlitCase> {};

TEST_P(SlitWallShear, SecondOrderAndWithinItsLimitAt8Across) {
  const SlitCase c = GetParam();
  const SlitFields f8 = slit_fields(8, c.n, c.wave), f16 = slit_fields(16, c.n, c.wave);
  EXPECT_LT(f8.wall, c.limit8);
  if (f8.wall > 1e-6) {
    EXPECT_GE(std::log2(f8.wall / f16.wall), 1.8);
  }
  EXPECT_LT(f8.centre, 0.002);
}

// Measured at 8 and 16 across: 4e-7 and 2e-6, 0.74 % and 0.10 %, 6e-7 and
// 4e-7, 1.6 % and 0.21 %.
INSTANTIATE_TEST_SUITE_P(Slits, SlitWallShear,
                         ::testing::Values(SlitCase{"newtonian_regular", 1.0, 0.0, 1e-5},
                                           SlitCase{"newtonian_wavy", 1.0, 0.25, 0.01},
                                           SlitCase{"power_law_regular", 0.5, 0.0, 1e-5},
                                           SlitCase{"power_law_wavy", 0.5, 0.25, 0.02}),
                         [](const ::testing::TestParamInfo<SlitCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace uvwp::testing
