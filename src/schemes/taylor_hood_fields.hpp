// The fields of a 27-node Taylor-Hood run that follow from a step's solve:
// the pressure at the nodes that are no element's corner, the physical
// pressure and the shear rates of the next step's viscosity.
#pragma once

#include "model/model.hpp"

namespace uvwp::schemes {

// At every node of a 27-node mesh that is no element's corner, the p block
// of VEL becomes the element's trilinear pressure there: the mean of the 2,
// 4 or 8 corners of its edge, face or element (the same from every element
// that holds it, the pressure being continuous). PRESS becomes the p block.
void interpolate_mid_node_pressures(const MeshData& mesh, Solution& solution);

// PPHYS = PRESS: the element has no grad-div term, so its pressure is the
// physical one.
void taylor_hood_physical_pressure(const MeshData& mesh, Solution& solution);

// SINV(e, g), g = 1..27 in element::brick_rule27's order: the invariant ½·D:D
// of the strain rate of VEL at element e's Gauss points (D_θθ = u_r/r when
// axisymmetric).
void update_taylor_hood_shear_rates(const MeshData& mesh, const Controls& controls, Solution& solution);

}  // namespace uvwp::schemes
