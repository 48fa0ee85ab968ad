// The groups file beside the MESHGEN file, "<MESHGEN file>.groups": the
// boundary faces of each named physical surface, for uvwp's boundary report.
//   uvwp boundary groups
//   group NAME COUNT
//   N1 N2 N3 N4          (COUNT lines: the corner nodes of a face, in order around it)
// A group's faces are its quadrangles that are faces of exactly one
// hexahedron (a boundary face); its other elements are left out, and so are
// groups without a boundary face (volumes, curves, points). The nodes are
// numbered as in the MESHGEN file (1, 2, 3, ... in ascending tag order of the
// hexahedra's nodes); blanks in a group's name become '_'.
#pragma once

#include <string>

#include "gmshconv/gmsh_mesh.hpp"

namespace uvwp::gmshconv {

std::string groups_file_text(const GmshMesh& mesh);

inline std::string groups_file_name(const std::string& meshgen_file) { return meshgen_file + ".groups"; }

}  // namespace uvwp::gmshconv
