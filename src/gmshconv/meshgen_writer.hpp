// The MESHGEN file of a Gmsh hexahedral mesh, with the boundary conditions of
// named physical groups:
//   wall      u = v = w = 0
//   flow rate the developed profile of the fluid carrying a flow rate in
//             (gmshconv/flow_rate_inlet.hpp)
//   velocity  u, v, w given
//   symmetry  the velocity component normal to the plane (x, y or z) is 0
//   pressure  p given
//   outlet    p given, and the velocity components along the group's plane 0
// A node on several groups takes the wall, else the first flow-rate group
// named, else the first velocity group named, else the normal components of
// every symmetry group it is on and the tangential ones of the first outlet;
// a pressure applies besides any of these (the first pressure group named,
// else the first outlet). A mesh of 27-node hexahedra gets its EL lines of 27
// nodes, the conditions on all its nodes, and a pressure only on the
// hexahedra's corners: the other nodes carry none.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "gmshconv/flow_rate_inlet.hpp"
#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

struct VelocityGroup {
  std::string group;
  double u = 0.0, v = 0.0, w = 0.0;
};
struct PressureGroup {
  std::string group;
  double p = 0.0;
};
struct FlowRateGroup {
  std::string group;
  double q = 0.0;  // the volume flow rate in, > 0
};
struct SymmetryGroup {
  std::string group;
  int axis = 1;  // 1 x, 2 y, 3 z: the normal of the plane
};

struct Conditions {
  std::vector<VelocityGroup> velocity;
  std::vector<std::string> walls;
  std::vector<PressureGroup> pressure;
  std::vector<SymmetryGroup> symmetry;
  // A pressure and no tangential velocity: the group's quadrangles must lie
  // in one plane normal to x, y or z.
  std::vector<PressureGroup> outlets;
  std::vector<FlowRateGroup> flow_rates;
  double power_law_index = 1.0;  // of the fluid, for the flow-rate inlets' profiles
};

struct Conversion {
  std::string text;                   // the MESHGEN file
  int nodes = 0;                      // node lines (the nodes of the hexahedra)
  int hexahedra = 0;                  // element lines (of 8 or 27 nodes)
  int reoriented = 0;                 // hexahedra whose node order was mirrored to a positive volume
  int velocity_lines = 0;             // VND lines
  int pressure_lines = 0;             // NPRND lines
  std::vector<FlowRateInlet> inlets;  // one for each flow-rate group, in their order
};

// The MESHGEN file's numbers of the hexahedra's nodes (all 27 of 27-node
// ones): 1, 2, 3, ... in ascending tag order. Refuses a hexahedron that names a node the mesh does
// not have.
std::map<std::size_t, int> meshgen_numbers(const GmshMesh& mesh);

// Refuses a condition on a group the mesh does not have (naming the groups it
// has), and a hexahedron whose corner Jacobians are not all of one sign.
Conversion meshgen_text(const GmshMesh& mesh, const Conditions& conditions);

}  // namespace uvwp::gmshconv
