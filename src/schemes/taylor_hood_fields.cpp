/*
 * Completes a 27-node step after its solve, with pressures at the non-corner nodes, the physical
 * pressure and the shear rates. The physical pressure is copied from PRESS, so the interpolation
 * that refreshes PRESS has to come first.
 */
#include "schemes/taylor_hood_fields.hpp"

#include <cstdlib>
#include <sstream>

#include "element/hex27.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "schemes/taylor_hood.hpp"
#include "schemes/taylor_hood_step.hpp"

namespace uvwp::schemes {

void interpolate_mid_node_pressures(const MeshData& mesh, Solution& sol) {
  const int nnp = mesh.nnp;
  element::Hex8Shape corners;
  for (int e = 1; e <= mesh.nel; ++e) {
    for (int a = kTaylorHoodCorners; a < kTaylorHoodNodes; ++a) {
      const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
      element::hex27_corner_shape(xi[0], xi[1], xi[2], corners);
      // Each corner weighs 1/2, 1/4, 1/8 or 0 there: the mean of those of the
      // edge, face or element, summed in the corners' order.
      double p = 0.0;
      // At the midpoint of an edge whose ends hold 2 and 4, the sum is 0.5·2 + 0.5·4 = 3.
      for (int k = 0; k < kTaylorHoodCorners; ++k)
        if (corners.N[k] != 0.0) p += corners.N[k] * sol.VEL(3 * nnp + std::abs(mesh.NODE(e, k + 1)));
      // Only corner values are read and only the other nodes written, so the order of elements
      // does not affect the result.
      sol.VEL(3 * nnp + std::abs(mesh.NODE(e, a + 1))) = p;
    }
  }
  for (int n = 1; n <= nnp; ++n) sol.PRESS(n) = sol.VEL(3 * nnp + n);
}

void taylor_hood_physical_pressure(const MeshData& mesh, Solution& sol) {
  for (int n = 1; n <= mesh.nnp; ++n) sol.PPHYS(n) = sol.PRESS(n);
}

void update_taylor_hood_shear_rates(const MeshData& mesh, const Controls& controls, Solution& sol) {
  // The elements' Jacobians were checked when their systems were built.
  std::ostringstream unused;
  const bool axisym = axisymmetric(controls);
  for (int e = 1; e <= mesh.nel; ++e) {
    const PointValues II =
        shear_invariants(e, element_coordinates(mesh, e), element_velocities(mesh, sol, e), axisym, unused);
    // TaylorHoodStep::build reads ν's invariants back with this same shift from g to column g + 1.
    for (int g = 0; g < element::kBrickPoints27; ++g) sol.SINV(e, g + 1) = II[static_cast<std::size_t>(g)];
  }
}

}  // namespace uvwp::schemes
