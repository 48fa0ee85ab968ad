/*
 * Puts the step's solution back into the element equations and sums what is left over at the
 * prescribed unknowns, as nodal forces from the three momentum rows and fluxes from the fourth.
 * Each element's system is rebuilt from its cached records, and its rows are scaled before they
 * are added to the nodes. A 27-node mesh goes to its own routine.
 */
#include "post/steady_residual.hpp"

#include <sstream>

#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "post/taylor_hood_residual.hpp"

namespace uvwp::post {

SteadyResidual steady_residual(const MeshData& m, const Constraints& bc, const Solution& sol,
                               const Controls& c, const element::ShapeCache& cache,
                               const schemes::SchemeConstants& sc) {
  if (taylor_hood(m)) return steady_residual_hex27(m, bc, sol, c);
  SteadyResidual out;
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  // Indexed by node number from 1, so entry 0 is unused.
  out.force.assign(nnp + 1, {0.0, 0.0, 0.0});
  out.flux.assign(nnp + 1, 0.0);
  // Leaves before the division by dt below, with zero arrays and without setting formed.
  if (m.nel < 1 || c.dt == 0.0) return out;
  out.density = m.MATERIAL(1).density;
  const schemes::LevelWeights lw = schemes::level_weights(sc, c.alpha, c.dt);
  const double continuity = lw.q1a + lw.q1k;  // CFACT·Δt·c² on ∫ N_i·div u
  const double body = FlowRateWeight(m, c)(1.0);
  const double to_force = out.density * body / c.dt;
  // A zero continuity weight gives zero fluxes instead of a division by zero.
  const double to_flux = continuity != 0.0 ? body / continuity : 0.0;
  const int ncn = m.ncn, points = m.ngaus * m.ngaus * m.ngaus;
  schemes::FlowElement flow(sc);
  element::ElementRecords records;
  std::ostringstream unused;  // what an element would say was said in the step's build
  const schemes::FlowInputs in{m, sol, c};
  std::vector<double> x(static_cast<std::size_t>(4 * ncn) + 1);
  for (int e = 1; e <= m.nel; ++e) {
    if (c.istep == c.first_step)
      records.clear();
    else
      cache.read_element(e, points, records);
    const schemes::ElementSystem& s = flow.build(in, e, records, schemes::SchemeOutputs{unused});
    // Unknowns are stored field after field: with ncn = 8, node 2 of field 3 sits at x[26].
    for (int j = 1; j <= ncn; ++j)
      for (int f = 0; f < 4; ++f)
        x[static_cast<std::size_t>(j + f * ncn)] = sol.VEL(f * m.nnp + m.NODE(e, j));
    for (int i = 1; i <= ncn; ++i) {
      const int node = m.NODE(e, i);
      for (int f = 0; f < 4; ++f) {
        const int r = i + f * ncn;
        // Summed ahead of the test below, so the body force counts free nodes as well as
        // prescribed ones.
        if (f < 3) out.body_force[f] += s.C(r) * to_force;
        if (bc.NCOD(f * m.nnp + node) == 0) continue;
        double sum = 0.0;
        // The same x stands for both the old and the new level, so this is the residual of AA·x =
        // AK·x + C.
        for (int k = 1; k <= 4 * ncn; ++k) sum += (s.AA(r, k) - s.AK(r, k)) * x[static_cast<std::size_t>(k)];
        sum -= s.C(r);
        if (f < 3)
          out.force[static_cast<std::size_t>(node)][static_cast<std::size_t>(f)] += sum * to_force;
        else
          out.flux[static_cast<std::size_t>(node)] += sum * to_flux;
      }
    }
  }
  // Over a revolution the radial and hoop parts cancel.
  if (axisymmetric(c)) out.body_force[0] = out.body_force[2] = 0.0;
  out.formed = true;
  return out;
}

}  // namespace uvwp::post
