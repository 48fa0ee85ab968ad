#include "post/hex27_cells.hpp"

#include <stdexcept>

namespace uvwp::post {

namespace {

using Natural = std::array<int, 3>;

// The local node at natural coordinates (s, t, u), each -1, 0 or +1.
int local_node(const Natural& at) {
  for (int a = 0; a < element::kHex27Nodes; ++a)
    if (element::kHex27Natural[static_cast<std::size_t>(a)] == at) return a;
  throw std::logic_error("no node of the 27-node brick at a point of its lattice");
}

// VTK's points of the triquadratic hexahedron at natural coordinates in
// [-1, 1] (VTK's parametric coordinates r map to 2r - 1).
constexpr std::array<Natural, element::kHex27Nodes> kVtkNatural = {{
    // corners
    {-1, -1, -1},
    {+1, -1, -1},
    {+1, +1, -1},
    {-1, +1, -1},
    {-1, -1, +1},
    {+1, -1, +1},
    {+1, +1, +1},
    {-1, +1, +1},
    // mid-edge points: the edges of the face z = 0, of z = 1, then the upright ones
    {0, -1, -1},
    {+1, 0, -1},
    {0, +1, -1},
    {-1, 0, -1},
    {0, -1, +1},
    {+1, 0, +1},
    {0, +1, +1},
    {-1, 0, +1},
    {-1, -1, 0},
    {+1, -1, 0},
    {+1, +1, 0},
    {-1, +1, 0},
    // mid-face points: x = 0, x = 1, y = 0, y = 1, z = 0, z = 1
    {-1, 0, 0},
    {+1, 0, 0},
    {0, -1, 0},
    {0, +1, 0},
    {0, 0, -1},
    {0, 0, +1},
    // centre
    {0, 0, 0},
}};

}  // namespace

const std::array<int, element::kHex27Nodes>& vtk_triquadratic_order() {
  static const std::array<int, element::kHex27Nodes> order = [] {
    std::array<int, element::kHex27Nodes> o{};
    for (std::size_t p = 0; p < o.size(); ++p) o[p] = local_node(kVtkNatural[p]);
    return o;
  }();
  return order;
}

const std::array<SubBrick, 8>& hex27_sub_bricks() {
  static const std::array<SubBrick, 8> bricks = [] {
    std::array<SubBrick, 8> b{};
    // Octant k spans [min, min + 1] in each direction, min = -1 or 0; its
    // corners are the brick's corners scaled into it.
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t c = 0; c < b[k].size(); ++c) {
        const Natural& corner = element::kHex27Natural[c];
        Natural at{};
        for (std::size_t d = 0; d < 3; ++d) {
          const int low = (k >> d) & 1U ? 0 : -1;
          at[d] = low + (corner[d] > 0 ? 1 : 0);
        }
        b[k][c] = local_node(at);
      }
    return b;
  }();
  return bricks;
}

}  // namespace uvwp::post
