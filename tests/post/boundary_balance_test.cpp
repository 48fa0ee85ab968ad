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

// The balances are those of the discrete equations solved exactly: a step
// solved on lagged factors leaves their tolerance in them (doc/outputs.md).
constexpr driver::SolverChoice kFrontal = driver::SolverChoice::Frontal;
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
// The quarter 0.5 ≤ y, z ≤ 1 of duct(nx, 2n, 2n, 1): the symmetry planes
// y = 0.5 (v = 0) and z = 0.5 (w = 0) in place of the other half's walls.
FlowCase quarter_duct(int n) {
  FlowCase c = duct(2, n, n, 1.0);
  c.mesh.map = [n](int i, int j, int k, double& x, double& y, double& z) {
    x = i;
    y = 0.5 + 0.5 * j / n;
    z = 0.5 + 0.5 * k / n;
  };
  c.constraints.clear();
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= 2; ++i) {
        const int node = c.mesh.node(i, j, k);
        const bool wall = j == n || k == n, end = i == 0 || i == 2;
        if (wall) c.constraints.push_back({node, 1, 0.0});
        if (wall || end || j == 0) c.constraints.push_back({node, 2, 0.0});
        if (wall || end || k == 0) c.constraints.push_back({node, 3, 0.0});
        if (i == 0) c.constraints.push_back({node, 4, 1.0});
        if (i == 2) c.constraints.push_back({node, 4, 0.0});
      }
  return c;
}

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
    InProcessRun run(c.flow, kScheme, 10.0, 1.0, kFrontal, 0, driver::Reuse::Exact);
    run.run(300, 1e-15);
    const Report r = report_of(run);
    const Sums s = sums(r);
    EXPECT_NEAR(s.flux, 0.0, 1e-9 * s.largest_flux);
    // A symmetry plane carries its normal force only, where it meets a wall
    // or another plane too.
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      if (r.rows[i].kind != "symmetry") continue;
      const boundary::Point n =
          boundary::diagonal_cross(post::face_corners(run.model(), r.groups[i].faces.front()));
      for (std::size_t a = 0; a < 3; ++a) {
        if (n[a] == 0.0) {
          EXPECT_EQ(r.rows[i].force[a], 0.0) << r.rows[i].name << " " << a;
        }
      }
    }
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
  InProcessRun run(contraction(), kScheme, 10.0, 1.0, kFrontal, 0, driver::Reuse::Exact);
  run.run(300, 1e-15);
  const Report r = report_of(run);
  EXPECT_DOUBLE_EQ(r.by_name.at("inlet").flow_rate, -0.375);
  EXPECT_EQ(r.by_name.at("inlet").continuity_flux, r.by_name.at("inlet").flow_rate);
  EXPECT_NEAR(r.by_name.at("outlet").continuity_flux, 0.375, 1e-9 * 0.375);
}

// The slit driven by p = 1 and 0 (ρ = 2): each end reports its prescribed
// pressure, the drop between them is the prescribed one, at 4 across as at 8.
TEST(PrescribedPressure, TheSlitsEndsReportTheirPressuresAndTheDropExactly) {
  for (const int ny : {4, 8}) {
    SCOPED_TRACE(ny);
    Slit s;
    s.ny = ny;
    s.p_in = 1.0;
    s.p_out = 0.0;
    s.material = {1.0, 1.0, 2.0};
    InProcessRun run(s.flow_case(), kScheme, 10.0, 1.0);
    run.run(100, 1e-13);
    const Report r = report_of(run);
    EXPECT_EQ(r.by_name.at("outlet_1").mean_pressure, 2.0);
    EXPECT_EQ(r.by_name.at("outlet_2").mean_pressure, 0.0);
    const std::vector<post::PressureDrop> drops = post::pressure_drops(r.rows);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].in->name, "outlet_1");
    EXPECT_EQ(drops[0].drop, 2.0);
  }
}

// The square duct a = 1 driven by G = 1/2 (μ = ρ = 1): the flow rate of the
// exact series Q = G·a⁴/(12·μ)·(1 − 192/π⁵·Σ odd k tanh(kπ/2)/k⁵), and the
// mean wall shear stress G·a/4 of the force balance, at 4, 8 and 16 across.
TEST(SquareDuct, FlowRateAndMeanWallShearAgainstTheSeriesAtSecondOrder) {
  double series = 0.0;
  for (int k = 1; k < 200; k += 2) series += std::tanh(k * std::numbers::pi / 2.0) / std::pow(k, 5.0);
  const double G = 0.5, Q = G / 12.0 * (1.0 - 192.0 / std::pow(std::numbers::pi, 5.0) * series),
               tau = G / 4.0;
  double flow[3], shear[3];
  for (int k = 0; k < 3; ++k) {
    const int n = 4 << k;
    InProcessRun run(duct(2, n, n, 1.0), kScheme, 10.0, 1.0);
    run.run(300, 1e-15);
    const Report r = report_of(run);
    flow[k] = std::abs(r.by_name.at("outlet_2").flow_rate / Q - 1.0);
    shear[k] = std::abs(r.by_name.at("wall").mean_wall_shear_stress / tau - 1.0);
    // The quarter with two symmetry planes, n/2 across: its walls' mean
    // shear is the whole duct's.
    if (n >= 8) {
      InProcessRun quarter(quarter_duct(n / 2), kScheme, 10.0, 1.0);
      quarter.run(300, 1e-15);
      EXPECT_NEAR(report_of(quarter).by_name.at("wall").mean_wall_shear_stress, tau, 0.01 * tau) << n;
    }
  }
  EXPECT_LT(shear[1], 0.01);
  for (const auto& [what, e] : {std::pair{"flow rate", flow}, std::pair{"mean wall shear", shear}}) {
    SCOPED_TRACE(what);
    if (e[1] > 1e-6) {
      EXPECT_GE(std::log2(e[0] / e[1]), 1.8);
    }
    if (e[2] > 1e-6) {
      EXPECT_GE(std::log2(e[1] / e[2]), 1.8);
    }
  }
}

// The kind of each group from the conditions of its faces: the contraction's
// and the lid-driven cavity's (its lid moves along itself, its layer's faces
// hold w = 0); a group of faces of two kinds is other.
TEST(GroupKinds, FromTheConditionsOfTheFaces) {
  const std::map<std::string, std::string> contraction_kinds = {
      {"outlet", "outlet"}, {"inlet", "inlet"},         {"wall_1", "wall"},
      {"wall_2", "wall"},   {"symmetry_1", "symmetry"}, {"symmetry_2", "symmetry"}};
  const std::map<std::string, std::string> cavity_kinds = {{"wall", "wall"},
                                                           {"moving_wall", "moving_wall"},
                                                           {"symmetry_1", "symmetry"},
                                                           {"symmetry_2", "symmetry"}};
  const struct {
    FlowCase flow;
    std::map<std::string, std::string> kinds;
  } cases[] = {{contraction(), contraction_kinds}, {lid_driven_cavity(4), cavity_kinds}};
  for (const auto& c : cases) {
    InProcessRun run(c.flow, kScheme, 10.0, 1.0);
    run.run(1);
    const Report r = report_of(run);
    std::map<std::string, std::string> kinds;
    for (const auto& g : r.rows) {
      kinds[g.name] = g.kind;
      EXPECT_EQ(g.wall_shear, g.kind == "wall" || g.kind == "moving_wall") << g.name;
      if (!g.wall_shear) {
        EXPECT_EQ(g.mean_wall_shear_stress, 0.0) << g.name;
      }
    }
    EXPECT_EQ(kinds, c.kinds);
  }
  InProcessRun run(contraction(), kScheme, 10.0, 1.0);
  const Model& m = run.model();
  const auto groups = post::groups_from_conditions(m, post::boundary_faces(m));
  const post::BoundaryGroup mixed{"mixed", {groups[0].faces[0], groups[1].faces[0]}}, none{"none", {}};
  EXPECT_EQ(
      post::group_kinds(m, {mixed, none, groups[1]}),
      (std::vector<post::FaceKind>{post::FaceKind::Other, post::FaceKind::Other, post::FaceKind::Inlet}));
}

// report.csv leaves the wall shear of every group but the walls empty; the
// console's summary of the last rows names each group with its kind, flow
// rate and mean pressure, and the drop.
TEST(ReportRows, WallShearOfWallsOnlyAndTheSummaryOnTheConsole) {
  InProcessRun run(contraction(), kScheme, 10.0, 1.0);  // works in a directory of its own
  run.run(300, 1e-15);
  Model& m = run.model();
  post::BoundaryReport report(post::groups_from_conditions(m, post::boundary_faces(m)), "the conditions");
  std::ostringstream res, console;
  report.write(m, post::recover_nodal_fields(m, m, m, run.cache()),
               post::steady_residual(m, m, m, m, run.cache(), schemes::SCHEME3), res, console);
  const std::vector<std::string> rows = read_lines("report.csv");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0],
            "step,group,kind,area,flow_rate,mean_pressure,force_x,force_y,force_z,mean_wall_shear_stress,"
            "max_wall_shear_stress,continuity_flux");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream row(rows[i] + ",");
    for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 12u) << rows[i];
    const bool wall = fields[2] == "wall";
    EXPECT_EQ(fields[9].empty(), !wall) << rows[i];
    EXPECT_EQ(fields[10].empty(), !wall) << rows[i];
  }
  EXPECT_NE(res.str().find("\n body force   3.37500E-01  -1.12500E+00   0.00000E+00\n"), std::string::npos)
      << res.str();

  const std::vector<std::string> summary = post::report_summary(m.istep, report.last_rows());
  ASSERT_EQ(summary.size(), 8u);
  EXPECT_EQ(summary[0], " the boundary report of step " + std::to_string(m.istep) + " (report.csv):");
  EXPECT_EQ(summary[2].substr(0, 58), "   inlet                inlet       flow rate -3.75000E-01");
  EXPECT_EQ(summary[2].find("   mean pressure"), 58u);
  EXPECT_EQ(summary[7].rfind("   pressure drop from inlet to outlet: ", 0), 0u) << summary[7];
  EXPECT_NE(summary[7].find(" at the flow rate  3.75000E-01"), std::string::npos) << summary[7];
  EXPECT_TRUE(post::report_summary(1, {}).empty());
}

}  // namespace
}  // namespace uvwp::testing
