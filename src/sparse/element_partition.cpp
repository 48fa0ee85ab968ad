/*
 * Divides the elements among parts and lists them part by part. partition_elements links elements
 * that share an equation into a graph and lets Scotch split it, falling back on runs of
 * consecutive elements when a Scotch call fails. order_by_part then sorts the element numbers by
 * the part numbers it is given.
 */
#include "sparse/element_partition.hpp"

#include <scotch.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sparse/assembled_rows.hpp"

namespace uvwp::sparse {

std::vector<int> partition_elements(const solver::ElementPattern& pattern, int parts) {
  const int nel = pattern.nel();
  std::vector<int> part(static_cast<std::size_t>(nel), 0);
  if (parts <= 1 || nel <= parts) {
    // With nel <= parts no part gets more than one element: 3 elements on 4 parts go to 0, 1 and
    // 2.
    for (int e = 0; e < nel; ++e) part[static_cast<std::size_t>(e)] = e * parts / std::max(nel, 1);
    return part;
  }
  // The elements' graph: each element's neighbours through the equations it holds.
  const Holders holders = holders_of(pattern);
  std::vector<SCOTCH_Num> start(static_cast<std::size_t>(nel) + 1, 0), adjacent;
  std::vector<int> seen(static_cast<std::size_t>(nel) + 1, 0);
  for (int e = 1; e <= nel; ++e) {
    // Stamping e on itself first keeps self-loops out of the graph; the same stamp drops
    // neighbours met again through a second shared equation, without clearing seen between
    // elements.
    seen[static_cast<std::size_t>(e)] = e;
    for (const int eq : pattern.of(e))
      for (std::size_t h = holders.start[static_cast<std::size_t>(eq - 1)];
           h < holders.start[static_cast<std::size_t>(eq)]; ++h) {
        const int other = holders.element[h];
        if (seen[static_cast<std::size_t>(other)] == e) continue;
        seen[static_cast<std::size_t>(other)] = e;
        adjacent.push_back(other - 1);
      }
    start[static_cast<std::size_t>(e)] = static_cast<SCOTCH_Num>(adjacent.size());
  }
  ::setenv("SCOTCH_PTHREAD_NUMBER", "1", 1);
  // A repeated call starts from the same random state.
  SCOTCH_randomReset();
  SCOTCH_Graph graph;
  SCOTCH_Strat strategy;
  std::vector<SCOTCH_Num> got(static_cast<std::size_t>(nel), 0);
  bool done = false;
  if (SCOTCH_graphInit(&graph) == 0) {
    if (SCOTCH_stratInit(&strategy) == 0) {
      done = SCOTCH_graphBuild(&graph, 0, nel, start.data(), nullptr, nullptr, nullptr,
                               static_cast<SCOTCH_Num>(adjacent.size()), adjacent.data(), nullptr) == 0 &&
             SCOTCH_graphPart(&graph, parts, &strategy, got.data()) == 0;
      SCOTCH_stratExit(&strategy);
    }
    SCOTCH_graphExit(&graph);
  }
  // In the fallback the product is taken in 64 bits, and 5 elements on 2 parts give 0 0 0 1 1.
  for (int e = 0; e < nel; ++e)
    part[static_cast<std::size_t>(e)] = done ? static_cast<int>(got[static_cast<std::size_t>(e)])
                                             : static_cast<int>(std::int64_t{e} * parts / nel);
  return part;
}

PartOrder order_by_part(const std::vector<int>& part, int parts) {
  PartOrder p;
  p.bounds.assign(static_cast<std::size_t>(parts) + 1, 0);
  for (const int r : part) ++p.bounds[static_cast<std::size_t>(r) + 1];
  for (int r = 0; r < parts; ++r)
    p.bounds[static_cast<std::size_t>(r) + 1] += p.bounds[static_cast<std::size_t>(r)];
  p.order.resize(part.size());
  std::vector<std::size_t> next(p.bounds.begin(), p.bounds.end() - 1);
  // Elements are taken in increasing order and stay so within their part: part 1 0 1 gives bounds
  // 0 1 3 and order 2 1 3.
  for (std::size_t e = 0; e < part.size(); ++e)
    p.order[next[static_cast<std::size_t>(part[e])]++] = static_cast<int>(e) + 1;
  return p;
}

}  // namespace uvwp::sparse
