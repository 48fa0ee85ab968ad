// The nodal shear rate for the result files, recovered from the shear-rate
// invariants of the integration points the way the nodal stresses are.
#pragma once

#include <vector>

#include "element/shape_cache.hpp"
#include "model/model.hpp"

namespace uvwp::post {

// γ̇(a) = Σ over elements and points of DVOL·γ̇g·P(a) / CLUMP(a), with the
// point's γ̇g = 2·sqrt(SINV(e, g)) without the viscosity law's floor: the same
// lumped projection as the stresses, so it needs the recovery of this step
// (recover_stresses) first. A node without weight keeps the undivided sum, as
// the stresses do. Node n is at [n - 1].
std::vector<double> nodal_shear_rate(const MeshData& mesh, const Solution& solution,
                                     element::ShapeCache& cache);

}  // namespace uvwp::post
