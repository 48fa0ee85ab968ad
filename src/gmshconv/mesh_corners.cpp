/*
 * All three functions choose their container by quadratic(mesh), so one 27-node hexahedron in the
 * mesh is enough for its 8-node hexahedra and its 4-node quadrangles to be passed over.
 */
#include "gmshconv/mesh_corners.hpp"

#include <algorithm>

namespace uvwp::gmshconv {

std::vector<HexCorners> hexahedron_corners(const GmshMesh& mesh) {
  if (!quadratic(mesh)) return mesh.hexahedra;
  std::vector<HexCorners> corners;
  corners.reserve(mesh.hexahedra27.size());
  for (const auto& h : mesh.hexahedra27) {
    HexCorners c{};
    std::copy(h.begin(), h.begin() + 8, c.begin());
    corners.push_back(c);
  }
  return corners;
}

std::vector<QuadCorners> quadrangle_corners(const GmshMesh& mesh, const std::string& name) {
  if (!quadratic(mesh)) {
    const auto it = mesh.faces.find(name);
    return it == mesh.faces.end() ? std::vector<QuadCorners>{} : it->second;
  }
  std::vector<QuadCorners> corners;
  const auto it = mesh.faces9.find(name);
  if (it == mesh.faces9.end()) return corners;
  for (const auto& q : it->second) {
    QuadCorners c{};
    // Tags are copied, not renumbered: {5, 6, 9, 8, 20, 21, 22, 23, 24} gives {5, 6, 9, 8}.
    std::copy(q.begin(), q.begin() + 4, c.begin());
    corners.push_back(c);
  }
  return corners;
}

std::vector<std::string> surface_group_names(const GmshMesh& mesh) {
  std::vector<std::string> names;
  // The names come from the container that quadrangle_corners searches, so each one is found
  // there.
  if (quadratic(mesh))
    for (const auto& [name, faces] : mesh.faces9) names.push_back(name);
  else
    for (const auto& [name, faces] : mesh.faces) names.push_back(name);
  return names;
}

}  // namespace uvwp::gmshconv
