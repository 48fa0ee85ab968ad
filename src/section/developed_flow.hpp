// Fully developed flow of a power-law fluid through a cross-section: the
// axial velocity w(x, y) of a steady flow along a straight channel of that
// section solves
//   ∇·(K·|∇w|^(n−1)·∇w) = −G
// in the plane of the section, G the pressure drop per length. The shape of w
// is the same for every G and K (w scales as (G/K)^(1/n)), so it is solved
// with G = K = 1 and scaled to the flow rate wanted.
//
// The section is a mesh of bilinear quadrilaterals; w = 0 on the nodes
// marked no-slip, and every other edge of the section is free of shear
// stress (the natural condition: a symmetry plane). The discrete w minimises
//   E(w) = ∫ |∇w|^(n+1)/(n+1) − w dA
// (each element integrated by the 2 × 2 Gauss rule); for n ≠ 1 by Newton's
// method with a backtracking line search on E, from the Newtonian shape.
//
// The bilinear elements' nodal error is of second order in their size, about
// 1.5 % at 8 elements across a square or a power-law slit: the profile is
// solved with each quadrilateral split into kSectionSplit × kSectionSplit
// (fewer when that would make more than kSplitQuads), and its values at the
// section's own points are taken, a sixteenth of that error.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "section/envelope_cholesky.hpp"

namespace uvwp::section {

struct Section {
  std::vector<std::array<double, 2>> points;
  std::vector<std::array<std::size_t, 4>> quads;  // corners in order around each quadrilateral
  std::vector<bool> no_slip;                      // w = 0 at these points
};

struct Profile {
  std::vector<double> w;  // at each point, for G = K = 1
  int iterations = 0;     // Newton steps taken
  int split = 1;          // each quadrilateral was solved as split × split
};

inline constexpr int kSectionSplit = 4;
inline constexpr std::size_t kSplitQuads = 4096;

// The split of a section of `quads` quadrilaterals.
int section_split(std::size_t quads);
// The section with each quadrilateral split into split × split on its
// bilinear map: the section's points first, in their order, then the new
// ones; a new point on an edge between two no-slip points is no-slip.
Section split_section(const Section& section, int split);

// Newton stops when a step changes no nodal w by more than this fraction of
// the largest w.
inline constexpr double kProfileTolerance = 1e-11;

// The developed profile for the power-law index n > 0. Refuses a section
// without a no-slip point, a quadrilateral with a corner out of range or
// whose map is folded or degenerate (the Jacobian at its Gauss points not of
// one sign), a part of the section with no no-slip point (w unbounded), and
// an iteration that does not converge in 200 steps.
Profile developed_profile(const Section& section, double n);

// ∫ w dA over the section, w bilinear on each quadrilateral, by the 2 × 2
// Gauss rule (exact for the bilinear w on a parallelogram, and the same
// rule the solver's faces use on any quadrilateral).
double section_flux(const Section& section, const std::vector<double>& w);

}  // namespace uvwp::section
