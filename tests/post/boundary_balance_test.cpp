// The boundary report's balances from the steady equations' residual: the
// flow rates of a closed boundary sum to 0 and the forces to the body force
// (a pressure-driven duct, a planar contraction fed by a velocity inlet, under
// gravity); a velocity inlet reports the flux of its velocity, a prescribed
// pressure itself; the square duct's flow rate and mean wall shear against
// the exact series and their convergence; the kinds of the groups, the wall
// shear of the walls only and the run's summary.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "post/boundary_groups.hpp"
#include "post/boundary_report.hpp"
#include "post/nodal_fields.hpp"
#include "post/report_summary.hpp"
#include "post/steady_residual.hpp"
#include "schemes/flow.hpp"
#include "support/flow_harness.hpp"
#include "support/test_support.hpp"

namespace uvwp::testing {
namespace {

constexpr double kScheme = 3.0;

struct Report {
  std::vector<post::BoundaryGroup> groups;
  post::SteadyResidual residual;
  std::vector<post::GroupResult> rows;
  std::map<std::string, post::GroupResult> by_name;
};

Report report_of(InProcessRun& run) {
  Model& m = run.model();
  Report r;
  r.groups = post::groups_from_conditions(m, post::boundary_faces(m));
  r.residual = post::steady_residual(m, m, m, m, run.cache(), schemes::SCHEME3);
  r.rows = post::report_groups(m, post::recover_nodal_fields(m, m, m, run.cache()), r.groups, r.residual);
  for (const auto& g : r.rows) r.by_name[g.name] = g;
  return r;
}

// A duct along x of length 3, its height 1 up to x = 1 and 1/2 from x = 2
// (a cosine between), 1/2 deep between two symmetry planes z = 0 and 1/2; a
// plug u = 1 enters at x = 0 (the walls take the edge nodes), p = 0 at
// x = 3; the power-law index 0.6 and gravity across and along the flow.
FlowCase contraction() {
  FlowCase c;
  c.mesh.nx = 12;
  c.mesh.ny = 4;
  c.mesh.nz = 2;
  const auto height = [](double x) {
    return x <= 1.0 ? 1.0 : x >= 2.0 ? 0.5 : 0.75 + 0.25 * std::cos(std::numbers::pi * (x - 1.0));
  };
  c.mesh.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = 3.0 * i / 12;
    y = height(x) * j / 4;
    z = 0.5 * k / 2;
  };
  c.material = {1.0, 0.6, 1.0};
  c.grav[0] = 0.3;
  c.grav[1] = -1.0;
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 12; ++i) {
        const int node = c.mesh.node(i, j, k);
        const bool wall = j == 0 || j == 4;
        if (wall || i == 0) {
          c.constraints.push_back({node, 1, wall ? 0.0 : 1.0});
          c.constraints.push_back({node, 2, 0.0});
        }
        if (wall || i == 0 || k == 0 || k == 2) c.constraints.push_back({node, 3, 0.0});
        if (i == 12) c.constraints.push_back({node, 4, 0.0});
      }
  return c;
}

// The rows by name, summed: the continuity fluxes, the forces, the largest of each.
struct Sums {
  double flux = 0.0, largest_flux = 0.0, largest_force = 0.0, force[3] = {0.0, 0.0, 0.0};
};

Sums sums(const Report& r) {
  Sums s;
  for (const auto& g : r.rows) {
    s.flux += g.continuity_flux;
    s.largest_flux = std::max(s.largest_flux, std::abs(g.continuity_flux));
    for (int a = 0; a < 3; ++a) {
      s.force[a] += g.force[a];
      s.largest_force = std::max(s.largest_force, std::abs(g.force[a]));
    }
  }
  return s;
}

// At a steady state the continuity fluxes of the closed boundary sum to 0 and
// the forces to the body force's opposite. The duct carries the scheme's
// pressure term ½·θ·Δt·G·A through its ends beside the flux of u_h, which
// is the same through both; the contraction's inlet reports the flux of its
// plug, ∫ u_h·n = −(3/4)·(1/2): the walls take the inlet's edge nodes.
TEST(Balance, FlowRatesAndForcesOfAClosedBoundarySumToZero) {
  const struct {
    const char* name;
    FlowCase flow;
    double body[3];
  } cases[] = {{"duct", duct(4, 4, 4, 1.0), {0.0, 0.0, 0.0}},
               {"contraction", contraction(), {0.3 * 1.125, -1.125, 0.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run(c.flow, kScheme, 10.0, 1.0);
    run.run(300, 1e-15);
    const Report r = report_of(run);
    const Sums s = sums(r);
    EXPECT_NEAR(s.flux, 0.0, 1e-9 * s.largest_flux);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(r.residual.body_force[a], c.body[a], 1e-12) << a;
      EXPECT_NEAR(s.force[a] + r.residual.body_force[a], 0.0, 1e-8 * s.largest_force) << a;
    }
  }
}

TEST(Balance, ADuctCarriesTheSchemesPressureTermThroughItsEndsAndAnInletItsPlug) {
  {
    InProcessRun run(duct(4, 4, 4, 1.0), kScheme, 10.0, 1.0);
    run.run(300, 1e-15);
    const Report r = report_of(run);
    const post::GroupResult &in = r.by_name.at("outlet_1"), &out = r.by_name.at("outlet_2");
    EXPECT_NEAR(in.flow_rate, -out.flow_rate, 1e-12 * out.flow_rate);
    // ½·θ·Δt·G·A = ½·1·10·(1/2)·1.
    EXPECT_NEAR(out.continuity_flux - out.flow_rate, 2.5, 1e-9);
    EXPECT_NEAR(in.continuity_flux - in.flow_rate, -2.5, 1e-9);
  }
  InProcessRun run(contraction(), kScheme, 10.0, 1.0);
  run.run(300, 1e-15);
  const Report r = report_of(run);
  EXPECT_DOUBLE_EQ(r.by_name.at("inlet").flow_rate, -0.375);
  EXPECT_EQ(r.by_name.at("inlet").continuity_flux, r.by_name.at("inlet").flow_rate);
  EXPECT_NEAR(r.by_name.at("outlet").continuity_flux, 0.375, 1e-9 * 0.375);
}

}  // namespace
}  // namespace uvwp::testing
