/*
 * Reorders a pattern's elements and negates each equation where it occurs last, working on a copy
 * so the caller's pattern keeps its signs.
 */
#include "frontal/marking.hpp"

#include <stdexcept>

namespace uvwp::frontal {

solver::ElementPattern mark_last_appearances(const solver::ElementPattern& pattern,
                                             const std::vector<int>& order) {
  solver::ElementPattern marked;
  marked.neq = pattern.neq;
  for (const int e : order) marked.add(pattern.of(e));
  // Equations count from 1, so slot 0 stays unused.
  std::vector<char> seen(static_cast<std::size_t>(pattern.neq) + 1, 0);
  // From the end, the first appearance of an equation is its last.
  for (int e = marked.nel(); e >= 1; --e) {
    const int first = marked.start[static_cast<std::size_t>(e - 1)];
    for (int i = marked.start[static_cast<std::size_t>(e)] - 1; i >= first; --i) {
      int& eq = marked.equations[static_cast<std::size_t>(i)];
      // Checked before eq indexes seen; an equation already negative is refused too. Elements
      // {1,2}, {2,3} become {-1,2}, {-2,-3}.
      if (eq < 1 || eq > pattern.neq) throw std::invalid_argument("element equation out of range");
      if (seen[static_cast<std::size_t>(eq)] != 0) continue;
      seen[static_cast<std::size_t>(eq)] = 1;
      eq = -eq;
    }
  }
  return marked;
}

}  // namespace uvwp::frontal
