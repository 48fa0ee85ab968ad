// The 27-node brick: its shape functions against polynomials they must
// reproduce, the 3 x 3 x 3 Gauss rule against exact integrals, and the
// Jacobian and Cartesian derivatives of a curved brick against its map.
#include "element/hex27.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "element/gauss3.hpp"
#include "model/stop.hpp"

namespace uvwp::element {
namespace {

// Points inside and on the brick where the functions are checked.
constexpr std::array<std::array<double, 3>, 5> kPoints = {{
    {0.0, 0.0, 0.0},
    {0.3, -0.7, 0.55},
    {-0.91, 0.12, -0.4},
    {1.0, -1.0, 0.25},
    {0.77, 0.77, -0.77},
}};

double power(double x, int i) { return i == 0 ? 1.0 : std::pow(x, i); }

// f = Σ c_ijk·s^i·t^j·u^k over i, j, k ≤ deg, with coefficients that differ
// for every monomial, and its derivative along direction d (or f itself, d = -1).
double polynomial(int deg, const std::array<double, 3>& p, int d) {
  double f = 0.0;
  for (int i = 0; i <= deg; ++i)
    for (int j = 0; j <= deg; ++j)
      for (int k = 0; k <= deg; ++k) {
        const double c = 0.1 * (1 + i + 3 * j + 9 * k) * ((i + j + k) % 2 == 0 ? 1.0 : -1.0);
        const int e[3] = {i, j, k};
        double term = c;
        for (int q = 0; q < 3; ++q)
          term *= q == d ? (e[q] == 0 ? 0.0 : e[q] * power(p[q], e[q] - 1)) : power(p[q], e[q]);
        f += term;
      }
  return f;
}

template <int n>
void expect_reproduces(const ShapeValues<n>& sh, int deg, const std::array<double, 3>& p) {
  double sum = 0.0, f = 0.0;
  std::array<double, 3> dsum{}, df{};
  for (int a = 0; a < n; ++a) {
    const std::array<double, 3> node = {double(kHex27Natural[a][0]), double(kHex27Natural[a][1]),
                                        double(kHex27Natural[a][2])};
    const double fa = polynomial(deg, node, -1);
    sum += sh.N[a];
    f += sh.N[a] * fa;
    for (int d = 0; d < 3; ++d) {
      dsum[d] += sh.dN[d][a];
      df[d] += sh.dN[d][a] * fa;
    }
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  EXPECT_NEAR(f, polynomial(deg, p, -1), 1e-13);
  for (int d = 0; d < 3; ++d) {
    EXPECT_NEAR(dsum[d], 0.0, 1e-15) << d;
    EXPECT_NEAR(df[d], polynomial(deg, p, d), 1e-13) << d;
  }
}

TEST(Hex27Shape, EachFunctionIsOneAtItsNodeAndZeroAtTheOthers) {
  Hex27Shape sh;
  Hex8Shape corners;
  for (int b = 0; b < kHex27Nodes; ++b) {
    const auto& x = kHex27Natural[b];
    hex27_shape(x[0], x[1], x[2], sh);
    hex27_corner_shape(x[0], x[1], x[2], corners);
    for (int a = 0; a < kHex27Nodes; ++a) EXPECT_EQ(sh.N[a], a == b ? 1.0 : 0.0) << a << " at " << b;
    // The pressure's functions: the corner's own at a corner, the mean of
    // the edge's, face's or brick's corners elsewhere.
    int zeros = 0;
    for (int q = 0; q < 3; ++q) zeros += x[q] == 0;
    for (int k = 0; k < kHex27Corners; ++k) {
      bool touches = true;
      for (int q = 0; q < 3; ++q) touches = touches && (x[q] == 0 || x[q] == kHex27Natural[k][q]);
      EXPECT_EQ(corners.N[k], touches ? 1.0 / (1 << zeros) : 0.0) << k << " at " << b;
    }
  }
}

TEST(Hex27Shape, VelocityFunctionsReproduceTriquadraticsAndPressureFunctionsTrilinears) {
  for (const auto& p : kPoints) {
    SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1] << ", " << p[2]);
    Hex27Shape sh;
    hex27_shape(p[0], p[1], p[2], sh);
    expect_reproduces(sh, 2, p);
    Hex8Shape corners;
    hex27_corner_shape(p[0], p[1], p[2], corners);
    expect_reproduces(corners, 1, p);
  }
}

// ∫ over [-1, 1] of x^i: 2/(i + 1) for even i, 0 for odd.
double exact_moment(int i) { return i % 2 == 0 ? 2.0 / (i + 1) : 0.0; }

TEST(BrickRule27, IntegratesEveryMonomialOfDegreeFivePerDirectionAndNoHigher) {
  const auto rule = brick_rule27();
  auto integral = [&](int i, int j, int k) {
    double sum = 0.0;
    for (const BrickPoint& p : rule) sum += p.weight * power(p.s, i) * power(p.t, j) * power(p.u, k);
    return sum;
  };
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 5; ++j)
      for (int k = 0; k <= 5; ++k)
        EXPECT_NEAR(integral(i, j, k), exact_moment(i) * exact_moment(j) * exact_moment(k), 4e-15)
            << i << j << k;
  // Degree 6 in any one direction is beyond a 3-point rule.
  for (const auto& e : {std::array{6, 0, 0}, std::array{0, 6, 2}, std::array{2, 2, 6}})
    EXPECT_GT(
        std::abs(integral(e[0], e[1], e[2]) - exact_moment(e[0]) * exact_moment(e[1]) * exact_moment(e[2])),
        1e-3);
  // Every point is distinct and inside the brick.
  for (std::size_t g = 0; g < rule.size(); ++g)
    for (std::size_t h = 0; h < g; ++h)
      EXPECT_FALSE(rule[g].s == rule[h].s && rule[g].t == rule[h].t && rule[g].u == rule[h].u);
}

// A curved brick: each coordinate a triquadratic of (s, t, u), so the
// 27-node interpolation holds the map exactly; dF[i][j] = dx_j/dξ_i.
std::array<double, 3> curved_map(double s, double t, double u) {
  return {2.0 + 1.5 * s + 0.3 * t + 0.1 * s * t + 0.15 * u * u - 0.05 * s * s * t,
          -1.0 + 0.2 * s + 1.2 * t + 0.1 * u + 0.1 * t * t * u,
          0.5 + 0.1 * s + 0.05 * t + 0.9 * u + 0.08 * s * t * u};
}
std::array<std::array<double, 3>, 3> curved_map_derivative(double s, double t, double u) {
  return {{{1.5 + 0.1 * t - 0.1 * s * t, 0.2, 0.1 + 0.08 * t * u},
           {0.3 + 0.1 * s - 0.05 * s * s, 1.2 + 0.2 * t * u, 0.05 + 0.08 * s * u},
           {0.3 * u, 0.1 + 0.1 * t * t, 0.9 + 0.08 * s * t}}};
}

Hex27Coordinates nodes_of(std::array<double, 3> (*map)(double, double, double)) {
  Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a)
    x[a] = map(kHex27Natural[a][0], kHex27Natural[a][1], kHex27Natural[a][2]);
  return x;
}

TEST(Hex27Geometry, ACurvedBricksJacobianIsItsMapsAndLinearFieldsDifferentiateExactly) {
  const Hex27Coordinates x = nodes_of(curved_map);
  // f = 0.7 − 1.1·x + 0.4·y + 2.3·z: its nodal values differentiate to its gradient.
  const double grad[3] = {-1.1, 0.4, 2.3};
  for (const auto& p : kPoints) {
    SCOPED_TRACE(::testing::Message() << p[0] << ", " << p[1] << ", " << p[2]);
    Hex27Shape sh;
    hex27_shape(p[0], p[1], p[2], sh);
    Hex27Point pt;
    std::ostringstream res;
    hex27_geometry(1, x, sh, pt, res);
    const auto dF = curved_map_derivative(p[0], p[1], p[2]);
    const auto X = curved_map(p[0], p[1], p[2]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pt.x[i], X[i], 1e-14);
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(pt.J[i][j], dF[i][j], 1e-14) << i << j;
    }
    const double det = dF[0][0] * (dF[1][1] * dF[2][2] - dF[1][2] * dF[2][1]) -
                       dF[0][1] * (dF[1][0] * dF[2][2] - dF[1][2] * dF[2][0]) +
                       dF[0][2] * (dF[1][0] * dF[2][1] - dF[1][1] * dF[2][0]);
    EXPECT_NEAR(pt.det, det, 1e-14);
    for (int d = 0; d < 3; ++d) {
      double df = 0.0;
      for (int a = 0; a < kHex27Nodes; ++a)
        df += pt.B[d][a] * (0.7 + grad[0] * x[a][0] + grad[1] * x[a][1] + grad[2] * x[a][2]);
      EXPECT_NEAR(df, grad[d], 1e-13) << d;
    }
    EXPECT_TRUE(res.str().empty());
  }
}

TEST(Hex27Geometry, AnInvertedBrickWritesTheErrorLineAndStops) {
  // The unit cube [0, 1]³ mirrored in x: J = diag(-½, ½, ½) everywhere.
  Hex27Coordinates x{};
  for (int a = 0; a < kHex27Nodes; ++a)
    for (int q = 0; q < 3; ++q) x[a][q] = (q == 0 ? -0.5 : 0.5) * (1.0 + kHex27Natural[a][q]);
  Hex27Shape sh;
  hex27_shape(0.2, -0.3, 0.1, sh);
  Hex27Point pt;
  std::ostringstream res;
  try {
    hex27_geometry(3, x, sh, pt, res);
    ADD_FAILURE() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.how(), RunStop::Reported::Listing);
  }
  EXPECT_EQ(res.str(), "  Error: Zero or Negative Jacobian.      3        -0.12500    \n");
}

}  // namespace
}  // namespace uvwp::element
