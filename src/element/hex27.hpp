// The 27-node brick: triquadratic shape functions on all 27 nodes (the
// velocity and the geometry), trilinear ones on the 8 corners (the
// pressure), the Jacobian and the Cartesian derivatives at a point.
//
// Local nodes are numbered 0..26 in Gmsh's order of its 27-node hexahedron
// (element type 12): the corners 0..7 at (-1,-1,-1), (1,-1,-1), (1,1,-1),
// (-1,1,-1) and the same at +1 in the third direction; the 12 mid-edge nodes
// 8..19 on the edges 0-1, 0-3, 0-4, 1-2, 1-5, 2-3, 2-6, 3-7, 4-5, 4-7, 5-6,
// 6-7; the 6 mid-face nodes 20..25 on the faces u = -1, t = -1, s = -1,
// s = +1, t = +1, u = +1; the centre 26.
#pragma once

#include <array>
#include <ostream>

namespace uvwp::element {

inline constexpr int kHex27Nodes = 27;
inline constexpr int kHex27Corners = 8;

// Natural coordinates (s, t, u) of each local node, each -1, 0 or +1.
extern const std::array<std::array<int, 3>, kHex27Nodes> kHex27Natural;

// Values and natural derivatives of n shape functions at a point:
// N[a], dN[d][a] = dN_a/dξ_d with ξ = (s, t, u).
template <int n>
struct ShapeValues {
  std::array<double, n> N{};
  std::array<std::array<double, n>, 3> dN{};
};
using Hex27Shape = ShapeValues<kHex27Nodes>;
using Hex8Shape = ShapeValues<kHex27Corners>;

// N_a = L(s; s_a)·L(t; t_a)·L(u; u_a), L the quadratic Lagrange polynomials
// on -1, 0, +1: x(x-1)/2, 1-x², x(x+1)/2.
void hex27_shape(double s, double t, double u, Hex27Shape& shape);

// The pressure's functions on corners 0..7: N_k = (1 + s·s_k)(1 + t·t_k)(1 + u·u_k)/8.
void hex27_corner_shape(double s, double t, double u, Hex8Shape& shape);

// Node coordinates of one element, by local node: x[a][j].
using Hex27Coordinates = std::array<std::array<double, 3>, kHex27Nodes>;

// The geometry at one point: the Jacobian J[i][j] = dx_j/dξ_i, its
// determinant, the Cartesian derivatives B[d][a] = dN_a/dx_d and the point's
// coordinates x = Σ N_a·x_a.
struct Hex27Point {
  std::array<std::array<double, 3>, 3> J{};
  double det = 0.0;
  std::array<std::array<double, kHex27Nodes>, 3> B{};
  std::array<double, 3> x{};
};

// The geometry of element e at the point whose shape values are `shape`. A
// determinant of 0 or below writes the 8-node brick's error line to `res`
// and stops the run, as that element does.
void hex27_geometry(int e, const Hex27Coordinates& x, const Hex27Shape& shape, Hex27Point& point,
                    std::ostream& res);

}  // namespace uvwp::element
