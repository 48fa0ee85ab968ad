// A partition of the elements into parts of about equal size with few
// equations shared between parts: SCOTCH's graph partition of the elements'
// graph (two elements adjacent when they share an equation), on one thread
// and from SCOTCH's fixed seed, so that the same pattern gives the same
// parts in every run.
#pragma once

#include <vector>

#include "solver/linear_system.hpp"

namespace uvwp::sparse {

// The part, 0 .. parts - 1, of each element (element e at [e - 1]); every
// element in part 0 when parts is 1 or the partition fails.
std::vector<int> partition_elements(const solver::ElementPattern& pattern, int parts);

// The elements in the order of their parts, and within a part in their
// numbering; bounds[r] .. bounds[r + 1] - 1 are part r's places in it.
struct PartOrder {
  std::vector<int> order;
  std::vector<std::size_t> bounds;
};
PartOrder order_by_part(const std::vector<int>& part, int parts);

}  // namespace uvwp::sparse
