// Cross-sections of quadrilaterals of 9 points, the faces of 27-node bricks:
// the developed profile at every point, solved on the faces' own curved
// (biquadratic) geometry, and the flux ∫ w dA of values at the points, the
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

// The section of bilinear quadrilaterals that splits each quadrilateral into
// 2m × 2m on its biquadratic map: the section's points first, in their
// order, then the new ones (shared along the edges between quadrilaterals);
// a new point on an edge whose three points are no-slip is no-slip.
Section split_quadratic_section(const QuadraticSection& section, int m);

// The developed profile (section/developed_flow.hpp) at the section's points:
// solved on the split with the largest m up to kSectionSplit that keeps the
// bilinear quadrilaterals within kSplitQuads. Refuses as developed_profile
// does.
Profile developed_profile(const QuadraticSection& section, double n);

double biquadratic_flux(const QuadraticSection& section, const std::vector<double>& w);

// The 4 bilinear quadrilaterals a 9-point one's points make, each in the same
// turn: (0, 4, 8, 7), (4, 1, 5, 8), (8, 5, 2, 6), (7, 8, 6, 3).
std::array<std::array<std::size_t, 4>, 4> quarters(const Quad9& q);

}  // namespace uvwp::section
