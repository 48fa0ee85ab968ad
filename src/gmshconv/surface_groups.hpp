// The boundary groups of a Gmsh mesh, for its groups file
// (boundary/groups_file.hpp): for each named physical surface, its
// quadrangles that are faces of exactly one hexahedron (a boundary face),
// with their corners in Gmsh's order around them (a 9-node quadrangle of a
// 27-node mesh by its 4 corners, as the groups file keeps every face). The other elements of a
// group are left out, and so are the groups without a boundary face
// (volumes, curves, points). The nodes are numbered as in the MESHGEN file:
// 1, 2, 3, ... in ascending tag order of the hexahedra's nodes (all 27 of a
// 27-node hexahedron).
#pragma once

#include <vector>

#include "boundary/groups_file.hpp"
#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

std::vector<boundary::BoundaryGroup> surface_groups(const GmshMesh& mesh);

}  // namespace uvwp::gmshconv
