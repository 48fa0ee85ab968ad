// Stress recovery after each step's solve: shear-rate invariants at the
// integration points, lumped nodal weights and nodal stresses (whose diagonal
// carries the physical pressure PPHYS, recovered before STRESS), all replayed
// from the shape-function cache.
#pragma once

#include "model/model.hpp"
#include "schemes/shape_cache.hpp"

namespace uvwp::post {

void SECINV(Model& model, schemes::ShapeCache& cache);
void LUMPM(Model& model, schemes::ShapeCache& cache);
void STRESS(Model& model, schemes::ShapeCache& cache);

}  // namespace uvwp::post
