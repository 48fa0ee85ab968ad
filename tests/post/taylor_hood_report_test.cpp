// The boundary report of 27-node models over 9-node faces: exact Poiseuille
// fields of a slit and a pipe (flow rates, wall shear, the drop, the forces'
// balance to round-off); the balance of the forces and of the continuity
// fluxes on a curved power-law contraction under gravity whose fields are a
// dense solve of the mixed system; the square duct's wall shear from a dense
// solve against its series; the fluxes of a constant velocity through curved
// 9-node faces; and the pressure check, which names only nodes that carry a
// pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hex27_block.hpp"
#include "post/boundary_groups.hpp"
#include "post/boundary_report.hpp"
#include "post/nodal_fields.hpp"
#include "post/pressure_check.hpp"
#include "post/recovery.hpp"
#include "post/steady_residual.hpp"
#include "schemes/flow.hpp"

namespace uvwp::testing {
namespace {

struct Report {
  post::SteadyResidual residual;
  std::map<std::string, post::GroupResult> rows;
  double largest_force = 0.0, largest_flow = 0.0;
  double unbalanced[3] = {0.0, 0.0, 0.0};  // Σ forces + body force
  double continuity = 0.0;                 // Σ continuity fluxes
};

Report report_of(const Model& m) {
  element::ShapeCache unused;
  Report r;
  r.residual = post::steady_residual(m, m, m, m, unused, schemes::SCHEME3);
  const auto groups = post::groups_from_conditions(m, post::boundary_faces(m));
  const auto rows = post::report_groups(m, post::recover_nodal_fields(m, m, m, unused), groups, r.residual);
  for (int c = 0; c < 3; ++c) r.unbalanced[c] = r.residual.body_force[c];
  for (const post::GroupResult& g : rows) {
    r.rows[g.name] = g;
    for (int c = 0; c < 3; ++c) {
      r.unbalanced[c] += g.force[c];
      r.largest_force = std::max(r.largest_force, std::abs(g.force[c]));
    }
    r.continuity += g.continuity_flux;
    r.largest_flow = std::max(r.largest_flow, std::abs(g.flow_rate));
  }
  return r;
}

void expect_balanced(const Report& r, double tolerance) {
  for (int c = 0; c < 3; ++c)
    EXPECT_LE(std::abs(r.unbalanced[c]), tolerance * r.largest_force) << "component " << c;
  EXPECT_LE(std::abs(r.continuity), 1e-9 * r.largest_flow);
}

// The condition records of a block: at each node the codes and values that
// `held` gives (code → value).
std::vector<ConditionRecord> records_of(const Hex27Block& b, const Model& geometry,
                                        const std::function<std::map<int, double>(int, const Vec3&)>& held) {
  std::vector<ConditionRecord> records;
  for (int n = 1; n <= geometry.nnp; ++n)
    for (const auto& [code, value] : held(n, {geometry.CORD(n, 1), geometry.CORD(n, 2), geometry.CORD(n, 3)}))
      if (code != 4 || b.corner(n)) records.push_back({n, code, value});
  return records;
}

constexpr double kG = 2.5, kL = 2.0;

struct ExactCase {
  const char* name;
  int icoord;
  std::array<std::vector<double>, 3> breaks;
  int along, across;  // the flow's direction and the walls' (y, x)
  double wall;        // the wall's coordinate across (and 0 for a slit)
  bool wall_at_zero;
  std::function<double(double)> profile;  // the velocity along, of the coordinate across
  double flow_rate, wall_shear;
};

// ν = K/ρ = 0.4; p = G·(L − x) per unit density, 0 at the outlet. One
// brick across: the inlet's corners lie on the walls, and only its mid
// nodes carry its profile.
ExactCase slit(const char* name = "slit", std::vector<double> across = {0.0, 0.3, 1.0}) {
  const double nu = 0.4, H = 1.0, depth = 0.25;
  return {name,
          0,
          {{{0.0, 0.5, 1.3, kL}, std::move(across), {0.0, depth}}},
          0,
          1,
          H,
          true,
          [=](double y) { return kG / (2.0 * nu) * y * (H - y); },
          kG * H * H * H / (12.0 * nu) * depth,
          2.0 * kG * H / 2.0};
}

// About the y axis, ν = 0.4: the flow rate and the area of the body.
ExactCase pipe() {
  const double nu = 0.4, R = 1.0;
  return {"pipe",
          1,
          {{{0.0, 0.4, R}, {0.0, 0.7, 1.5, kL}, {0.0, 0.1}}},
          1,
          0,
          R,
          false,
          [=](double r) { return kG / (4.0 * nu) * (R * R - r * r); },
          std::numbers::pi * kG * R * R * R * R / (8.0 * nu),
          2.0 * kG * R / 2.0};
}

Hex27Block exact_block(const ExactCase& c) {
  return Hex27Block(c.breaks, Material{0.8, 1.0, 0, 0, 0, 0, 0, 2.0}, c.icoord);
}

// The case's conditions and its exact fields.
Model exact_model(const Hex27Block& block, const ExactCase& c) {
  const Model geometry = block.model({});
  const double top = c.breaks[2].back();
  // Walls no-slip; the inlet's exact velocity; the outlet's pressure 0 and
  // no velocity across the flow; the planes of the layer w = 0 (with icoord
  // = 1 every node: the angle), the axis u_r = 0.
  const auto held = [&](int, const Vec3& x) {
    std::map<int, double> h;
    const double a = x[static_cast<std::size_t>(c.across)];
    const bool wall = std::abs(a - c.wall) < 1e-12 || (c.wall_at_zero && a == 0.0);
    if (wall) h = {{1, 0.0}, {2, 0.0}, {3, 0.0}};
    if (!wall && x[static_cast<std::size_t>(c.along)] == 0.0) {
      h = {{1, 0.0}, {2, 0.0}, {3, 0.0}};
      h[c.along + 1] = c.profile(x[static_cast<std::size_t>(c.across)]);
    }
    if (x[static_cast<std::size_t>(c.along)] == kL) {
      h[4] = 0.0;
      if (!wall) h[c.across + 1] = 0.0;
    }
    if (c.icoord == 1 || x[2] == 0.0 || x[2] == top) h[3] = 0.0;
    if (c.icoord == 1 && x[0] == 0.0) h[1] = 0.0;
    return h;
  };
  Model m = block.model(records_of(block, geometry, held));
  block.set_fields(
      m,
      [&](const Vec3& x) {
        Vec3 u{};
        u[static_cast<std::size_t>(c.along)] = c.profile(x[static_cast<std::size_t>(c.across)]);
        return u;
      },
      [&](const Vec3& x) { return kG * (kL - x[static_cast<std::size_t>(c.along)]); });
  return m;
}

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactReport : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactReport, FlowRatesWallShearAndDropAreExactAndTheForcesBalance) {
  const ExactCase c = GetParam();
  const Hex27Block block = exact_block(c);
  const Model m = exact_model(block, c);
  const Report r = report_of(m);
  ASSERT_TRUE(r.residual.formed);
  const post::GroupResult& in = r.rows.at("inlet");
  const post::GroupResult& out = r.rows.at("outlet");
  EXPECT_NEAR(in.flow_rate, -c.flow_rate, 1e-12 * c.flow_rate);
  EXPECT_NEAR(out.flow_rate, c.flow_rate, 1e-12 * c.flow_rate);
  EXPECT_NEAR(out.continuity_flux, c.flow_rate, 1e-12 * c.flow_rate);
  EXPECT_EQ(out.kind, "outlet");
  EXPECT_EQ(out.mean_pressure, 0.0);
  // No pressure and no normal stress at the outlet (with icoord = 1 its
  // nodes on the axis share none of its area).
  EXPECT_NEAR(out.force[c.along], 0.0, 1e-13 * r.largest_force);
  EXPECT_NEAR(in.mean_pressure - out.mean_pressure, 2.0 * kG * kL, 1e-12 * kG * kL);
  int walls = 0;
  for (const auto& [name, g] : r.rows) {
    if (g.kind != "wall") {
      EXPECT_FALSE(g.wall_shear) << name;
      continue;
    }
    ++walls;
    EXPECT_NEAR(g.mean_wall_shear_stress, c.wall_shear, 1e-10 * c.wall_shear) << name;
    EXPECT_NEAR(g.max_wall_shear_stress, c.wall_shear, 1e-10 * c.wall_shear) << name;
  }
  EXPECT_GE(walls, 1);
  expect_balanced(r, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Hex27, ExactReport,
                         ::testing::Values(slit(), slit("slit_one_across", {0.0, 1.0}), pipe()),
                         [](const ::testing::TestParamInfo<ExactCase>& p) {
                           return std::string(p.param.name);
                         });

// A duct along x of length 2, its height 1 up to x = 0.6 and 0.6 from x = 1.4
// (a cosine between, the walls curved through the mid nodes), between two
// symmetry planes z = 0 and 0.3; a parabola enters at x = 0, p = 0 at the
// outlet; the power-law index 0.6 and gravity across and along the flow. The
// viscosities are those of SINV from a first solve.
TEST(Hex27Balance, ForcesAndContinuityFluxesBalanceOnASolvedContraction) {
  const auto height = [](double x) {
    return x <= 0.6 ? 1.0 : x >= 1.4 ? 0.6 : 0.8 + 0.2 * std::cos(std::numbers::pi * (x - 0.6) / 0.8);
  };
  const Hex27Block block({{{0.0, 0.6, 1.0, 1.4, 2.0}, {0.0, 0.4, 1.0}, {0.0, 0.3}}},
                         Material{1.0, 0.6, 0, 0, 0, 0, 0, 1.5}, 0, [&](const Vec3& p) {
                           return Vec3{p[0], height(p[0]) * p[1], p[2]};
                         });
  const Model geometry = block.model({});
  const auto inflow = [](double y) { return 4.0 * y * (1.0 - y); };
  const auto held = [&](int, const Vec3& x) {
    std::map<int, double> h;
    const bool wall = x[1] == 0.0 || std::abs(x[1] - height(x[0])) < 1e-12;
    if (wall) h = {{1, 0.0}, {2, 0.0}, {3, 0.0}};
    if (!wall && x[0] == 0.0) h = {{1, inflow(x[1])}, {2, 0.0}, {3, 0.0}};
    if (x[0] == 2.0) h[4] = 0.0;
    if (x[2] == 0.0 || x[2] == 0.3) h[3] = 0.0;
    return h;
  };
  Model m = block.model(records_of(block, geometry, held), {0.3, -1.0, 0.0});
  block.set_fields(
      m,
      [&](const Vec3& x) {
        return Vec3{inflow(x[1] / height(x[0])) / height(x[0]), 0.0, 0.0};
      },
      [](const Vec3&) { return 0.0; });
  block.solve(m);
  block.update_invariants(m);
  block.solve(m);
  const Report r = report_of(m);
  // The inlet's flux is that of its prescribed parabola, 2/3 · 0.3.
  EXPECT_NEAR(r.rows.at("inlet").flow_rate, -0.2, 1e-13);
  EXPECT_EQ(r.rows.at("outlet").mean_pressure, 0.0);
  EXPECT_GT(std::abs(r.residual.body_force[1]), 0.01 * r.largest_force);
  expect_balanced(r, 1e-6);
}

// The square duct 0 < y, z < 1, ν = 1, driven by G: the Newtonian series of
// the velocity about the centre (y', z'), a = 1/2 the half width,
//   u = 16a²G/π³ Σ_(i odd) (−1)^((i−1)/2)·[1 − cosh(iπz'/2a)/cosh(iπ/2)]·cos(iπy'/2a)/i³,
// the mean wall shear G·a/2 (the force balance) and the largest, at the
// middle of a wall, 8aG/π² Σ_(i odd) [1 − 1/cosh(iπ/2)]/i².
double duct_u(double y, double z) {
  const double a = 0.5, yc = y - a, zc = z - a;
  double u = 0.0;
  for (int i = 1; i < 200; i += 2) {
    const double k = i * std::numbers::pi / (2.0 * a);
    const double sign = ((i - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
    u += sign * (1.0 - std::cosh(k * zc) / std::cosh(i * std::numbers::pi / 2.0)) * std::cos(k * yc) /
         (i * i * i);
  }
  return 16.0 * a * a * kG / std::pow(std::numbers::pi, 3) * u;
}

double duct_max_shear() {
  double s = 0.0;
  for (int i = 1; i < 2001; i += 2) s += (1.0 - 1.0 / std::cosh(i * std::numbers::pi / 2.0)) / (i * i);
  return 8.0 * 0.5 * kG / (std::numbers::pi * std::numbers::pi) * s;
}

struct DuctShear {
  double mean, max;
};

// The relative errors of the report's mean and largest wall shear of a
// solved duct of n × n bricks across and one along, 1/2 long: the series
// enters, p = 0 at the outlet, which holds v = w = 0.
DuctShear duct_errors(int n) {
  std::vector<double> across;
  for (int i = 0; i <= n; ++i) across.push_back(static_cast<double>(i) / n);
  const Hex27Block block({{{0.0, 0.5}, across, across}}, Material{1.0, 1.0, 0, 0, 0, 0, 0, 1.0});
  const Model geometry = block.model({});
  const auto held = [&](int, const Vec3& x) {
    std::map<int, double> h;
    const bool wall = x[1] == 0.0 || x[1] == 1.0 || x[2] == 0.0 || x[2] == 1.0;
    if (wall) h = {{1, 0.0}, {2, 0.0}, {3, 0.0}};
    if (!wall && x[0] == 0.0) h = {{1, duct_u(x[1], x[2])}, {2, 0.0}, {3, 0.0}};
    if (x[0] == 0.5) {
      h[4] = 0.0;
      h[2] = h[3] = 0.0;
    }
    return h;
  };
  Model m = block.model(records_of(block, geometry, held));
  block.set_fields(
      m,
      [](const Vec3&) {
        return Vec3{0.0, 0.0, 0.0};
      },
      [](const Vec3&) { return 0.0; });
  block.solve(m);
  const Report r = report_of(m);
  const post::GroupResult& wall = r.rows.at("wall");
  return {wall.mean_wall_shear_stress / (kG * 0.25) - 1.0,
          wall.max_wall_shear_stress / duct_max_shear() - 1.0};
}

// Measured at 2, 4, 8 across: mean −2.4e-3, −1.3e-5, 1.3e-5 (the short
// duct's ends, not the mesh, at 4 and 8); largest −3.7e-2, −3.0e-3, 2.3e-4
// (order 3.6, 3.7). The same solutions' recovered stresses give −5.1e-2 and
// −2.4e-2 at 4 across; the largest of the nodal forces by their shares of
// the area 1.8e-2.
TEST(Hex27DuctReport, TheWallShearOfASolvedDuctFromTheConsistentForces) {
  const DuctShear e2 = duct_errors(2), e4 = duct_errors(4), e8 = duct_errors(8);
  EXPECT_LT(std::abs(e4.mean), 1e-4);
  EXPECT_LT(std::abs(e8.mean), 1e-4);
  EXPECT_LT(std::abs(e4.max), 0.005);
  EXPECT_GE(std::log2(std::abs(e2.max / e4.max)), 2.5);
  EXPECT_GE(std::log2(std::abs(e4.max / e8.max)), 2.5);
}

// A constant velocity through the six sides of a block of 27-node bricks
// whose sides all bulge through their mid nodes (each side's projection on
// its plane the unit square): each side's flux is the velocity times its
// projected area, and their sum 0, to round-off.
TEST(Hex27FaceFlux, AConstantVelocityThroughCurvedSidesGivesTheirProjectedAreas) {
  const auto bulge = [](const Vec3& p) {
    const double sx = std::sin(std::numbers::pi * p[0]), sy = std::sin(std::numbers::pi * p[1]),
                 sz = std::sin(std::numbers::pi * p[2]);
    return Vec3{p[0] + 0.15 * sy * sz, p[1] - 0.1 * sx * sz, p[2] + 0.12 * sx * sy};
  };
  const Hex27Block block({{{0.0, 0.4, 1.0}, {0.0, 0.5, 1.0}, {0.0, 0.7, 1.0}}},
                         Material{1.0, 1.0, 0, 0, 0, 0, 0, 1.0}, 0, bulge);
  Model m = block.model({});
  const Vec3 u = {1.0, 0.5, -0.2};
  block.set_fields(
      m, [&](const Vec3&) { return u; }, [](const Vec3&) { return 0.0; });
  // The sides by their corners' lattice: side 2q at index 0 of direction q, 2q + 1 at its end.
  std::vector<post::BoundaryGroup> sides(6);
  for (const post::Face& f : post::boundary_faces(m))
    for (int q = 0; q < 3; ++q) {
      bool low = true, high = true;
      for (const int n : f) {
        low = low && block.lattice(n)[static_cast<std::size_t>(q)] == 0;
        high = high && block.lattice(n)[static_cast<std::size_t>(q)] ==
                           block.points()[static_cast<std::size_t>(q)] - 1;
      }
      if (low) sides[static_cast<std::size_t>(2 * q)].faces.push_back(f);
      if (high) sides[static_cast<std::size_t>(2 * q + 1)].faces.push_back(f);
    }
  element::ShapeCache unused;
  const auto rows = post::evaluate_groups(m, post::recover_nodal_fields(m, m, m, unused), sides);
  double total = 0.0;
  for (std::size_t side = 0; side < 6; ++side) {
    const double outward = side % 2 == 0 ? -1.0 : 1.0;
    EXPECT_NEAR(rows[side].flow_rate, outward * u[side / 2], 1e-13) << side;
    total += rows[side].flow_rate;
  }
  EXPECT_NEAR(total, 0.0, 1e-14);
  // The sides are curved indeed: larger than their projections.
  for (std::size_t side = 0; side < 6; ++side) EXPECT_GT(rows[side].area, 1.0 + 1e-3) << side;
}

// The pressure check of a 27-node model, whose p equations of the nodes that
// are no corner are prescribed: sound on the exact slit; with one corner's
// pressure far off, that corner named first and only corners named.
TEST(Hex27PressureCheck, SoundOnTheSlitAndNamingOnlyCornersWhereThePressureIsOff) {
  const ExactCase c = slit();
  const Hex27Block block = exact_block(c);
  Model m = exact_model(block, c);
  element::ShapeCache unused;
  const auto check = [&] {
    post::recover_stresses(m, m, m, unused);
    return post::check_pressure(m, post::recover_nodal_fields(m, m, m, unused), post::boundary_faces(m));
  };
  const post::PressureCheck sound = check();
  EXPECT_LT(sound.imbalance, 1e-12);
  EXPECT_LT(sound.pressure_ratio, post::kPressureRatioLimit);
  EXPECT_EQ(post::pressure_warning(m, sound), "");

  const int off = block.node(2, 2, 0);
  ASSERT_TRUE(block.corner(off));
  block.set_fields(
      m,
      [&](const Vec3& x) {
        return Vec3{c.profile(x[1]), 0.0, 0.0};
      },
      [&](const Vec3& x) {
        return kG * (kL - x[0]) + (x == Vec3{m.CORD(off, 1), m.CORD(off, 2), m.CORD(off, 3)} ? 1e9 : 0.0);
      });
  const post::PressureCheck wrong = check();
  ASSERT_FALSE(wrong.unresolved.empty());
  EXPECT_EQ(wrong.unresolved.front(), off);
  for (const int n : wrong.unresolved) EXPECT_TRUE(block.corner(n)) << n;
  const std::string warning = post::pressure_warning(m, wrong);
  EXPECT_NE(warning.find("not resolved at nodes " + std::to_string(off) + ","), std::string::npos) << warning;
}

}  // namespace
}  // namespace uvwp::testing
