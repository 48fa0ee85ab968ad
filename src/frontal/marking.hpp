// Last-appearance marks of the equations in the order the elements are
// assembled: an equation becomes fully summed at its last appearance.
#pragma once

#include <vector>

#include "solver/linear_system.hpp"

namespace uvwp::frontal {

// The pattern's elements in the given order, each equation negated at its last
// appearance (in element order, then position order). One backward scan.
solver::ElementPattern mark_last_appearances(const solver::ElementPattern& pattern,
                                             const std::vector<int>& order);

}  // namespace uvwp::frontal
