/*
 * Computes the geometry of a bilinear face from its corners, with the small vector helpers and
 * Gauss rules used to integrate over it. The rules give parameters and weights; the integrand is
 * evaluated by passing those parameters to the face.
 */
#include "boundary/quad_face.hpp"

#include <cmath>

namespace uvwp::boundary {

// A unit square in the x-y plane has diagonals (1,1,0) and (−1,1,0), whose cross product is
// (0,0,2).
Point diagonal_cross(const Corners& x) {
  const double d1[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
  const double d2[3] = {x[3][0] - x[1][0], x[3][1] - x[1][1], x[3][2] - x[1][2]};
  return {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
}

double length(const Point& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The length must not be zero: the division is unchecked and would give infinities or NaN.
Point divided(const Point& v, double length) { return {v[0] / length, v[1] / length, v[2] / length}; }

FacePoint face_point(const Corners& x, double s, double t) {
  FacePoint q{};
  double xs[3] = {}, xt[3] = {};
  for (int a = 0; a < 4; ++a) {
    q.N[a] = 0.25 * (1.0 + kCornerS[a] * s) * (1.0 + kCornerT[a] * t);
    // The slope along s varies with t alone, and the one along t with s alone.
    const double Ns = 0.25 * kCornerS[a] * (1.0 + kCornerT[a] * t);
    const double Nt = 0.25 * kCornerT[a] * (1.0 + kCornerS[a] * s);
    for (int c = 0; c < 3; ++c) {
      const double xc = x[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)];
      q.x[static_cast<std::size_t>(c)] += q.N[a] * xc;
      xs[c] += Ns * xc;
      xt[c] += Nt * xc;
    }
  }
  q.dA = {xs[1] * xt[2] - xs[2] * xt[1], xs[2] * xt[0] - xs[0] * xt[2], xs[0] * xt[1] - xs[1] * xt[0]};
  return q;
}

std::array<std::array<double, 2>, 4> gauss_2x2() {
  const double g = 1.0 / std::sqrt(3.0);
  return {{{-g, -g}, {g, -g}, {g, g}, {-g, g}}};
}

// The weights sum to 2, the length of the interval.
Gauss3 gauss_3() {
  const double g = std::sqrt(0.6);
  return {{-g, 0.0, g}, {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0}};
}

}  // namespace uvwp::boundary
