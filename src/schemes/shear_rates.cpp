/*
 * Turns the step's new velocities into the strain-rate invariants that set the next viscosity. A
 * 27-node mesh goes to its own routine; otherwise ranges of elements run in parallel, each
 * combining cached point geometry with nodal velocities.
 */
#include "schemes/shear_rates.hpp"

#include "element/hoop.hpp"
#include "element/velocity_gradient.hpp"
#include "model/axis.hpp"
#include "model/capacities.hpp"
#include "model/element_kind.hpp"
#include "platform/parallel_ranges.hpp"
#include "schemes/taylor_hood_fields.hpp"

namespace uvwp::schemes {

void update_shear_rates(const MeshData& mesh, const Controls& controls, Solution& sol,
                        element::ShapeCache& cache) {
  if (taylor_hood(mesh)) return update_taylor_hood_shear_rates(mesh, controls, sol);
  const bool axisym = axisymmetric(controls);
  const int npts = mesh.ngaus * mesh.ngaus * mesh.ngaus;
  cache.rewind();
  // Each element's rates are its own: ranges of elements on threads of
  // their own, each element's records read at their place.
  platform::for_each_range(mesh.nel, [&](int first, int last) {
    // The scratch tables and the record reader belong to one range, since threads sharing them
    // would overwrite each other's point.
    Table1<double> P(MXNE);
    Table2<double> DEL(3, MXNE), B(3, MXNE);
    double dvol = 0.0;
    element::VelocityGradient L;
    element::ElementRecords records;
    for (int e = first; e <= last; ++e) {
      cache.read_element(e, npts, records);
      for (int g = 1; g <= npts; ++g) {
        if (!records.read(P, DEL, B, dvol)) element::missing_cache_record(e, g);
        L.of(mesh, sol, e, B);
        // The hoop rate joins L before the invariant is taken, or D_θθ would be missing from it.
        if (axisym) L.add_hoop_rate(element::hoop_rate(mesh, sol, e, P, B));
        sol.SINV(e, g) = L.shear_invariant();
      }
    }
  });
}

}  // namespace uvwp::schemes
