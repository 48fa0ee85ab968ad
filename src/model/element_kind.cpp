/*
 * Finds which nodes carry pressure by marking element corners in one pass.
 */
#include "model/element_kind.hpp"

#include <cstdlib>

namespace uvwp {

std::vector<char> pressure_nodes(const MeshData& mesh) {
  if (!taylor_hood(mesh)) return std::vector<char>(static_cast<std::size_t>(mesh.nnp), 1);
  std::vector<char> corner(static_cast<std::size_t>(mesh.nnp), 0);
  // The sign of a NODE entry is dropped: -7 marks index 6.
  for (int e = 1; e <= mesh.nel; ++e)
    for (int j = 1; j <= kTaylorHoodCorners; ++j)
      corner[static_cast<std::size_t>(std::abs(mesh.NODE(e, j)) - 1)] = 1;
  return corner;
}

}  // namespace uvwp
