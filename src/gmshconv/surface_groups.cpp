/*
 * Counts the hexahedra on each face of the mesh, then keeps the group quadrangles whose face was
 * counted once. Faces and quadrangles meet only through boundary::face_key, so both must be keyed
 * by it.
 */
#include "gmshconv/surface_groups.hpp"

#include <array>
#include <map>

#include "boundary/quad_face.hpp"
#include "gmshconv/mesh_corners.hpp"
#include "gmshconv/meshgen_writer.hpp"

namespace uvwp::gmshconv {

std::vector<boundary::BoundaryGroup> surface_groups(const GmshMesh& mesh) {
  using Quad = std::array<std::size_t, 4>;  // node tags
  const std::map<std::size_t, int> number = meshgen_numbers(mesh);

  std::map<Quad, int> count;
  // A new key starts at 0, so a face between two hexahedra ends at 2 and an outer face at 1.
  for (const auto& h : hexahedron_corners(mesh))
    for (const auto& f : boundary::kBrickFaces)
      ++count[boundary::face_key(Quad{h[f[0]], h[f[1]], h[f[2]], h[f[3]]})];
  std::vector<boundary::BoundaryGroup> groups;
  for (const std::string& name : surface_group_names(mesh)) {
    boundary::BoundaryGroup g{name, {}};
    for (const Quad& quad : quadrangle_corners(mesh, name)) {
      const auto it = count.find(boundary::face_key(quad));
      if (it == count.end() || it->second != 1) continue;
      g.faces.push_back({number.at(quad[0]), number.at(quad[1]), number.at(quad[2]), number.at(quad[3])});
    }
    if (!g.faces.empty()) groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace uvwp::gmshconv
