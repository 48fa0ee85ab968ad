// A Gmsh mesh of 8-node hexahedra as the MESHGEN writer needs it (or of
// 27-node ones, read on request): the nodes, the hexahedra in Gmsh's node
// order and the nodes of each named physical group. Read through the Gmsh library, so every format it reads
// is taken (2.2 and 4.1, ASCII and binary).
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

// The hexahedra a read gives: Gmsh's 8-node ones, or its 27-node ones
// (element type 12), as the file has them or raised from 8-node ones by
// Gmsh (mid-edge, mid-face and centre nodes; on a geometry meshed here Gmsh
// places them on its curves and surfaces, elsewhere half way between).
enum class HexOrder { Linear, Quadratic };

struct GmshMesh {
  std::map<std::size_t, std::array<double, 3>> nodes;  // node tag -> x, y, z
  // Gmsh's order: corners (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), then
  // the same at +1 in the third direction.
  std::vector<std::array<std::size_t, 8>> hexahedra;
  std::map<std::string, std::set<std::size_t>> groups;  // physical name -> node tags
  // physical name of a surface group -> its 4-node quadrangles (node tags in Gmsh's order around each)
  std::map<std::string, std::vector<std::array<std::size_t, 4>>> faces;
  // Read with HexOrder::Quadratic instead of `hexahedra` and `faces`: the
  // 27-node hexahedra in Gmsh's node order (element/hex27.hpp), and the
  // 9-node quadrangles of each surface group (corners, mid-edge nodes, centre).
  std::vector<std::array<std::size_t, 27>> hexahedra27;
  std::map<std::string, std::vector<std::array<std::size_t, 9>>> faces9;
  bool raised = false;  // the 27-node hexahedra were raised here from 8-node ones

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
// With HexOrder::Quadratic the volume elements must be 27-node hexahedra, or
// 8-node ones (after the subdivision, if asked), which Gmsh raises to 27
// nodes; anything else is refused in the same way. With refinements as well
// the mesh is refined first (27-node hexahedra split at their own mid
// nodes), then raised.
GmshMesh read_gmsh(const std::string& file, bool subdivide = false, int refinements = 0,
                   HexOrder order = HexOrder::Linear);

// Multiplies every coordinate by s (> 0). Refuses, naming `file` and the
// node, a coordinate that the product puts beyond the range of a normal
// double (infinite, or too small to keep its digits).
void scale_coordinates(GmshMesh& mesh, double s, const std::string& file);

}  // namespace uvwp::gmshconv
