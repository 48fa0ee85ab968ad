// Coincident nodes of a Gmsh mesh (see meshconv/coincident_nodes.hpp): two
// volumes meshed apart keep two copies of the nodes of their interface.
// Refused, or with --merge each copy replaced by the lowest tag at its place,
// in the hexahedra (of 8 or 27 nodes) and in the physical groups.
#pragma once

#include <string>

#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

// The nodes of the hexahedra that stand where a node of a lower tag stands:
// without `merge`, a ConversionError with their count, the first pairs and
// the remedy; with it, they are merged and their count returned.
int merge_coincident_nodes(GmshMesh& mesh, const std::string& file, bool merge);

}  // namespace uvwp::gmshconv
