/*
 * Evaluates the biquadratic face at one (s, t) in a single pass over its nodes: the position and
 * both tangents are summed together, and the area vector is the cross product of the finished
 * tangents.
 */
#include "boundary/quad9_face.hpp"

namespace uvwp::boundary {

namespace {

// L(x; node) and its derivative, node −1, 0 or +1.
double lagrange(double x, int node) {
  return node < 0 ? 0.5 * x * (x - 1.0) : node > 0 ? 0.5 * x * (x + 1.0) : 1.0 - x * x;
}
double lagrange_slope(double x, int node) { return node < 0 ? x - 0.5 : node > 0 ? x + 0.5 : -2.0 * x; }

}  // namespace

Face9Point face9_point(const Face9Points& x, double s, double t) {
  Face9Point q{};
  double xs[3] = {}, xt[3] = {};
  for (int a = 0; a < kFace9Nodes; ++a) {
    const double ls = lagrange(s, kFace9S[a]), lt = lagrange(t, kFace9T[a]);
    q.N[a] = ls * lt;
    // Each factor depends on one parameter, so a tangent takes the slope of that factor and the
    // value of the other.
    const double Ns = lagrange_slope(s, kFace9S[a]) * lt, Nt = ls * lagrange_slope(t, kFace9T[a]);
    for (std::size_t c = 0; c < 3; ++c) {
      const double xc = x[static_cast<std::size_t>(a)][c];
      q.x[c] += q.N[a] * xc;
      xs[c] += Ns * xc;
      xt[c] += Nt * xc;
    }
  }
  // These differ from N at the corners' indices: at the centre each is 0.25, while the corners' N
  // are 0 there.
  for (int a = 0; a < 4; ++a) q.corner[a] = 0.25 * (1.0 + kCornerS[a] * s) * (1.0 + kCornerT[a] * t);
  q.dA = {xs[1] * xt[2] - xs[2] * xt[1], xs[2] * xt[0] - xs[0] * xt[2], xs[0] * xt[1] - xs[1] * xt[0]};
  return q;
}

}  // namespace uvwp::boundary
