// The corners of a Gmsh mesh's hexahedra and of its groups' quadrangles,
// whichever order it was read in: the 8-node hexahedra and 4-node
// quadrangles as they are, or the first 8 nodes of each 27-node hexahedron
// and the first 4 of each 9-node quadrangle (Gmsh numbers the corners of
// both first, in the same order). What needs only the corners (faces, their
// owners, the groups file) reads them here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

using HexCorners = std::array<std::size_t, 8>;
using QuadCorners = std::array<std::size_t, 4>;

// Whether the mesh was read with 27-node hexahedra.
inline bool quadratic(const GmshMesh& mesh) { return !mesh.hexahedra27.empty(); }

std::vector<HexCorners> hexahedron_corners(const GmshMesh& mesh);

// The quadrangles of the surface group `name`, by their corners; none when
// the group has none.
std::vector<QuadCorners> quadrangle_corners(const GmshMesh& mesh, const std::string& name);

// The names of the surface groups that have quadrangles, in order.
std::vector<std::string> surface_group_names(const GmshMesh& mesh);

}  // namespace uvwp::gmshconv
