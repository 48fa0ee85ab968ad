/*
 * Sums the groups' node shares into totals per node, moves the normal component of the nodal
 * forces to the symmetry groups, and takes flux rows off a group's flow rate.
 */
#include "post/node_shares.hpp"

#include <cmath>

namespace uvwp::post {

void add_shares(const std::map<int, NodeShare>& shares, std::vector<NodeShare>& all) {
  for (const auto& [n, s] : shares) {
    // Indexed by the node number itself, so all must reach past the highest node; area is not
    // summed.
    NodeShare& t = all[static_cast<std::size_t>(n)];
    for (int c = 0; c < 3; ++c) {
      t.normal[c] += s.normal[c];
      t.pressure[c] += s.pressure[c];
    }
  }
}

std::vector<std::map<int, std::array<double, 3>>> symmetry_parts(
    const std::vector<std::map<int, NodeShare>>& shares, const std::vector<FaceKind>& kinds,
    const std::vector<double>& area, bool (*skip)(double normal, double group_area),
    std::vector<std::array<double, 3>>& rest) {
  std::vector<std::map<int, std::array<double, 3>>> normal_part(shares.size());
  for (std::size_t g = 0; g < shares.size(); ++g) {
    if (kinds[g] != FaceKind::Symmetry) continue;
    for (const auto& [n, s] : shares[g]) {
      const double nl = std::hypot(s.normal[0], s.normal[1], s.normal[2]);
      // Tested before the division by nl; a skipped node keeps its whole force in rest.
      if (skip(nl, area[g])) continue;
      std::array<double, 3>& left = rest[static_cast<std::size_t>(n)];
      const double e[3] = {s.normal[0] / nl, s.normal[1] / nl, s.normal[2] / nl};
      const double along = left[0] * e[0] + left[1] * e[1] + left[2] * e[2];
      std::array<double, 3>& part = normal_part[g][n];
      for (std::size_t c = 0; c < 3; ++c) {
        part[c] = along * e[c];
        // Taken off at once, so a later symmetry group projects only what remains: (3, 4, 5) with
        // normals x, then y, gives (3, 0, 0) and (0, 4, 0), leaving (0, 0, 5).
        left[c] -= part[c];
      }
    }
  }
  return normal_part;
}

double continuity_flux(double flow_rate, const std::map<int, NodeShare>& shares,
                       const std::vector<int>& flux_owner, std::size_t g, const std::vector<double>& flux) {
  double q = flow_rate;
  // flux_owner names one group per node, so a shared node's flux is subtracted for that group
  // alone.
  for (const auto& [n, s] : shares)
    if (flux_owner[static_cast<std::size_t>(n)] == static_cast<int>(g))
      q -= flux[static_cast<std::size_t>(n)];
  return q;
}

}  // namespace uvwp::post
