/*
 * Rebuilds each element's steady mixed system from the stored velocities, pressures and
 * Gauss-point invariants, and sums K·U − F row by row into nodal forces and fluxes. Rows are kept
 * where an equation is prescribed or a traction loads the node. The boundary report then splits
 * these forces among its groups, so the arrays are indexed by node number and the result is marked
 * formed only after the last element.
 */
#include "post/taylor_hood_residual.hpp"

#include <cstdlib>
#include <sstream>

#include "element/power_law.hpp"
#include "model/axis.hpp"
#include "post/taylor_hood_fields.hpp"
#include "schemes/pressure_tractions.hpp"
#include "schemes/taylor_hood.hpp"

namespace uvwp::post {

SteadyResidual steady_residual_hex27(const MeshData& m, const Constraints& bc, const Solution& sol,
                                     const Controls& c) {
  using Index = schemes::TaylorHoodIndex;
  SteadyResidual out;
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  out.force.assign(nnp + 1, {0.0, 0.0, 0.0});
  out.flux.assign(nnp + 1, 0.0);
  // With no elements formed stays false, and the report keeps its values from the recovered
  // stress.
  if (m.nel < 1) return out;
  out.density = m.MATERIAL(1).density;
  const bool axisym = axisymmetric(c);
  // The weight at radius 1 is one constant for the whole mesh, applied to finished rows rather
  // than at Gauss points.
  const double body = FlowRateWeight(m, c)(1.0);
  const double to_force = out.density * body;
  std::ostringstream unused;  // what an element would say was said in the step's build
  const schemes::PressureTractions tractions(m, bc, c);
  schemes::TaylorHoodSystem sys;
  std::array<double, Index::kSize> U{};
  std::array<int, Index::kSize> node{};
  for (int e = 1; e <= m.nel; ++e) {
    const element::Hex27Coordinates x = hex27_coordinates(m, e);
    schemes::PointValues invariants{};
    for (int g = 0; g < element::kBrickPoints27; ++g)
      invariants[static_cast<std::size_t>(g)] = sol.SINV(e, g + 1);
    const schemes::PointValues nu = schemes::point_viscosities(element::PowerLaw(m.MATERIAL(e)), invariants);
    schemes::taylor_hood_system(e, {x, nu, {c.grav1, c.grav2, c.grav3}, axisym}, sys, unused);
    // The element's unknowns and, for each, its equation in the model's numbering.
    for (int a = 0; a < element::kHex27Nodes; ++a) {
      // NODE can carry a sign, so only its magnitude is the node number.
      const int n = std::abs(m.NODE(e, a + 1));
      for (int f = 0; f < 3; ++f) {
        node[static_cast<std::size_t>(Index::velocity(f, a))] = n;
        U[static_cast<std::size_t>(Index::velocity(f, a))] = sol.VEL(f * m.nnp + n);
      }
      if (a < element::kHex27Corners) {
        node[static_cast<std::size_t>(Index::pressure(a))] = n;
        U[static_cast<std::size_t>(Index::pressure(a))] = sol.VEL(3 * m.nnp + n);
      }
    }
    for (int r = 0; r < Index::kSize; ++r) {
      // Velocity rows run component by component, 27 to each: row 30 gives 30 / 27 = 1, the second
      // component. Rows past them are pressures, field 3.
      const int f = r < Index::kVelocity ? r / element::kHex27Nodes : 3;
      const std::size_t n = static_cast<std::size_t>(node[static_cast<std::size_t>(r)]);
      const double load = sys.F[static_cast<std::size_t>(r)];
      // Summed before the skip below, since the free rows carry body force too.
      if (f < 3) out.body_force[f] += load * to_force;
      const bool loaded = f < 3 && tractions.loaded(static_cast<int>(n));
      // A loaded node's momentum rows are kept though free: their residual is the traction's
      // force.
      if (bc.NCOD(f * m.nnp + static_cast<int>(n)) == 0 && !loaded) continue;
      double sum = 0.0;
      for (int k = 0; k < Index::kSize; ++k) sum += sys(r, k) * U[static_cast<std::size_t>(k)];
      sum -= load;
      if (f < 3)
        out.force[n][static_cast<std::size_t>(f)] += sum * to_force;
      else
        out.flux[n] -= sum * body;
    }
  }
  // Over a revolution the radial and hoop parts cancel.
  if (axisym) out.body_force[0] = out.body_force[2] = 0.0;
  out.formed = true;
  return out;
}

}  // namespace uvwp::post
