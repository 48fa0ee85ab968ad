// The 27-node brick as the result files' cells. VTK draws it as its
// triquadratic hexahedron (cell type 29), whose point order differs from the
// brick's local order (Gmsh's, element/hex27.hpp); the Tecplot file, whose
// brick zone takes 8-node bricks only, gets it as the 8 sub-bricks the 27
// nodes span, so that the quadratic field is drawn on the grid of all nodes.
#pragma once

#include <array>

#include "element/hex27.hpp"

namespace uvwp::post {

// The local node (0..26) of the brick at each point of VTK's triquadratic
// hexahedron: the corners (0,0,0), (1,0,0), (1,1,0), (0,1,0) and the same at
// z = 1; the mid-edge points of the edges 0-1, 1-2, 2-3, 3-0, 4-5, 5-6, 6-7,
// 7-4, 0-4, 1-5, 2-6, 3-7; the mid-face points of the faces x = 0, x = 1,
// y = 0, y = 1, z = 0, z = 1; the centre.
const std::array<int, element::kHex27Nodes>& vtk_triquadratic_order();

// The 8 sub-bricks of the brick, one per octant of its natural coordinates,
// each as the local nodes (0..26) of its corners in the order of a
// hexahedron: (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same at +1 in the
// third direction, as the brick orders its own corners.
using SubBrick = std::array<int, element::kHex27Corners>;
const std::array<SubBrick, 8>& hex27_sub_bricks();

}  // namespace uvwp::post
