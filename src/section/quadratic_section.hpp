// Cross-sections of quadrilaterals of 9 points, the faces of 27-node bricks:
// the developed profile at every point, solved on the faces themselves (their
// biquadratic geometry and functions), and the flux ∫ w dA of values at the points, the
// map and w biquadratic on each quadrilateral, by the 3 × 3 Gauss rule.
//
// A quadrilateral's points: the 4 corners in order around it at the
// parameters (s, t) = (−1,−1), (1,−1), (1,1), (−1,1), the midpoints of the
// edges 0-1, 1-2, 2-3 and 3-0, then the centre.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "section/developed_flow.hpp"

namespace uvwp::section {

using Quad9 = std::array<std::size_t, 9>;

struct QuadraticSection {
  std::vector<std::array<double, 2>> points;
  std::vector<Quad9> quads;
  std::vector<bool> no_slip;  // w = 0 at these points
};

// The developed profile (section/developed_flow.hpp) at the section's points,
// solved as the 27-node brick's own cross-section problem: the Galerkin
// solution of biquadratic w on each quadrilateral's biquadratic map, by the
// 3 × 3 Gauss rule, its viscosity |∇w|^(n−1) at those points with the
// shear rate |∇w| (that of the developed flow) floored as the flow solver
// floors it; w = 0 at the no-slip points, the other edges free of shear.
// Newton's method with a backtracking line search on the energy
// ∫ Φ(|∇w|²) − w dA, from the Newtonian shape, for n ≠ 1. A prismatic
// channel of these faces then carries this profile unchanged along it.
// Refuses a section without a no-slip point, a quadrilateral naming a point
// out of range or folded (the Jacobian at its Gauss points not of one
// sign), a part of the section with no no-slip point, and an iteration
// that does not converge in 200 steps.
Profile developed_profile(const QuadraticSection& section, double n);

// ∫ w dA of values at the points, the map and w biquadratic on each
// quadrilateral, by the 3 × 3 Gauss rule.
double biquadratic_flux(const QuadraticSection& section, const std::vector<double>& w);

// The 4 bilinear quadrilaterals a 9-point one's points make, each in the same
// turn: (0, 4, 8, 7), (4, 1, 5, 8), (8, 5, 2, 6), (7, 8, 6, 3).
std::array<std::array<std::size_t, 4>, 4> quarters(const Quad9& q);

}  // namespace uvwp::section
