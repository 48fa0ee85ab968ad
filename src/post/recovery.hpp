// Stress recovery after each step's solve: lumped nodal weights and nodal
// stresses (whose diagonal carries the physical pressure PPHYS and whose
// viscosity the shear rates SINV, both of this step), replayed from the
// shape-function cache.
#pragma once

#include "element/shape_cache.hpp"
#include "model/model.hpp"

namespace uvwp::post {

// recover_stresses (LUMPM, STRESS): one pass over the cache, point by point,
// after the physical pressure PPHYS and the shear rates SINV of the step are
// known:
//  - CLUMP(n), the lumped nodal weights (row sums of the consistent mass);
//  - STRES(n, 1..6), the nodal stresses xx, yy, zz, xy, xz, yz by the lumped
//    projection, with 2μ·L − P on the diagonal; with icoord = 1 zz is the
//    hoop stress σ_θθ = 2μ·u_r/r − P (the layer's z stands for θ).
// A point without its cache record stops with a read error. A 27-node model
// takes post/taylor_hood_fields.hpp's (no cache).
void recover_stresses(const MeshData& mesh, const Controls& controls, Solution& solution,
                      element::ShapeCache& cache);

}  // namespace uvwp::post
