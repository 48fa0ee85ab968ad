// The prescribed equations of a 27-node model beside its constraints: the
// pressure of every node that is no element's corner.
#include <cstddef>
#include <vector>

#include "driver/setup.hpp"
#include "model/element_kind.hpp"

namespace uvwp::driver {

void prescribe_mid_node_pressures(const MeshData& m, Constraints& bc) {
  const std::vector<char> corner = pressure_nodes(m);
  for (int n = 1; n <= m.nnp; ++n) {
    if (corner[static_cast<std::size_t>(n - 1)] != 0) continue;
    bc.BC(3 * m.nnp + n) = 0.0;
    bc.NCOD(3 * m.nnp + n) = 1;
  }
}

}  // namespace uvwp::driver
