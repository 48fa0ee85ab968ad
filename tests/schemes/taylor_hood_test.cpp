// The Q2-Q1 element matrices of the steady mixed problem, checked by dense
// solves of small meshes of 27-node bricks against exact solutions: a
// linear velocity with a constant pressure on curved bricks (the patch
// test), plane and axisymmetric Poiseuille flows, which the quadratic
// velocity holds exactly, and the pressure's uniqueness up to a constant.
#include "schemes/taylor_hood.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "support/dense_mixed.hpp"

namespace uvwp::schemes {
namespace {

using element::kHex27Corners;
using element::kHex27Natural;
using element::kHex27Nodes;
using Vec3 = std::array<double, 3>;

// A block of nx·ny·nz 27-node bricks on the lattice of (2n + 1) points per
// direction: the element boundaries at the given breakpoints, the mid nodes
// half way between, and then every node moved by `map`. Node (i, j, k) of the
// lattice is number i + (2nx + 1)·(j + (2ny + 1)·k); the corners of the
// bricks (i, j, k all even) carry the pressure.
struct BrickBlock {
  std::array<std::vector<double>, 3> breaks;
  std::array<int, 3> points{};  // 2n + 1 per direction
  std::vector<Vec3> x;
  std::vector<std::array<int, 3>> lattice;
  std::vector<std::array<int, kHex27Nodes>> elements;
  std::map<int, int> pressure_of;  // node -> pressure unknown (0-based among the corners)

  BrickBlock(std::array<std::vector<double>, 3> b, const std::function<Vec3(const Vec3&)>& map)
      : breaks(std::move(b)) {
    for (int q = 0; q < 3; ++q) points[q] = 2 * static_cast<int>(breaks[q].size() - 1) + 1;
    for (int k = 0; k < points[2]; ++k)
      for (int j = 0; j < points[1]; ++j)
        for (int i = 0; i < points[0]; ++i) {
          const int l[3] = {i, j, k};
          Vec3 p{};
          for (int q = 0; q < 3; ++q)
            p[q] =
                l[q] % 2 == 0 ? breaks[q][l[q] / 2] : 0.5 * (breaks[q][l[q] / 2] + breaks[q][l[q] / 2 + 1]);
          x.push_back(map(p));
          lattice.push_back({i, j, k});
          if (i % 2 == 0 && j % 2 == 0 && k % 2 == 0) pressure_of[node(i, j, k)] = int(pressure_of.size());
        }
    for (int ek = 0; 2 * ek + 1 < points[2]; ++ek)
      for (int ej = 0; 2 * ej + 1 < points[1]; ++ej)
        for (int ei = 0; 2 * ei + 1 < points[0]; ++ei) {
          std::array<int, kHex27Nodes> e{};
          for (int a = 0; a < kHex27Nodes; ++a)
            e[a] = node(2 * ei + 1 + kHex27Natural[a][0], 2 * ej + 1 + kHex27Natural[a][1],
                        2 * ek + 1 + kHex27Natural[a][2]);
          elements.push_back(e);
        }
  }
  int node(int i, int j, int k) const { return i + points[0] * (j + points[1] * k); }
  int nodes() const { return static_cast<int>(x.size()); }
  // On a face of the block normal to one of the first `directions` directions.
  bool on_boundary(int n, int directions = 3) const {
    for (int q = 0; q < directions; ++q)
      if (lattice[n][q] == 0 || lattice[n][q] == points[q] - 1) return true;
    return false;
  }
  // Global unknowns: u, v, w of node n at 3n + c, then the corners' pressures.
  int velocity(int n, int c) const { return 3 * n + c; }
  int pressure(int n) const { return 3 * nodes() + pressure_of.at(n); }
  int unknowns() const { return 3 * nodes() + static_cast<int>(pressure_of.size()); }
};

using testing::dense_solve;
using testing::DenseSystem;

// The block's system, every brick of viscosity nu.
DenseSystem assemble(const BrickBlock& m, double nu, const Vec3& gravity, bool axisymmetric) {
  DenseSystem g(static_cast<std::size_t>(m.unknowns()));
  PointValues nus;
  nus.fill(nu);
  TaylorHoodSystem sys;
  std::ostringstream res;
  for (std::size_t e = 0; e < m.elements.size(); ++e) {
    element::Hex27Coordinates x{};
    std::array<std::size_t, TaylorHoodIndex::kSize> global{};
    for (int a = 0; a < kHex27Nodes; ++a) {
      const int n = m.elements[e][a];
      x[a] = m.x[n];
      for (int c = 0; c < 3; ++c) global[TaylorHoodIndex::velocity(c, a)] = m.velocity(n, c);
      if (a < kHex27Corners) global[TaylorHoodIndex::pressure(a)] = m.pressure(n);
    }
    taylor_hood_system(int(e) + 1, {x, nus, gravity, axisymmetric}, sys, res);
    g.add(global, sys);
  }
  EXPECT_TRUE(res.str().empty()) << res.str();
  return g;
}

// An exact flow: the velocity and the pressure at a point.
struct ExactFlow {
  std::function<Vec3(const Vec3&)> u;
  std::function<double(const Vec3&)> p;
};

// How the block's boundary is held: the exact velocity on every face, or
// for a layer in z (a plane flow, or the angle of an axisymmetric one) the
// exact velocity on the faces in x and y and w = 0 on those in z, which is
// the symmetry of the layer (with icoord = 1, w = 0 at every node).
enum class Held { AllFaces, Layer };

// Prescribes the exact velocity on the block's boundary as `held` says,
// pins the pressure of node 0 (and of the corner above it when
// axisymmetric), solves, and compares every unknown with the
// exact flow.
void expect_reproduced(const BrickBlock& m, const ExactFlow& exact, double nu, const Vec3& gravity,
                       bool axisymmetric, Held held, double tolerance) {
  const DenseSystem g = assemble(m, nu, gravity, axisymmetric);
  std::map<std::size_t, double> fixed;
  for (int n = 0; n < m.nodes(); ++n) {
    const Vec3 u = exact.u(m.x[n]);
    const bool all = held == Held::AllFaces ? m.on_boundary(n) : m.on_boundary(n, 2);
    const bool w = all || (held == Held::Layer && (axisymmetric || m.on_boundary(n)));
    for (int c = 0; c < 3; ++c)
      if (all || (c == 2 && w)) fixed[m.velocity(n, c)] = u[c];
  }
  fixed[m.pressure(0)] = exact.p(m.x[0]);
  // With w = 0 at every node nothing tests ∂p/∂z, and a pressure odd about
  // the layer's middle plane does no work on any velocity: in an
  // axisymmetric layer the corner above node 0 is pinned too.
  if (axisymmetric) {
    const int above = m.node(0, 0, m.points[2] - 1);
    fixed[m.pressure(above)] = exact.p(m.x[above]);
  }
  const std::vector<double> U = testing::solve_fixed(g, fixed);
  double umax = 0.0, pmax = 0.0;
  for (int n = 0; n < m.nodes(); ++n) {
    for (const double c : exact.u(m.x[n])) umax = std::max(umax, std::abs(c));
    if (m.pressure_of.count(n)) pmax = std::max(pmax, std::abs(exact.p(m.x[n])));
  }
  for (int n = 0; n < m.nodes(); ++n) {
    const Vec3 u = exact.u(m.x[n]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(U[m.velocity(n, c)], u[c], tolerance * umax) << n << " " << c;
    if (m.pressure_of.count(n)) {
      EXPECT_NEAR(U[m.pressure(n)], exact.p(m.x[n]), tolerance * pmax) << n;
    }
  }
}

Vec3 identity(const Vec3& p) { return p; }

// A smooth distortion of the unit cube that leaves its faces on the cube's
// planes and bends every interior element edge and face.
Vec3 curved(const Vec3& p) {
  const double bump = std::sin(M_PI * p[0]) * std::sin(M_PI * p[1]) * std::sin(M_PI * p[2]);
  return {p[0] + 0.12 * bump * (1.0 - p[1]), p[1] + 0.1 * bump * p[2] - 0.06 * std::sin(M_PI * p[1]) * p[0],
          p[2] + 0.08 * bump + 0.05 * std::sin(M_PI * p[2]) * p[1]};
}

TEST(TaylorHoodSolve, ALinearVelocityAndAConstantPressurePassThePatchTest) {
  // Cartesian: a divergence-free linear field on curved bricks of unequal sizes.
  const BrickBlock cube({{{0.0, 0.4, 1.0}, {0.0, 0.55, 1.0}, {0.0, 0.3, 1.0}}}, curved);
  const ExactFlow linear{[](const Vec3& x) {
                           return Vec3{0.3 + 1.2 * x[0] - 0.7 * x[1] + 0.4 * x[2],
                                       -0.2 + 0.5 * x[0] - 0.5 * x[1] + 0.9 * x[2],
                                       0.1 - 0.3 * x[0] + 0.8 * x[1] - 0.7 * x[2]};
                         },
                         [](const Vec3&) { return 1.7; }};
  {
    SCOPED_TRACE("Cartesian, curved bricks");
    expect_reproduced(cube, linear, 0.37, {0.0, 0.0, 0.0}, false, Held::AllFaces, 1e-10);
  }
  // Axisymmetric: the uniaxial extension u_r = ε·r, u_z = −2ε·z, whose hoop
  // strain rate carries a third of the extension, on sheared bricks off the axis.
  const BrickBlock ring({{{0.2, 0.6, 1.2}, {0.0, 0.35, 1.0}, {0.0, 0.1}}}, [](const Vec3& p) {
    return Vec3{p[0] + 0.3 * p[1], p[1], p[2]};
  });
  const ExactFlow extension{[](const Vec3& x) {
                              return Vec3{0.8 * x[0], -1.6 * x[1], 0.0};
                            },
                            [](const Vec3&) { return -0.4; }};
  {
    SCOPED_TRACE("axisymmetric, sheared bricks");
    expect_reproduced(ring, extension, 0.37, {0.0, 0.0, 0.0}, true, Held::Layer, 1e-10);
  }
}

TEST(TaylorHoodSolve, PoiseuilleFlowsAreReproducedExactlyOnAlignedBricks) {
  const double nu = 0.8, G = 2.5, H = 1.0, R = 1.0, p0 = 3.0;
  // Slit 0 < y < H, flow along x, bricks of unequal sizes.
  const BrickBlock slit({{{0.0, 0.5, 1.3, 2.0}, {0.0, 0.3, 1.0}, {0.0, 0.25}}}, identity);
  auto parabola = [=](const Vec3& x) { return Vec3{G / (2.0 * nu) * x[1] * (H - x[1]), 0.0, 0.0}; };
  // Pipe of radius R about the y axis, flow along it; the bricks reach the axis.
  const BrickBlock pipe({{{0.0, 0.4, 1.0}, {0.0, 0.7, 1.5, 2.0}, {0.0, 0.1}}}, identity);
  struct Case {
    const char* name;
    const BrickBlock& mesh;
    ExactFlow exact;
    Vec3 gravity;
    bool axisymmetric;
  };
  const Case cases[] = {
      {"slit, driven by the pressure",
       slit,
       {parabola, [=](const Vec3& x) { return p0 - G * x[0]; }},
       {0.0, 0.0, 0.0},
       false},
      // Gravity along the slit drives the same flow at a constant pressure,
      // and across it makes the pressure hydrostatic.
      {"slit, driven by gravity",
       slit,
       {parabola, [=](const Vec3& x) { return p0 - 9.81 * x[1]; }},
       {G, -9.81, 0.0},
       false},
      {"pipe, driven by the pressure",
       pipe,
       {[=](const Vec3& x) {
          return Vec3{0.0, G / (4.0 * nu) * (R * R - x[0] * x[0]), 0.0};
        },
        [=](const Vec3& x) { return p0 - G * x[1]; }},
       {0.0, 0.0, 0.0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_reproduced(c.mesh, c.exact, nu, c.gravity, c.axisymmetric, Held::Layer, 1e-10);
  }
}

TEST(TaylorHoodSolve, ThePressureIsUniqueUpToAConstant) {
  // An enclosed flow: every boundary velocity prescribed. The element
  // matrices are symmetric; a constant pressure exerts no force on the
  // interior nodes; and the pressure's Schur complement G·K⁻¹·Gᵀ, with
  // one pressure pinned, is positive definite (no spurious pressure mode).
  const BrickBlock m({{{0.0, 0.45, 1.0}, {0.0, 0.5, 1.0}, {0.0, 0.6, 1.0}}}, curved);
  const DenseSystem g = assemble(m, 1.3, {0.0, 0.0, 0.0}, false);
  for (std::size_t r = 0; r < g.n; ++r)
    for (std::size_t c = 0; c < r; ++c) ASSERT_EQ(g.at(r, c), g.at(c, r));

  std::vector<int> vel, pre;
  for (int n = 0; n < m.nodes(); ++n)
    if (!m.on_boundary(n))
      for (int c = 0; c < 3; ++c) vel.push_back(m.velocity(n, c));
  for (const auto& [n, k] : m.pressure_of) pre.push_back(m.pressure(n));
  auto at = [&](int r, int c) { return g.at(std::size_t(r), std::size_t(c)); };
  for (const int r : vel) {
    double force = 0.0, scale = 0.0;
    for (const int c : pre) {
      force += at(r, c);
      scale += std::abs(at(r, c));
    }
    EXPECT_LE(std::abs(force), 1e-13 * scale) << r;
  }

  // S = G·K⁻¹·Gᵀ, column by column through dense solves with K.
  const std::size_t nv = vel.size(), np = pre.size();
  std::vector<double> K(nv * nv);
  for (std::size_t i = 0; i < nv; ++i)
    for (std::size_t j = 0; j < nv; ++j) K[i * nv + j] = at(vel[i], vel[j]);
  std::vector<double> S(np * np);
  for (std::size_t q = 0; q < np; ++q) {
    std::vector<double> gq(nv);
    for (std::size_t i = 0; i < nv; ++i) gq[i] = at(vel[i], pre[q]);
    const std::vector<double> y = dense_solve(K, gq);
    for (std::size_t p = 0; p < np; ++p) {
      double s = 0.0;
      for (std::size_t i = 0; i < nv; ++i) s += at(pre[p], vel[i]) * y[i];
      S[p * np + q] = s;
    }
  }
  double smax = 0.0;
  for (const double s : S) smax = std::max(smax, std::abs(s));
  // The constants are in its kernel...
  for (std::size_t p = 0; p < np; ++p) {
    double row = 0.0;
    for (std::size_t q = 0; q < np; ++q) row += S[p * np + q];
    EXPECT_LE(std::abs(row), 1e-12 * smax) << p;
  }
  // ... and nothing else: with pressure 0 pinned, Cholesky's pivots stay
  // well away from zero.
  std::vector<double> L(S);
  double smallest = smax;
  for (std::size_t i = 1; i < np; ++i) {
    for (std::size_t j = 1; j <= i; ++j) {
      double s = S[i * np + j];
      for (std::size_t l = 1; l < j; ++l) s -= L[i * np + l] * L[j * np + l];
      if (i == j) {
        ASSERT_GT(s, 0.0) << "pivot " << i;
        smallest = std::min(smallest, s);
        L[i * np + i] = std::sqrt(s);
      } else {
        L[i * np + j] = s / L[j * np + j];
      }
    }
  }
  EXPECT_GT(smallest, 1e-4 * smax);
}

TEST(TaylorHoodElement, TheViscousBlockIsTheDissipationOfTheStrainRateAtEachPoint) {
  // A brick [1, 3] x [0, 1] x [0, 0.5] sheared in x along y, so that J is
  // constant (det = 2·1·0.5/8) and r = x varies across it; and a viscosity
  // that differs at every Gauss point. For a linear field the viscous
  // block's energy uᵀ·K·u is Σ_g 2ν_g·(D:D + (u_r/r)² if axisymmetric)·w_g.
  element::Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a) {
    const double X = 2.0 + kHex27Natural[a][0], Y = 0.5 + 0.5 * kHex27Natural[a][1];
    x[a] = {X + 0.4 * Y, Y, 0.25 + 0.25 * kHex27Natural[a][2]};
  }
  const double det = 2.0 * 1.0 * 0.5 / 8.0;
  PointValues nu{};
  for (int g = 0; g < element::kBrickPoints27; ++g) nu[g] = 0.5 + 0.1 * g;
  const auto rule = element::brick_rule27();
  struct Case {
    const char* name;
    std::function<Vec3(const Vec3&)> u;
    bool axisymmetric;
    std::function<double(const Vec3&)> dissipation;  // D:D (+ (u_r/r)²) at a point
  };
  const Case cases[] = {
      {"translation",
       [](const Vec3&) {
         return Vec3{0.3, -1.2, 0.7};
       },
       false, [](const Vec3&) { return 0.0; }},
      {"rotation",
       [](const Vec3& p) {
         return Vec3{0.4 * p[1] - 0.2 * p[2], -0.4 * p[0] + 0.9 * p[2], 0.2 * p[0] - 0.9 * p[1]};
       },
       false, [](const Vec3&) { return 0.0; }},
      // D_xy = D_yx = 0.75: D:D = 2·0.75²
      {"simple shear",
       [](const Vec3& p) {
         return Vec3{1.5 * p[1], 0.0, 0.0};
       },
       false, [](const Vec3&) { return 2.0 * 0.75 * 0.75; }},
      {"axial translation, axisymmetric",
       [](const Vec3&) {
         return Vec3{0.0, 1.1, 0.0};
       },
       true, [](const Vec3&) { return 0.0; }},
      // D = diag(0.5, −1, 0.5) with the hoop rate.
      {"uniaxial extension, axisymmetric",
       [](const Vec3& p) {
         return Vec3{0.5 * p[0], -p[1], 0.0};
       },
       true, [](const Vec3&) { return 1.5; }},
      // u_r = 0.6 everywhere strains only in the hoop direction: (0.6/r)².
      {"radial translation, axisymmetric",
       [](const Vec3&) {
         return Vec3{0.6, 0.0, 0.0};
       },
       true, [](const Vec3& p) { return 0.36 / (p[0] * p[0]); }},
  };
  TaylorHoodSystem sys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream res;
    taylor_hood_system(1, {x, nu, {0.0, 0.0, 0.0}, c.axisymmetric}, sys, res);
    std::array<double, TaylorHoodIndex::kVelocity> U{};
    for (int a = 0; a < kHex27Nodes; ++a)
      for (int k = 0; k < 3; ++k) U[TaylorHoodIndex::velocity(k, a)] = c.u(x[a])[k];
    double energy = 0.0, scale = 0.0;
    for (int r = 0; r < TaylorHoodIndex::kVelocity; ++r)
      for (int s = 0; s < TaylorHoodIndex::kVelocity; ++s) {
        energy += U[r] * sys(r, s) * U[s];
        scale += std::abs(U[r] * sys(r, s) * U[s]);
      }
    double expected = 0.0;
    for (int g = 0; g < element::kBrickPoints27; ++g) {
      const Vec3 p = {2.0 + rule[g].s + 0.4 * (0.5 + 0.5 * rule[g].t), 0.5 + 0.5 * rule[g].t,
                      0.25 + 0.25 * rule[g].u};
      expected += 2.0 * nu[g] * c.dissipation(p) * det * rule[g].weight * (c.axisymmetric ? p[0] : 1.0);
    }
    EXPECT_NEAR(energy, expected, 1e-13 * scale);
  }
}

TEST(TaylorHoodShearRate, LinearFieldsGiveTheirShearRateAtEveryGaussPoint) {
  element::Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a) {
    const Vec3 xi = {0.5 + 0.5 * kHex27Natural[a][0], 0.5 + 0.5 * kHex27Natural[a][1],
                     0.5 + 0.5 * kHex27Natural[a][2]};
    x[a] = curved(Vec3{0.5 * xi[0] + 0.25, 0.5 * xi[1] + 0.25, 0.5 * xi[2] + 0.25});
  }
  struct Case {
    const char* name;
    std::function<Vec3(const Vec3&)> u;
    bool axisymmetric;
    double gdot;  // γ̇ = 2·sqrt(II)
  };
  const Case cases[] = {
      {"simple shear u = 1.5·y",
       [](const Vec3& p) {
         return Vec3{1.5 * p[1], 0.0, 0.0};
       },
       false, 1.5},
      {"rotation",
       [](const Vec3& p) {
         return Vec3{-p[1], p[0], 0.0};
       },
       false, 0.0},
      // D = diag(ε, −2ε, ε): γ̇ = 2·sqrt(3)·ε.
      {"uniaxial extension, axisymmetric",
       [](const Vec3& p) {
         return Vec3{0.5 * p[0], -1.0 * p[1], 0.0};
       },
       true, std::sqrt(3.0)},
  };
  const element::PowerLaw fluid(2.0, 0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hex27Velocities u{};
    for (int a = 0; a < kHex27Nodes; ++a) u[a] = c.u(x[a]);
    std::ostringstream res;
    const PointValues II = shear_invariants(1, x, u, c.axisymmetric, res);
    const PointValues nu = point_viscosities(fluid, II);
    for (int g = 0; g < element::kBrickPoints27; ++g) {
      EXPECT_NEAR(2.0 * std::sqrt(II[g]), c.gdot, 1e-12) << g;
      EXPECT_DOUBLE_EQ(nu[g], fluid.floored_viscosity(2.0 * std::sqrt(II[g]))) << g;
    }
  }
}

}  // namespace
}  // namespace uvwp::schemes
