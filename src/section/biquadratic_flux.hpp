// The flux ∫ w dA of values at the points of a section's quadrilaterals of 9
// points, the map and w biquadratic on each, by the 3 × 3 Gauss rule: the
// flux that the faces of 27-node bricks carry with those nodal values.
//
// A quadrilateral's points: the 4 corners in order around it at the
// parameters (s, t) = (−1,−1), (1,−1), (1,1), (−1,1), the midpoints of the
// edges 0-1, 1-2, 2-3 and 3-0, then the centre.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace uvwp::section {

using Quad9 = std::array<std::size_t, 9>;

double biquadratic_flux(const std::vector<std::array<double, 2>>& points, const std::vector<Quad9>& quads,
                        const std::vector<double>& w);

// The 4 bilinear quadrilaterals of a 9-point one, each in the same turn:
// (0, 4, 8, 7), (4, 1, 5, 8), (8, 5, 2, 6), (7, 8, 6, 3).
std::array<std::array<std::size_t, 4>, 4> quarters(const Quad9& q);

}  // namespace uvwp::section
