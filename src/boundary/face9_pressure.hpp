// The consistent nodal forces of a pressure acting on a 9-node face
// (boundary/quad9_face.hpp): the traction −P·n of the bilinear pressure P of
// the face's four corner values, integrated against each node's biquadratic
// shape function by the 3 × 3 Gauss rule,
//   f_a = −∫ P·N_a·n dA = −∫∫ P(s, t)·N_a(s, t)·(∂x/∂s × ∂x/∂t) ds dt,
// n the face's area vector's direction (outward when the corners turn
// anticlockwise seen from outside). With the radius weight every point
// carries r = x (icoord = 1, as the element's volume integrals do).
#pragma once

#include <array>

#include "boundary/quad9_face.hpp"

namespace uvwp::boundary {

using Face9Forces = std::array<Point, kFace9Nodes>;

Face9Forces face9_pressure_forces(const Face9Points& x, const std::array<double, 4>& corner_pressure,
                                  bool radius_weight);

}  // namespace uvwp::boundary
