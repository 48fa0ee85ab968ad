// Which group takes a node's residual when the faces of several groups hold
// it: for the force, walls first (a wall's edge nodes carry its shear), for
// the flux the groups of a prescribed pressure first (whose rows are not
// equations). Shared by the boundary reports of both elements.
#pragma once

#include <cstddef>
#include <vector>

#include "post/boundary_groups.hpp"

namespace uvwp::post {

int force_rank(FaceKind k);
int flux_rank(FaceKind k);

// For each node (at [n], 0..nnp), the first group of the best rank among those
// whose faces hold it, or -1; nodes_of(face) gives the nodes of a face (its 4
// corners, or its 9 nodes).
template <class NodesOf>
std::vector<int> owners(const std::vector<BoundaryGroup>& groups, const std::vector<FaceKind>& kinds, int nnp,
                        int (*rank)(FaceKind), const NodesOf& nodes_of) {
  std::vector<int> owner(static_cast<std::size_t>(nnp) + 1, -1);
  for (std::size_t g = 0; g < groups.size(); ++g)
    for (const Face& f : groups[g].faces)
      for (const int n : nodes_of(f)) {
        int& o = owner[static_cast<std::size_t>(n)];
        if (o < 0 || rank(kinds[g]) < rank(kinds[static_cast<std::size_t>(o)])) o = static_cast<int>(g);
      }
  return owner;
}

}  // namespace uvwp::post
