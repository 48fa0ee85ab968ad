// The order in which a frontal solver takes the elements decides the width of
// its front and so its cost. The front profile of an order is found by
// playing the assembly through without numbers; a front-reducing order comes
// from level structures of the element graph (elements joined when they share
// an equation), Cuthill-McKee style.
#pragma once

#include <vector>

#include "solver/linear_system.hpp"

namespace uvwp::frontal {

struct FrontProfile {
  int largest = 0;          // the widest front, in equations
  int largest_at = 0;       // the element (given numbering) whose assembly makes it
  double operations = 0.0;  // 2 * sum of (w - 1)^2 over the eliminations, w the width at each
  double entries = 0.0;     // sum of w over the eliminations: the coefficients of their records
};

// The front of `order` (a permutation of 1..nel) when every equation is
// eliminated right after the element in which it appears last.
FrontProfile front_profile(const solver::ElementPattern& pattern, const std::vector<int>& order);

// A front-reducing order: for each connected part of the mesh, a breadth-first
// sweep of the element graph that starts from the elements farthest from a
// pseudo-peripheral element, neighbours taken by increasing degree.
std::vector<int> front_reducing_order(const solver::ElementPattern& pattern);

}  // namespace uvwp::frontal
