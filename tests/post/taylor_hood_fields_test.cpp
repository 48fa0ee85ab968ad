// The recovered nodal fields of 27-node models against exact fields: a
// linear velocity on curved bricks and the Poiseuille flows of a slit and a
// pipe, which the triquadratic velocity holds exactly (every component exact
// at every node, the lumped weights summing to the volume); and the wall
// shear stress of a square duct's exact series, second order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>

#include "element/power_law.hpp"
#include "hex27_block.hpp"
#include "post/boundary_groups.hpp"
#include "post/boundary_report.hpp"
#include "post/nodal_fields.hpp"
#include "post/recovery.hpp"

namespace uvwp::testing {
namespace {

using Gradient = std::array<std::array<double, 3>, 3>;

// A smooth distortion of the unit cube that leaves its faces on the cube's
// planes and bends every interior element edge and face.
Vec3 curved(const Vec3& p) {
  const double bump = std::sin(M_PI * p[0]) * std::sin(M_PI * p[1]) * std::sin(M_PI * p[2]);
  return {p[0] + 0.12 * bump * (1.0 - p[1]), p[1] + 0.1 * bump * p[2], p[2] + 0.08 * bump};
}

struct ExactCase {
  const char* name;
  std::array<std::vector<double>, 3> breaks;
  std::function<Vec3(const Vec3&)> map;
  int icoord;
  Material material;
  std::function<Vec3(const Vec3&)> u;
  std::function<Gradient(const Vec3&)> L;  // ∂u_i/∂x_j
  double volume;                           // ∫ dV of the mesh
};

constexpr double kG = 2.5, kH = 1.0, kR = 1.0;

ExactCase linear_case() {
  const Gradient A = {{{1.2, -0.7, 0.4}, {0.5, -0.5, 0.9}, {-0.3, 0.8, -0.7}}};
  return {"linear_curved",
          {{{0.0, 0.4, 1.0}, {0.0, 0.55, 1.0}, {0.0, 0.3, 1.0}}},
          curved,
          0,
          Material{0.7, 1.0, 0, 0, 0, 0, 0, 1.3},
          [=](const Vec3& x) {
            Vec3 u{0.3, -0.2, 0.1};
            for (std::size_t i = 0; i < 3; ++i)
              for (std::size_t j = 0; j < 3; ++j) u[i] += A[i][j] * x[j];
            return u;
          },
          [=](const Vec3&) { return A; },
          1.0};
}

// u = G/(2ν)·y·(H − y) with ν = K/ρ; no node on the centreline, where a power
// law's floored viscosity would meet a shear rate of round-off.
ExactCase slit_case(const char* name, double n) {
  const double nu = 0.8 / 2.0;
  return {name,
          {{{0.0, 0.5, 1.3, 2.0}, {0.0, 0.3, 1.0}, {0.0, 0.25}}},
          {},
          0,
          Material{0.8, n, 0, 0, 0, 0, 0, 2.0},
          [=](const Vec3& x) {
            return Vec3{kG / (2.0 * nu) * x[1] * (kH - x[1]), 0.0, 0.0};
          },
          [=](const Vec3& x) {
            Gradient L{};
            L[0][1] = kG / (2.0 * nu) * (kH - 2.0 * x[1]);
            return L;
          },
          2.0 * 1.0 * 0.25};
}

// u_y = G/(4ν)·(R² − r²) about the y axis, the bricks reaching it.
ExactCase pipe_case() {
  const double nu = 0.8;
  return {"pipe_axisymmetric",
          {{{0.0, 0.4, 1.0}, {0.0, 0.7, 1.5, 2.0}, {0.0, 0.1}}},
          {},
          1,
          Material{0.8, 1.0, 0, 0, 0, 0, 0, 1.0},
          [=](const Vec3& x) {
            return Vec3{0.0, kG / (4.0 * nu) * (kR * kR - x[0] * x[0]), 0.0};
          },
          [=](const Vec3& x) {
            Gradient L{};
            L[1][0] = -kG / (2.0 * nu) * x[0];
            return L;
          },
          kR * 2.0 * 0.1};
}

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactNodalFields : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactNodalFields, EveryComponentIsExactAtEveryNode) {
  const ExactCase c = GetParam();
  const Hex27Block block(c.breaks, c.material, c.icoord, c.map);
  Model m = block.model({});
  const auto p = [](const Vec3& x) { return 1.5 - kG * x[0] + 0.4 * x[1]; };
  block.set_fields(m, c.u, p);
  element::ShapeCache unused;
  const post::NodalFields f = post::recover_nodal_fields(m, m, m, unused);
  post::recover_stresses(m, m, m, unused);
  const element::PowerLaw fluid(c.material);
  const double rho = c.material.density;
  double volume = 0.0, scale = 0.0;
  for (int n = 1; n <= m.nnp; ++n) {
    const Vec3 x = {m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)};
    const Gradient L = c.L(x);
    for (const auto& row : L)
      for (const double v : row) scale = std::max(scale, std::abs(v));
  }
  for (int n = 1; n <= m.nnp; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const Vec3 x = {m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)};
    const Gradient L = c.L(x);
    // The hoop rate u_r/r is 0 in the pipe: u_r = 0.
    const double D[6] = {L[0][0],
                         L[1][1],
                         L[2][2],
                         0.5 * (L[0][1] + L[1][0]),
                         0.5 * (L[0][2] + L[2][0]),
                         0.5 * (L[1][2] + L[2][1])};
    double DD = 0.0;
    for (int k = 0; k < 6; ++k) DD += (k < 3 ? 1.0 : 2.0) * D[k] * D[k];
    const double gdot = std::sqrt(2.0 * DD), eta = fluid.floored_viscosity(gdot);
    // P·ρ of the trilinear interpolant: the linear p itself on straight
    // bricks, at the corners on curved ones.
    const double P = m.ACTPRESS(n);
    if (!c.map) {
      EXPECT_NEAR(P, rho * p(x), 1e-12);
    }
    EXPECT_NEAR(f.shear_rate[static_cast<std::size_t>(n - 1)], gdot, 1e-12 * scale);
    EXPECT_NEAR(f.viscosity[static_cast<std::size_t>(n - 1)], eta, 1e-10 * eta);
    for (int k = 1; k <= 6; ++k) {
      const double sigma = 2.0 * eta * D[k - 1] - (k <= 3 ? P : 0.0);
      EXPECT_NEAR(f.sigma(n, k), sigma, 1e-11 * (1.0 + std::abs(sigma))) << k;
      // The listing's stresses: per unit density, with PPHYS.
      EXPECT_NEAR(m.STRES(n, k), sigma / rho, 1e-11 * (1.0 + std::abs(sigma))) << k;
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(f.gradient(n, i, j), L[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                    1e-12 * scale);
    EXPECT_GT(m.CLUMP(n), 0.0);
    volume += m.CLUMP(n);
  }
  EXPECT_NEAR(volume, c.volume, 1e-13 * c.volume);
}

INSTANTIATE_TEST_SUITE_P(Hex27, ExactNodalFields,
                         ::testing::Values(linear_case(), slit_case("slit_newtonian", 1.0),
                                           slit_case("slit_power_law", 0.5), pipe_case()),
                         [](const ::testing::TestParamInfo<ExactCase>& p) {
                           return std::string(p.param.name);
                         });

// The square duct 0 < y, z < 1 along x, driven by the pressure gradient G,
// ν = 1: Newtonian series of the velocity with a = 1/2 the half width,
//   u = 16a²G/π³ Σ_(i odd) (−1)^((i−1)/2)·[1 − cosh(iπz'/2a)/cosh(iπ/2)]·cos(iπy'/2a)/i³
// about the centre (y', z'); the mean wall shear G·a/2 (the force balance)
// and the largest, at the middle of a wall, 8aG/π² Σ_(i odd) [1 − 1/cosh(iπ/2)]/i².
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

// The walls' mean and largest wall shear stress, relative errors, of the
// exact velocity on n × n bricks across.
DuctShear duct_errors(int n) {
  std::vector<double> across;
  for (int i = 0; i <= n; ++i) across.push_back(static_cast<double>(i) / n);
  const Hex27Block block({{{0.0, 0.5}, across, across}}, Material{1.0, 1.0, 0, 0, 0, 0, 0, 1.0});
  std::vector<ConditionRecord> records;
  const auto& pts = block.points();
  for (int k = 0; k < pts[2]; ++k)
    for (int j = 0; j < pts[1]; ++j)
      for (int i = 0; i < pts[0]; ++i) {
        const int node = block.node(i, j, k);
        if (j == 0 || k == 0 || j == pts[1] - 1 || k == pts[2] - 1)
          for (int code = 1; code <= 3; ++code) records.push_back({node, code, 0.0});
        else if ((i == 0 || i == pts[0] - 1) && block.corner(node))
          records.push_back({node, 4, i == 0 ? 0.0 : -0.5 * kG});
      }
  Model m = block.model(records);
  block.set_fields(
      m,
      [](const Vec3& x) {
        return Vec3{duct_u(x[1], x[2]), 0.0, 0.0};
      },
      [](const Vec3& x) { return -kG * x[0]; });
  element::ShapeCache unused;
  const post::NodalFields f = post::recover_nodal_fields(m, m, m, unused);
  const auto groups = post::groups_from_conditions(m, post::boundary_faces(m));
  const auto rows = post::evaluate_groups(m, f, groups);
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].name == "wall")
      return {rows[g].mean_wall_shear_stress / (kG * 0.25) - 1.0,
              rows[g].max_wall_shear_stress / duct_max_shear() - 1.0};
  ADD_FAILURE() << "no wall group";
  return {1.0, 1.0};
}

// Measured at 2, 4, 8, 16 across: mean −13 %, −5.2 %, −1.7 %, −0.55 % (order
// 1.4, 1.6, 1.7: the corners of the duct, where the velocity goes as
// r²·log r, slow it), largest −7.3 %, −2.4 %, −0.60 %, −0.13 % (order 1.6,
// 2.0, 2.2). The report takes its wall shear from the consistent forces,
// which are better (taylor_hood_report_test.cpp).
TEST(Hex27DuctWallShear, TheRecoveredStressConvergesAtTheWalls) {
  const DuctShear e4 = duct_errors(4), e8 = duct_errors(8), e16 = duct_errors(16);
  EXPECT_GE(std::log2(std::abs(e8.max / e16.max)), 1.8);
  EXPECT_GE(std::log2(std::abs(e4.mean / e8.mean)), 1.5);
  EXPECT_GE(std::log2(std::abs(e8.mean / e16.mean)), 1.5);
  EXPECT_LT(std::abs(e16.mean), 0.01);
  EXPECT_LT(std::abs(e16.max), 0.002);
}

}  // namespace
}  // namespace uvwp::testing
