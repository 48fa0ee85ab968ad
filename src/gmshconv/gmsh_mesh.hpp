// A Gmsh mesh of 8-node hexahedra as the MESHGEN writer needs it: the nodes,
// the hexahedra in Gmsh's node order and the nodes of each named physical
// group. Read through the Gmsh library, so every format it reads is taken
// (2.2 and 4.1, ASCII and binary).
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace uvwp::gmshconv {

// A mesh or a command line that cannot be converted; what() says why.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GmshMesh {
  std::map<std::size_t, std::array<double, 3>> nodes;  // node tag -> x, y, z
  // Gmsh's order: corners (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), then
  // the same at +1 in the third direction.
  std::vector<std::array<std::size_t, 8>> hexahedra;
  std::map<std::string, std::set<std::size_t>> groups;  // physical name -> node tags
  // physical name of a surface group -> its 4-node quadrangles (node tags in Gmsh's order around each)
  std::map<std::string, std::vector<std::array<std::size_t, 4>>> faces;

  // How the volume elements were made: the file held a geometry (a .geo
  // file, say), meshed here in 3D; and with subdivision the volume elements
  // before it, by Gmsh's type name ("Tetrahedron 4") and count.
  bool meshed = false;
  std::vector<std::pair<std::string, std::size_t>> subdivided;
  // The file's Mesh.ScalingFactor (1 when it sets none, as a mesh file never
  // does): Gmsh applies it only when it saves a mesh, so the coordinates
  // read are multiplied by it here.
  double scaling_factor = 1.0;
};

// Reads `file` with the Gmsh library. A file that holds a geometry and no
// mesh (a .geo file) is meshed in 3D. With `subdivide`, Gmsh's all-hexahedra
// subdivision splits every volume element (a tetrahedron into 4 hexahedra, a
// hexahedron into 8, ...). Refuses a file Gmsh cannot read, a geometry
// without volumes, a mesh without volume elements, and a mesh with volume
// elements other than 8-node hexahedra (naming every type it has). With
// `refinements` the hexahedra are then refined so many times by Gmsh, each
// into 8: the new nodes of a geometry meshed here lie on its curves and
// surfaces, those of a mesh read from a file at the midpoints.
// The coordinates are those Gmsh would save: multiplied by the file's
// Mesh.ScalingFactor, which must be a positive number.
GmshMesh read_gmsh(const std::string& file, bool subdivide = false, int refinements = 0);

// Multiplies every coordinate by s (> 0). Refuses, naming `file` and the
// node, a coordinate that the product puts beyond the range of a normal
// double (infinite, or too small to keep its digits).
void scale_coordinates(GmshMesh& mesh, double s, const std::string& file);

}  // namespace uvwp::gmshconv
