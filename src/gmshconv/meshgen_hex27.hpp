// The EL lines of 27-node hexahedra: "EL label BRK27 0 27" and the 27
// MESHGEN node numbers in Gmsh's node order (element type 12), which the
// data file keeps. A mirrored hexahedron is turned round, a tangled one
// refused.
#pragma once

#include <cstddef>
#include <map>

#include "gmshconv/gmsh_mesh.hpp"
#include "gmshconv/meshgen_writer.hpp"

namespace uvwp::gmshconv {

// Appends the lines of mesh.hexahedra27 to out.text, counting them in
// out.hexahedra and out.reoriented.
void append_hex27_lines(const GmshMesh& mesh, const std::map<std::size_t, int>& number, Conversion& out);

}  // namespace uvwp::gmshconv
