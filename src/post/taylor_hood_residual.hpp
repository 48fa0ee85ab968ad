// The residual of the steady mixed equations of a 27-node (Taylor-Hood)
// model at its prescribed equations, for the boundary report's consistent
// forces. For every velocity test function v and corner pressure q,
//   R_v = ∫ 2ν·D(v):D(u) dV − ∫ p·div v dV − ∫ g·v dV,
//   R_q = − ∫ q·div u dV,
// with the element systems of schemes/taylor_hood.hpp, ν at each Gauss point
// from the shear rates SINV(e, 1..27) of the step. At a free equation of a
// steady solution R is 0; at a prescribed velocity R_v = ∮ N·σ·n dA, the
// force that holds the node (pressure included: the weak form takes the
// pressure by parts); at a node of a face that takes the traction of its
// pressure records (schemes/pressure_tractions.hpp) R_v is formed too, free
// or not, and holds that traction's forces −∫ N·P·n dA (the momentum rows'
// load that R leaves out); at a prescribed corner pressure
// −R_q = ∫ N_q·div u dV, what the node's continuity row leaves unbalanced. The forces are in
// physical units (times the density of element 1), the fluxes flow rates;
// with icoord = 1 both are those of the body (the flow-rate weight,
// model/axis.hpp). There is no time or pressure-carrying term: the result
// does not depend on dt or the scheme.
#pragma once

#include "model/model.hpp"
#include "post/steady_residual.hpp"

namespace uvwp::post {

SteadyResidual steady_residual_hex27(const MeshData& mesh, const Constraints& constraints,
                                     const Solution& solution, const Controls& controls);

}  // namespace uvwp::post
