/*
 * Evaluates the 27-node brick at one natural point in two stages: the shape functions depend on
 * the point alone, and the geometry step combines the triquadratic ones with an element's node
 * coordinates. A shape must therefore be filled by hex27_shape before hex27_geometry reads it; the
 * corner functions do not enter the geometry. Both shape routines read their node positions from
 * one constant table, so its row order fixes what a local index means.
 */
#include "element/hex27.hpp"

#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::element {

// The corners must stay in the first eight rows: hex27_corner_shape reads rows 0..7 and tests only
// the sign of each entry, so a 0 there would count as +1.
const std::array<std::array<int, 3>, kHex27Nodes> kHex27Natural = {{
    // corners
    {-1, -1, -1},
    {+1, -1, -1},
    {+1, +1, -1},
    {-1, +1, -1},
    {-1, -1, +1},
    {+1, -1, +1},
    {+1, +1, +1},
    {-1, +1, +1},
    // mid-edge nodes
    {0, -1, -1},
    {-1, 0, -1},
    {-1, -1, 0},
    {+1, 0, -1},
    {+1, -1, 0},
    {0, +1, -1},
    {+1, +1, 0},
    {-1, +1, 0},
    {0, -1, +1},
    {-1, 0, +1},
    {+1, 0, +1},
    {0, +1, +1},
    // mid-face nodes
    {0, 0, -1},
    {0, -1, 0},
    {-1, 0, 0},
    {+1, 0, 0},
    {0, +1, 0},
    {0, 0, +1},
    // centre
    {0, 0, 0},
}};

namespace {

const records::Layout jacobian_error("1X, ' Error: Zero or Negative Jacobian. ', I6, G20.5");

// The quadratic Lagrange polynomial of the node at xk = -1, 0 or +1, and its derivative.
double lagrange(double x, int xk) {
  // Each branch is 1 at its own node and 0 at the other two; at x = 0.5 the three give -0.125,
  // 0.75 and 0.375, which sum to 1.
  if (xk < 0) return 0.5 * x * (x - 1.0);
  if (xk > 0) return 0.5 * x * (x + 1.0);
  return (1.0 - x) * (1.0 + x);
}
double lagrange_derivative(double x, int xk) {
  // At x = 0.5 the slopes for xk = -1, 0, +1 are 0, -1 and 1; they sum to 0, so a constant field
  // has no gradient.
  if (xk < 0) return x - 0.5;
  if (xk > 0) return x + 0.5;
  return -2.0 * x;
}

// The linear factor (1 + x·xk) of a corner at xk = ±1.
double linear(double x, int xk) { return xk < 0 ? 1.0 - x : 1.0 + x; }

}  // namespace

void hex27_shape(double s, double t, double u, Hex27Shape& shape) {
  for (int a = 0; a < kHex27Nodes; ++a) {
    const auto& n = kHex27Natural[a];
    const double ls = lagrange(s, n[0]), lt = lagrange(t, n[1]), lu = lagrange(u, n[2]);
    shape.N[a] = ls * lt * lu;
    shape.dN[0][a] = lagrange_derivative(s, n[0]) * lt * lu;
    shape.dN[1][a] = ls * lagrange_derivative(t, n[1]) * lu;
    shape.dN[2][a] = ls * lt * lagrange_derivative(u, n[2]);
  }
}

void hex27_corner_shape(double s, double t, double u, Hex8Shape& shape) {
  for (int k = 0; k < kHex27Corners; ++k) {
    const auto& n = kHex27Natural[k];
    const double fs = linear(s, n[0]), ft = linear(t, n[1]), fu = linear(u, n[2]);
    shape.N[k] = 0.125 * fs * ft * fu;
    // d(1 + x·xk)/dx = xk: a negative node coordinate negates.
    const double ds = 0.125 * ft * fu, dt = 0.125 * fs * fu, du = 0.125 * fs * ft;
    shape.dN[0][k] = n[0] < 0 ? -ds : ds;
    shape.dN[1][k] = n[1] < 0 ? -dt : dt;
    shape.dN[2][k] = n[2] < 0 ? -du : du;
  }
}

void hex27_geometry(int e, const Hex27Coordinates& x, const Hex27Shape& shape, Hex27Point& point,
                    std::ostream& res) {
  auto& J = point.J;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int a = 0; a < kHex27Nodes; ++a) sum += shape.dN[i][a] * x[a][j];
      J[i][j] = sum;
    }
  for (int j = 0; j < 3; ++j) {
    double sum = 0.0;
    for (int a = 0; a < kHex27Nodes; ++a) sum += shape.N[a] * x[a][j];
    point.x[j] = sum;
  }
  const double c11 = J[0][0], c12 = J[0][1], c13 = J[0][2];
  const double c21 = J[1][0], c22 = J[1][1], c23 = J[1][2];
  const double c31 = J[2][0], c32 = J[2][1], c33 = J[2][2];
  const double det = c11 * c22 * c33 + c21 * c32 * c13 + c12 * c23 * c31 - c13 * c22 * c31 - c12 * c21 * c33 -
                     c23 * c32 * c11;
  // Stored before the test, so the point keeps the rejected determinant, with J and x, when the
  // run stops; B is not yet computed then.
  point.det = det;
  if (det <= 0.0) {
    records::put(res, jacobian_error, e, det);
    res.flush();
    throw RunStop(RunStop::Reported::Listing, "zero or negative Jacobian");
  }
  // The inverse by the adjugate: JI[i][m] = dξ_m/dx_i.
  double JI[3][3];
  // Cofactors are taken transposed, JI[0][1] from that of J[1][0]. For J = diag(2, 4, 5), det is
  // 40 and JI[0][0] = 20/40 = 0.5.
  JI[0][0] = (c22 * c33 - c32 * c23) / det;
  JI[0][1] = (c32 * c13 - c12 * c33) / det;
  JI[0][2] = (c12 * c23 - c22 * c13) / det;
  JI[1][0] = (c31 * c23 - c21 * c33) / det;
  JI[1][1] = (c11 * c33 - c31 * c13) / det;
  JI[1][2] = (c21 * c13 - c11 * c23) / det;
  JI[2][0] = (c21 * c32 - c31 * c22) / det;
  JI[2][1] = (c31 * c12 - c11 * c32) / det;
  JI[2][2] = (c11 * c22 - c21 * c12) / det;
  // B[i][a] = Σ_m dξ_m/dx_i · dN_a/dξ_m.
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < kHex27Nodes; ++a)
      point.B[i][a] = JI[i][0] * shape.dN[0][a] + JI[i][1] * shape.dN[1][a] + JI[i][2] * shape.dN[2][a];
}

}  // namespace uvwp::element
