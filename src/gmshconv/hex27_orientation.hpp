// The orientation of a 27-node hexahedron in Gmsh's node order (element type
// 12): the sign of the Jacobian determinant of its triquadratic map at its 27
// nodes and at the 27 points of the 3 × 3 × 3 Gauss rule, which the solver
// integrates by; and the same hexahedron mirrored.
#pragma once

#include <array>
#include <cstddef>

namespace uvwp::gmshconv {

inline constexpr int kHex27 = 27;

// The natural coordinates (r, s, t) of Gmsh's nodes 0..26, each -1, 0 or 1:
// the corners, the mid-edge nodes, the mid-face nodes and the centre.
extern const std::array<std::array<int, 3>, kHex27> kGmshHex27Natural;

enum class Orientation { Positive, Negative, Tangled };

// Tangled: the determinant is not of one sign at those points (or is 0 at one).
Orientation hex27_orientation(const std::array<std::array<double, 3>, kHex27>& x);

// The mirror image of the hexahedron, r and s exchanged: a positive volume
// for one whose orientation is Negative.
std::array<std::size_t, kHex27> mirrored_hex27(const std::array<std::size_t, kHex27>& h);

}  // namespace uvwp::gmshconv
