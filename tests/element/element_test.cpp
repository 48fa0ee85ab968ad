// Integration rules, brick shape functions, Jacobian and Cartesian
// derivatives, and the power-law viscosity.
#include "element/element.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "element/power_law.hpp"
#include "model/stop.hpp"

namespace uvwp::element {
namespace {

// Brick node order: natural coordinates of local nodes 1..8.
constexpr int S8[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
constexpr int T8[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
// Nodes 1 to 4 go round the face u = -1 and nodes 5 to 8 repeat the same corners at u = +1; node
// 7, index 6 here, is the corner (1, 1, 1).
constexpr int U8[8] = {-1, -1, -1, -1, 1, 1, 1, 1};

// ---------------------------------------------------------------- gauss_rule

TEST(Gaussp, TablesHoldTheElevenDigitConstantsInTheirOrder) {
  // Entries of xg and cg beyond the first `points` are padding and are not compared.
  struct Case {
    int ngaus;
    int points;
    std::array<double, 3> xg, cg;
  };
  const Case three{3, 3, {0.77459666924, 0.0, -0.77459666924}, {0.55555555556, 0.88888888889, 0.55555555556}};
  const Case cases[] = {
      {1, 1, {0.0, 0, 0}, {2.0, 0, 0}},
      {2, 2, {0.57735026919, -0.57735026919, 0}, {1.0, 1.0, 0}},
      three,
      // Any other count gives the 3-point rule.
      {0, 3, three.xg, three.cg},
      {4, 3, three.xg, three.cg},
      {-2, 3, three.xg, three.cg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ngaus);
    Table1<double> XG(3), CG(3);
    gauss_rule(c.ngaus, XG, CG);
    for (int i = 1; i <= c.points; ++i) {
      // Exact comparison is meant: a rule with abscissas to full double precision would differ
      // from these eleven-digit constants and fail.
      EXPECT_EQ(XG(i), c.xg[i - 1]);
      EXPECT_EQ(CG(i), c.cg[i - 1]);
    }
    // Exactly symmetric: the negative abscissa is the negated positive one.
    EXPECT_EQ(XG(c.points), -XG(1));
  }
}

TEST(Gaussp, OnePointRuleIsTheCentreWithProductWeightEight) {
  Table1<double> XG(3), CG(3), P(20);
  Table2<double> DEL(3, 20);
  gauss_rule(1, XG, CG);
  // The weight in one direction is 2, the length of the interval from -1 to 1, so the product 2 *
  // 2 * 2 is the volume of the natural cube.
  EXPECT_EQ(CG(1) * CG(1) * CG(1), 8.0);
  brick_shape(XG(1), XG(1), XG(1), P, DEL, 8);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(P(k), 0.125);
}

// ---------------------------------------------------------------- brick_shape

TEST(Shape, EachFunctionIsOneAtItsOwnNodeAndZeroAtTheOthers) {
  Table1<double> P(20);
  Table2<double> DEL(3, 20);
  for (int node = 1; node <= 8; ++node) {
    brick_shape(S8[node - 1], T8[node - 1], U8[node - 1], P, DEL, 8);
    // Equality can be exact because at a corner the factors 1 +- s, 1 +- t and 1 +- u are 0 or 2:
    // the node's own function is 2 * 2 * 2 / 8 = 1, and the others have a zero factor.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(P(k), k == node ? 1.0 : 0.0) << "node " << node << " k " << k;
  }
}

TEST(Shape, ValuesSumToOneAndDerivativesMatchDifferenceQuotients) {
  const double points[][3] = {
      {0.3, -0.7, 0.1}, {-0.77459666924, 0.0, 0.77459666924}, {0.9, 0.95, -0.99}, {0, 0, 0}};
  Table1<double> P(20), Pp(20), Pm(20);
  Table2<double> DEL(3, 20), scratch(3, 20);
  // The functions are linear in each coordinate, so the central difference has no truncation
  // error; rounding leaves about 1e-16 / 1e-6 = 1e-10, inside the tolerance of 1e-9.
  const double h = 1e-6;
  for (const auto& x : points) {
    brick_shape(x[0], x[1], x[2], P, DEL, 8);
    double sum = 0.0;
    for (int k = 1; k <= 8; ++k) sum += P(k);
    EXPECT_NEAR(sum, 1.0, 1e-15);
    for (int i = 1; i <= 3; ++i) {
      // The functions add up to the constant 1, so their derivatives in a given direction must add
      // up to 0.
      double row = 0.0;
      for (int k = 1; k <= 8; ++k) row += DEL(i, k);
      EXPECT_NEAR(row, 0.0, 1e-15);
      double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
      xp[i - 1] += h;
      xm[i - 1] -= h;
      // The shifted calls put their derivatives in scratch; writing to DEL would overwrite the
      // values under test.
      brick_shape(xp[0], xp[1], xp[2], Pp, scratch, 8);
      brick_shape(xm[0], xm[1], xm[2], Pm, scratch, 8);
      for (int k = 1; k <= 8; ++k) EXPECT_NEAR(DEL(i, k), (Pp(k) - Pm(k)) / (2 * h), 1e-9);
    }
  }
}

TEST(Shape, OtherNodeCountsLeaveTheOutputsUntouched) {
  Table1<double> P(20);
  Table2<double> DEL(3, 20);
  // Marker values fill all 20 columns, so a write anywhere in the tables is noticed, even for the
  // count 20 that would fit them.
  for (int k = 1; k <= 20; ++k) {
    P(k) = -7.0;
    for (int i = 1; i <= 3; ++i) DEL(i, k) = -9.0;
  }
  for (int ncn : {4, 20, 0}) {
    brick_shape(0.1, 0.2, 0.3, P, DEL, ncn);
    for (int k = 1; k <= 20; ++k) {
      EXPECT_EQ(P(k), -7.0);
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(DEL(i, k), -9.0);
    }
  }
}

// ---------------------------------------------------------------- cartesian_derivatives

// One element (number 3 of the table) with its 8 nodes at the given points.
struct Brick {
  // The coordinate table has 12 rows because the node numbers used go up to 11; element 3 is the
  // one row of NODE that gets filled.
  Table2<int> NODE{5, 8};
  Table2<double> CORD{12, 3};
  explicit Brick(const std::array<std::array<double, 3>, 8>& x) {
    // Nodes numbered out of order, so that the table rows matter.
    const int numbers[8] = {4, 9, 2, 11, 7, 1, 10, 5};
    for (int k = 1; k <= 8; ++k) {
      NODE(3, k) = numbers[k - 1];
      for (int j = 1; j <= 3; ++j) CORD(numbers[k - 1], j) = x[k - 1][j - 1];
    }
  }
  // Coordinate j of local node k, looked up through the node table as element code has to do it.
  double x(int k, int j) const { return CORD(NODE(3, k), j); }
};

// Corners of the map x = origin + A (s, t, u) / 2 with the given 3x3 matrix.
std::array<std::array<double, 3>, 8> affine_corners(const double A[3][3]) {
  std::array<std::array<double, 3>, 8> x{};
  // The natural coordinates span a length of 2, so the factor 0.5 makes the columns of A the full
  // edge vectors. With A[0][0] = 2 and no shear, x runs from 1 - 1 = 0 to 1 + 1 = 2.
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 3; ++j) x[k][j] = 1.0 + 0.5 * (A[j][0] * S8[k] + A[j][1] * T8[k] + A[j][2] * U8[k]);
  return x;
}

TEST(Deriv, AxisParallelBrickHasDiagonalJacobianAndEqualWeights) {
  const double Lx = 2.0, Ly = 0.5, Lz = 4.0;
  const double A[3][3] = {{Lx, 0, 0}, {0, Ly, 0}, {0, 0, Lz}};
  Brick brick(affine_corners(A));
  Table1<double> XG(3), CG(3), P(20);
  Table2<double> DEL(3, 20), B(3, 20);
  gauss_rule(2, XG, CG);
  std::ostringstream res;
  double total = 0.0;
  for (int k = 1; k <= 2; ++k)
    for (int l = 1; l <= 2; ++l)
      for (int m = 1; m <= 2; ++m) {
        brick_shape(XG(k), XG(l), XG(m), P, DEL, 8);
        double DVOL = 0.0;
        cartesian_derivatives(3, k, l, m, DEL, B, 8, DVOL, CG, brick.NODE, brick.CORD, res);
        // The Jacobian is diag(1, 0.25, 2) with determinant 0.5, and the two-point weights are 1,
        // so each point carries 0.5, an eighth of the volume 4.
        EXPECT_NEAR(DVOL, Lx * Ly * Lz / 8, 1e-14);
        total += DVOL;
        // With a diagonal Jacobian, B is DEL scaled by 2 / L per direction.
        for (int n = 1; n <= 8; ++n) {
          EXPECT_NEAR(B(1, n), DEL(1, n) * 2 / Lx, 1e-15);
          EXPECT_NEAR(B(2, n), DEL(2, n) * 2 / Ly, 1e-15);
          EXPECT_NEAR(B(3, n), DEL(3, n) * 2 / Lz, 1e-15);
        }
      }
  EXPECT_NEAR(total, Lx * Ly * Lz, 1e-13);
  EXPECT_TRUE(res.str().empty());
}

// Sum over k of B(i, k) x_j(node k) is the identity at every 3-point-rule point.
void expect_derivatives_reproduce_coordinates(const Brick& brick, double volume) {
  Table1<double> XG(3), CG(3), P(20);
  Table2<double> DEL(3, 20), B(3, 20);
  gauss_rule(3, XG, CG);
  std::ostringstream res;
  double total = 0.0;
  for (int k = 1; k <= 3; ++k)
    for (int l = 1; l <= 3; ++l)
      for (int m = 1; m <= 3; ++m) {
        brick_shape(XG(k), XG(l), XG(m), P, DEL, 8);
        double DVOL = 0.0;
        cartesian_derivatives(3, k, l, m, DEL, B, 8, DVOL, CG, brick.NODE, brick.CORD, res);
        total += DVOL;
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            // This is the chain rule for the interpolated position: dx_j/dx_i is 1 for i = j and 0
            // otherwise. It holds for curved maps too, and a transposed inverse Jacobian would
            // break it when the map is not symmetric.
            for (int n = 1; n <= 8; ++n) s += B(i, n) * brick.x(n, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << "point " << k << l << m << " i " << i << " j " << j;
          }
      }
  // The 3-point weights sum to 2.00000000001, hence the loose tolerance.
  if (volume > 0) {
    EXPECT_NEAR(total, volume, 1e-9 * volume);
  }
}

TEST(Deriv, ShearedBrickDerivativesInvertTheMap) {
  const double A[3][3] = {{1.0, 0.4, -0.2}, {0.3, 1.5, 0.1}, {0.0, -0.5, 0.8}};
  // The Jacobian is A / 2 with determinant det(A) / 8, and the natural cube has volume 8, so the
  // brick's volume is det(A) itself, here 1.184. Being positive, it turns the volume check on.
  const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                     A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                     A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
  expect_derivatives_reproduce_coordinates(Brick(affine_corners(A)), det);
}

TEST(Deriv, TwistedBrickDerivativesInvertTheMap) {
  // Unit cube whose top face is turned by 0.4 rad about the vertical axis
  // through its centre and one corner is pulled out.
  std::array<std::array<double, 3>, 8> x{};
  for (int k = 0; k < 8; ++k) {
    const double a = U8[k] > 0 ? 0.4 : 0.0;
    const double px = 0.5 * S8[k], py = 0.5 * T8[k];
    x[k] = {px * std::cos(a) - py * std::sin(a), px * std::sin(a) + py * std::cos(a), 0.5 * U8[k]};
  }
  // Index 6 is node 7, on the turned top face. Moving it makes the Jacobian vary from point to
  // point, which the affine bricks do not test.
  x[6][0] += 0.2;
  expect_derivatives_reproduce_coordinates(Brick(x), 0.0);
}

TEST(Deriv, DegenerateBricksWriteTheErrorLineAndStop) {
  const double I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const auto cube = affine_corners(I);
  // Nodes 1-4 exchanged with 5-8: the same cube turned inside out.
  auto mirrored = cube;
  // Exchanging the faces reverses the u direction, so the determinant at the centre changes from
  // 0.125 to -0.125.
  for (int k = 0; k < 4; ++k) std::swap(mirrored[k], mirrored[k + 4]);
  // The top face pressed onto the bottom face.
  auto collapsed = cube;
  // With both faces on the same points nothing varies along u, and the determinant is exactly 0:
  // the limit itself must stop the run, not just negative values.
  for (int k = 4; k < 8; ++k) collapsed[k] = cube[k - 4];
  struct Case {
    const char* name;
    std::array<std::array<double, 3>, 8> x;
    std::string line;
  };
  // The lines give element number 3 and the bare determinant; multiplied by the one-point weight
  // 8, the first would read -1.
  const Case cases[] = {
      {"mirrored", mirrored, "  Error: Zero or Negative Jacobian.      3        -0.12500    \n"},
      {"collapsed", collapsed, "  Error: Zero or Negative Jacobian.      3          0.0000    \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brick brick(c.x);
    Table1<double> XG(3), CG(3), P(20);
    Table2<double> DEL(3, 20), B(3, 20);
    gauss_rule(1, XG, CG);  // the centre, where every derivative is +-0.125 exactly
    brick_shape(XG(1), XG(1), XG(1), P, DEL, 8);
    std::ostringstream res;
    double DVOL = 0.0;
    try {
      cartesian_derivatives(3, 1, 1, 1, DEL, B, 8, DVOL, CG, brick.NODE, brick.CORD, res);
      ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.how(), RunStop::Reported::Listing);
    }
    EXPECT_EQ(res.str(), c.line);
  }
}

TEST(Deriv, DeterminantThatIsNotANumberPassesOn) {
  const double I[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Brick brick(affine_corners(I));
  // One bad coordinate is enough, since it enters the sums of the Jacobian. A NaN compares false
  // with zero, so it does not count as zero or negative: no stop, no error line, and DVOL carries
  // it on to the caller.
  brick.CORD(brick.NODE(3, 2), 1) = std::nan("");
  Table1<double> XG(3), CG(3), P(20);
  Table2<double> DEL(3, 20), B(3, 20);
  gauss_rule(2, XG, CG);
  brick_shape(XG(1), XG(1), XG(1), P, DEL, 8);
  std::ostringstream res;
  double DVOL = 0.0;
  EXPECT_NO_THROW(cartesian_derivatives(3, 1, 1, 1, DEL, B, 8, DVOL, CG, brick.NODE, brick.CORD, res));
  EXPECT_TRUE(std::isnan(DVOL));
  EXPECT_TRUE(res.str().empty());
}

// ---------------------------------------------------------------- PowerLaw

TEST(PowerLaw, ViscosityAndShearRateFloor) {
  // With exponent 1 the shear rate drops out, and the viscosity is exactly the first argument over
  // the whole range.
  for (double gdot : {1e-10, 0.3, 1.0, 4.0, 1e6}) EXPECT_EQ(PowerLaw(2.5, 1.0).viscosity(gdot), 2.5) << gdot;
  // The viscosity is K * rate^(n - 1): 3 * 4^-0.5 = 1.5, then 3 * (1e-10)^-0.5 = 3e5 at the floor,
  // and for the exponent 1.5, 9^0.5 = 3. Without a floor, an exponent below 1 would give an
  // infinite viscosity at rest.
  EXPECT_DOUBLE_EQ(PowerLaw(3.0, 0.5).viscosity(4.0), 1.5);
  EXPECT_DOUBLE_EQ(PowerLaw(3.0, 0.5).viscosity(1e-10), 3.0e5);
  EXPECT_DOUBLE_EQ(PowerLaw(1.0, 1.5).viscosity(9.0), 3.0);
  // γ̇ = 2·sqrt(II), never below the floor.
  EXPECT_EQ(PowerLaw::shear_rate(2.25), 3.0);
  EXPECT_EQ(PowerLaw::shear_rate(0.0), 1e-10);
  // Here 2 * sqrt(1e-22) = 2e-11 is positive but under the floor, so it is raised as zero is.
  EXPECT_EQ(PowerLaw::shear_rate(1e-22), 1e-10);
}

}  // namespace
}  // namespace uvwp::element
