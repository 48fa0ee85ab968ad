// The plane of a physical surface group's quadrangles, for the conditions
// that need one (an outlet's tangential velocity, a flow-rate inlet's
// cross-section).
#pragma once

#include <array>
#include <string>

#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

struct GroupPlane {
  std::array<double, 3> normal{};  // a unit normal, of the first face with an area
  std::array<double, 3> point{};   // a corner of that face
};

// Refuses a group without quadrangles, or whose quadrangles are not in one
// plane, saying "OPTION NAME: why".
GroupPlane group_plane(const GmshMesh& mesh, const std::string& name, const std::string& option);

}  // namespace uvwp::gmshconv
