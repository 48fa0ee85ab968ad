// The steps the boundary reports of both elements take alike with the shares
// of a group's nodes: gathering them over the groups, the symmetry planes'
// parts of the nodal forces and the groups' continuity flux.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "post/boundary_groups.hpp"

namespace uvwp::post {

// What a node gathers of a group's faces: ∮ N dA, ∮ N·n dA and ∮ N·ρ·p·n dA
// (all with the flow-rate weight).
struct NodeShare {
  double area = 0.0, normal[3] = {0.0, 0.0, 0.0}, pressure[3] = {0.0, 0.0, 0.0};
  // Adds a Gauss point's part: w_N the rule's (and flow-rate) weight times
  // the node's shape function there, dA = |area vector|, the pressure p.
  void add_point(double w_N, double dA, const std::array<double, 3>& area_vector, double rho, double p) {
    area += w_N * dA;
    for (std::size_t c = 0; c < 3; ++c) {
      normal[c] += w_N * area_vector[c];
      pressure[c] += w_N * rho * p * area_vector[c];
    }
  }
};

// Adds a group's shares' normals and pressure forces to the sums over the
// groups, all[n] for node n.
void add_shares(const std::map<int, NodeShare>& shares, std::vector<NodeShare>& all);

// Each symmetry group's part of the nodal forces left in rest[n]: at each of
// its nodes the component along the group's normal there, taken off rest.
// A node whose normal is no direction (skip(|∮ N·n dA|, the group's area))
// gives no part.
std::vector<std::map<int, std::array<double, 3>>> symmetry_parts(
    const std::vector<std::map<int, NodeShare>>& shares, const std::vector<FaceKind>& kinds,
    const std::vector<double>& area, bool (*skip)(double normal, double group_area),
    std::vector<std::array<double, 3>>& rest);

// Group g's flow rate less the flux rows of the nodes it takes (flux_owner).
double continuity_flux(double flow_rate, const std::map<int, NodeShare>& shares,
                       const std::vector<int>& flux_owner, std::size_t g, const std::vector<double>& flux);

}  // namespace uvwp::post
