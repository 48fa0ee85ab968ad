/*
 * Integrates nodal values over curved 9-point quadrilaterals by summing value times area scale at
 * 3 × 3 Gauss points, and cuts such a quadrilateral into four. Every point index in the
 * quadrilaterals must be valid in both the coordinates and w.
 */
#include "section/biquadratic_flux.hpp"

#include <cmath>

namespace uvwp::section {

namespace {

// The parameters of the 9 points, in their order.
constexpr int kAt[9][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};

// The quadratic that is 1 at its own node k of −1, 0, 1 and 0 at the other two: for k = 1, x = 1
// gives 0.5·1·2 = 1.
double lagrange(double x, int k) {
  return k < 0 ? 0.5 * x * (x - 1.0) : k > 0 ? 0.5 * x * (x + 1.0) : 1.0 - x * x;
}
double derivative(double x, int k) { return k < 0 ? x - 0.5 : k > 0 ? x + 0.5 : -2.0 * x; }

}  // namespace

double biquadratic_flux(const std::vector<std::array<double, 2>>& points, const std::vector<Quad9>& quads,
                        const std::vector<double>& w) {
  const double g = std::sqrt(0.6);
  const double at[3] = {-g, 0.0, g}, weight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  double q = 0.0;
  for (const Quad9& quad : quads)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double s = at[i], t = at[j];
        double J[2][2] = {}, wg = 0.0;
        for (int a = 0; a < 9; ++a) {
          const double ls = lagrange(s, kAt[a][0]), lt = lagrange(t, kAt[a][1]);
          const double ds = derivative(s, kAt[a][0]) * lt, dt = ls * derivative(t, kAt[a][1]);
          const auto& x = points[quad[a]];
          for (int c = 0; c < 2; ++c) {
            J[0][c] += ds * x[c];
            J[1][c] += dt * x[c];
          }
          wg += ls * lt * w[quad[a]];
        }
        // The absolute value makes the flux independent of which way round the quadrilateral is
        // numbered.
        q += weight[i] * weight[j] * std::abs(J[0][0] * J[1][1] - J[0][1] * J[1][0]) * wg;
      }
  return q;
}

std::array<std::array<std::size_t, 4>, 4> quarters(const Quad9& q) {
  // Corner i of the whole stays at place i of quarter i, which keeps the turn.
  return {{{q[0], q[4], q[8], q[7]},
           {q[4], q[1], q[5], q[8]},
           {q[8], q[5], q[2], q[6]},
           {q[7], q[8], q[6], q[3]}}};
}

}  // namespace uvwp::section
