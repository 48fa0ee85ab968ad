// The element of a run, chosen by the data file's nodes per element: the
// 8-node brick (velocity and pressure at every node) or the 27-node
// Taylor-Hood brick (velocity triquadratic on all 27 nodes, pressure
// trilinear on the 8 corners, local nodes 1..8 in Gmsh's order).
//
// In a 27-node run the pressure unknowns of the nodes that are no element's
// corner are not solved for: their p equations are prescribed to 0 while a
// step is solved, and after the solve the p block of VEL, PRESS and PPHYS
// hold there the value of the element's trilinear pressure at that node (the
// mean of the 2, 4 or 8 corners of its edge, face or element). A reader of
// the pressure's constraints takes IBC/JBC or pressure_nodes, not NCOD.
#pragma once

#include <vector>

#include "model/model.hpp"

namespace uvwp {

inline constexpr int kTaylorHoodNodes = 27;
inline constexpr int kTaylorHoodCorners = 8;

inline bool taylor_hood(const MeshData& mesh) { return mesh.ncn == kTaylorHoodNodes; }

// Whether node n (1..nnp) carries a pressure unknown, at [n - 1]: every node
// of an 8-node mesh; the corners of some element of a 27-node mesh.
std::vector<char> pressure_nodes(const MeshData& mesh);

}  // namespace uvwp
