// The prescribed pressures of a 27-node model beside its constraints: the
// pressure of every node that is no element's corner, and not the pressure
// records that give way to a traction (schemes/pressure_tractions.hpp).
#include <cstddef>
#include <vector>

#include "driver/setup.hpp"
#include "model/element_kind.hpp"
#include "schemes/pressure_tractions.hpp"

namespace uvwp::driver {

void prescribe_hex27_pressures(const MeshData& m, const Controls& ctl, Constraints& bc) {
  const std::vector<char> corner = pressure_nodes(m);
  const schemes::PressureTractions tractions(m, bc, ctl);
  for (int n = 1; n <= m.nnp; ++n) {
    if (corner[static_cast<std::size_t>(n - 1)] != 0 && !tractions.released(n)) continue;
    bc.BC(3 * m.nnp + n) = 0.0;
    bc.NCOD(3 * m.nnp + n) = corner[static_cast<std::size_t>(n - 1)] != 0 ? 0 : 1;
  }
}

}  // namespace uvwp::driver
