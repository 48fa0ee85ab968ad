// The 9-node face of a 27-node brick as a biquadratic surface: its corners,
// the midpoints of its edges and its centre, at the parameters (s, t) of
// the bilinear face (boundary/quad_face.hpp), for the boundary report.
//
// Nodes 0..3 are the corners in order around the face at (−1,−1), (1,−1),
// (1,1), (−1,1); 4..7 the mid-edge nodes of the edges 0-1, 1-2, 2-3, 3-0;
// 8 the centre. The face is
//   x(s, t) = Σ_a N_a(s, t)·x_a,  N_a = L(s; s_a)·L(t; t_a),
// L the quadratic Lagrange polynomials on −1, 0, +1, and its area vector per
// ds·dt is ∂x/∂s × ∂x/∂t, which points to the side from which the corners
// turn anticlockwise.
#pragma once

#include <array>

#include "boundary/quad_face.hpp"

namespace uvwp::boundary {

inline constexpr int kFace9Nodes = 9;

// The parameters (s, t) of the nodes, in their order.
inline constexpr int kFace9S[kFace9Nodes] = {-1, 1, 1, -1, 0, 1, 0, -1, 0};
inline constexpr int kFace9T[kFace9Nodes] = {-1, -1, 1, 1, -1, 0, 1, 0, 0};

using Face9Points = std::array<Point, kFace9Nodes>;

// The face at (s, t).
struct Face9Point {
  double N[kFace9Nodes];  // the nodes' biquadratic shape functions
  double corner[4];       // the corners' bilinear ones, ¼·(1 + s_a·s)·(1 + t_a·t)
  Point x;                // the position
  Point dA;               // ∂x/∂s × ∂x/∂t: the area vector per ds·dt
};
Face9Point face9_point(const Face9Points& x, double s, double t);

}  // namespace uvwp::boundary
