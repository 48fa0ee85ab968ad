// The residual of the steady equations at the prescribed equations: the
// consistent nodal reactions of the boundary report.
//
// A step solves AA·U(n+1) = AK·U(n) + C. At a steady state U(n+1) = U(n) = U
// and the step's system reads (AA − AK)·U = C: the mass terms cancel, and
// K = (AA − AK)/Δt, f = C/Δt are the steady equations (viscous stress,
// pressure gradient and the scheme's grad-div term in the momentum rows;
// CFACT·c²·(div u plus the second-order pressure term) in the pressure rows).
// Their residual R = K·U − f, with the element systems rebuilt at the current
// state (its velocities, pressures and shear rates), is 0 at the free
// equations of a steady solution and is, at a prescribed one:
//   momentum rows  the force that holds the node: ∮ N_i·(2η·D + λ·div u·I)·n
//                  plus the pressure gradient's share, whose boundary part
//                  ∮ N_i·p·n the report takes off face by face;
//   pressure rows  ∫ N_i·div u + ½·θ·Δt·∫ ∇N_i·∇p, what the node's
//                  continuity row leaves unbalanced, which the report takes
//                  off the flux of the node's group.
// The momentum residuals are forces in physical units (times the density of
// element 1, as the pressure of the result files), the pressure residuals
// flow rates; with icoord = 1 both are those of the body (the flow-rate
// weight, model/axis.hpp). The free equations' entries are 0. A 27-node model
// takes the steady mixed equations of its element instead
// (post/taylor_hood_residual.hpp).
#pragma once

#include <array>
#include <vector>

#include "element/shape_cache.hpp"
#include "model/model.hpp"
#include "schemes/flow.hpp"

namespace uvwp::post {

struct SteadyResidual {
  std::vector<std::array<double, 3>> force;  // node n's momentum rows at [n]
  std::vector<double> flux;                  // node n's pressure row at [n]
  double body_force[3] = {0.0, 0.0, 0.0};    // ∫ ρ·g dV, the consistent load summed
  double density = 0.0;                      // of element 1
  bool formed = false;                       // false: no elements, or not computed
};

// R at the model's current state, the element systems of scheme `sc` rebuilt
// one by one, their geometry replayed from the cache after the run's first
// step (in the first step computed again). Writes to no file.
SteadyResidual steady_residual(const MeshData& mesh, const Constraints& constraints, const Solution& solution,
                               const Controls& controls, const element::ShapeCache& cache,
                               const schemes::SchemeConstants& sc);

}  // namespace uvwp::post
