// A flow-rate inlet: on a planar surface group, the fully developed velocity
// profile of a power-law fluid, pointing into the domain, scaled so that the
// flux of the nodal velocities through the group's quadrangles (bilinear on
// each, by the 2 × 2 Gauss rule; of a 27-node mesh, biquadratic on its 9-node
// quadrangles, by the 3 × 3 rule) is the flow rate given.
//
// The profile is the cross-section's developed flow on the group's own
// quadrangles (section/developed_flow.hpp); on 9-node ones, the 27-node
// bricks' own discrete developed flow at all their nodes
// (section/quadratic_section.hpp): w = 0 on the nodes of the wall groups and
// on the nodes of the group's rim (the edges of one of its quadrangles) that
// are on no symmetry group; the rim's other edges, on symmetry planes, are
// free of shear stress.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

struct FlowRateInlet {
  std::string group;
  double q = 0.0;                                         // the flow rate
  std::map<std::size_t, std::array<double, 3>> velocity;  // node tag -> (u, v, w)
  double area = 0.0;                                      // of the group's quadrangles
  double peak = 0.0;                                      // the largest speed
  std::size_t nodes = 0, no_slip = 0;                     // the group's nodes, and those held at 0
  int iterations = 0;                                     // of the profile's solve
};

// The inlet of the group `name` (a physical surface group of quadrangles in
// one plane, each a face of one hexahedron) carrying q > 0 of a fluid of
// power-law index n; `walls` and `symmetry` are the groups of those
// conditions, which the mesh must have.
FlowRateInlet flow_rate_inlet(const GmshMesh& mesh, const std::string& name, double q, double n,
                              const std::vector<std::string>& walls,
                              const std::vector<std::string>& symmetry);

}  // namespace uvwp::gmshconv
