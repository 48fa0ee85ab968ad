// The quadrilateral face of a brick: which corners make it, how a face is
// known whatever order its corners are given in, and its geometry as a
// bilinear surface through its four corners (the point, the area vector and
// the Gauss rules at given parameters), for the boundary report and the mesh
// converters.
//
// The corners are in order around the face, at the parameters
// (s, t) = (−1,−1), (1,−1), (1,1), (−1,1); the face is
//   x(s, t) = Σ_a N_a(s, t)·x_a,  N_a = ¼·(1 + s_a·s)·(1 + t_a·t),
// and its area vector per ds·dt is ∂x/∂s × ∂x/∂t, which points to the side
// from which the corners turn anticlockwise.
#pragma once

#include <algorithm>
#include <array>

namespace uvwp::boundary {

using Point = std::array<double, 3>;
using Corners = std::array<Point, 4>;  // in order around the face

// The six faces of a brick by local corner, 0 to 7: the first four in order
// around one face, the last four opposite them in the same order (as both
// uvwp's bricks and Gmsh's hexahedra number them). Each face's corners are
// in order around it.
inline constexpr int kBrickFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                          {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// The face's key: its corners in ascending order, the same whatever order
// they are given in.
template <class Corner>
std::array<Corner, 4> face_key(std::array<Corner, 4> corners) {
  std::sort(corners.begin(), corners.end());
  return corners;
}

// The parameters (s, t) of the corners, in their order.
inline constexpr double kCornerS[4] = {-1.0, 1.0, 1.0, -1.0};
inline constexpr double kCornerT[4] = {-1.0, -1.0, 1.0, 1.0};

// (x3 − x1) × (x4 − x2), the cross product of the diagonals: twice the area
// vector of a flat face.
Point diagonal_cross(const Corners& x);

// |v|, and v / length.
double length(const Point& v);
Point divided(const Point& v, double length);

// The face at (s, t).
struct FacePoint {
  double N[4];  // the corners' shape functions
  Point x;      // the position
  Point dA;     // ∂x/∂s × ∂x/∂t: the area vector per ds·dt
};
FacePoint face_point(const Corners& x, double s, double t);

// The 2 × 2 Gauss points (s, t), in the corners' order around the face; their
// weights are 1.
std::array<std::array<double, 2>, 4> gauss_2x2();

// The 3-point Gauss rule on [−1, 1]: −√0.6, 0, √0.6 with 5/9, 8/9, 5/9.
struct Gauss3 {
  double point[3];
  double weight[3];
};
Gauss3 gauss_3();

}  // namespace uvwp::boundary
