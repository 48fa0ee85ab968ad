// The shear rates the next step's viscosity is taken from.
#pragma once

#include "element/shape_cache.hpp"
#include "model/model.hpp"

namespace uvwp::schemes {

// SINV(e, g) for every element e and integration point g: the invariant
// ½·D:D of the strain rate of the step's new velocities VEL, with the point
// geometry replayed from the cache in element order. The next step's element
// systems take their viscosity from it. A point without its cache record
// stops with a read error. With icoord = 1 (axisymmetric) D_θθ = u_r/r
// counts among the strain rates. A 27-node model's are its element's own
// (schemes/taylor_hood_fields.hpp), without the cache.
void update_shear_rates(const MeshData& mesh, const Controls& controls, Solution& solution,
                        element::ShapeCache& cache);

}  // namespace uvwp::schemes
