/*
 * Judges a 27-node hexahedron by the sign of the Jacobian determinant of its map, and renumbers
 * one into its mirror image. Both rest on the same table of natural coordinates, which selects
 * each node's shape function, supplies the sample points and pairs the mirrored nodes. The order
 * of its rows must therefore match the order of the coordinates and tags passed in.
 */
#include "gmshconv/hex27_orientation.hpp"

#include <cmath>

namespace uvwp::gmshconv {

// The corners; the mid-edge nodes of the edges 0-1, 0-3, 0-4, 1-2, 1-5, 2-3,
// 2-6, 3-7, 4-5, 4-7, 5-6, 6-7; the centres of the faces t = -1, s = -1,
// r = -1, r = 1, s = 1, t = 1; the centre.
const std::array<std::array<int, 3>, kHex27> kGmshHex27Natural = {{
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},  {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1},
    {-1, 1, 1},   {0, -1, -1}, {-1, 0, -1}, {-1, -1, 0}, {1, 0, -1},  {1, -1, 0}, {0, 1, -1},
    {1, 1, 0},    {-1, 1, 0},  {0, -1, 1},  {-1, 0, 1},  {1, 0, 1},   {0, 1, 1},  {0, 0, -1},
    {0, -1, 0},   {-1, 0, 0},  {1, 0, 0},   {0, 1, 0},   {0, 0, 1},   {0, 0, 0},
}};

namespace {

// The quadratic Lagrange polynomial on -1, 0, 1 of the node at k, and its derivative.
double lagrange(double x, int k) {
  // Each polynomial is 1 at its own node and 0 at the other two: for k = 1, 0.5 * x * (x + 1)
  // gives 1 at x = 1 and 0 at 0 and -1.
  return k < 0 ? 0.5 * x * (x - 1.0) : k > 0 ? 0.5 * x * (x + 1.0) : 1.0 - x * x;
}
double derivative(double x, int k) { return k < 0 ? x - 0.5 : k > 0 ? x + 0.5 : -2.0 * x; }

double jacobian(const std::array<std::array<double, 3>, kHex27>& x, double r, double s, double t) {
  double J[3][3] = {};
  for (int a = 0; a < kHex27; ++a) {
    const auto& n = kGmshHex27Natural[a];
    const double lr = lagrange(r, n[0]), ls = lagrange(s, n[1]), lt = lagrange(t, n[2]);
    const double d[3] = {derivative(r, n[0]) * ls * lt, lr * derivative(s, n[1]) * lt,
                         lr * ls * derivative(t, n[2])};
    // Row i belongs to r, s or t and column j to x, y or z, so exchanging r and s swaps two rows
    // and flips the determinant's sign.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) J[i][j] += d[i] * x[a][j];
  }
  return J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
         J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
         J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
}

}  // namespace

Orientation hex27_orientation(const std::array<std::array<double, 3>, kHex27>& x) {
  // The three-point Gauss rule has its points at 0 and ±sqrt(0.6), so a node's natural coordinates
  // times g are a Gauss point.
  const double g = std::sqrt(0.6);
  int positive = 0, negative = 0;
  auto at = [&](double r, double s, double t) {
    const double d = jacobian(x, r, s, t);
    // A determinant of 0 or NaN adds to neither count, so neither can reach 54 and the result is
    // Tangled.
    positive += d > 0.0;
    negative += d < 0.0;
  };
  for (const auto& n : kGmshHex27Natural) {
    at(n[0], n[1], n[2]);
    at(g * n[0], g * n[1], g * n[2]);
  }
  if (positive == 2 * kHex27) return Orientation::Positive;
  if (negative == 2 * kHex27) return Orientation::Negative;
  return Orientation::Tangled;
}

std::array<std::size_t, kHex27> mirrored_hex27(const std::array<std::size_t, kHex27>& h) {
  std::array<std::size_t, kHex27> m{};
  for (int a = 0; a < kHex27; ++a) {
    const auto& n = kGmshHex27Natural[a];
    for (int b = 0; b < kHex27; ++b) {
      const auto& k = kGmshHex27Natural[b];
      // Node 1 at (1, -1, -1) takes the tag of node 3 at (-1, 1, -1), while node 0 keeps its own;
      // mirroring twice restores the original order.
      if (k[0] == n[1] && k[1] == n[0] && k[2] == n[2]) m[a] = h[b];
    }
  }
  return m;
}

}  // namespace uvwp::gmshconv
