// The nodal stresses, shear rate and apparent viscosity of the VTK files and
// the boundary report, in physical units, recovered by the least-squares
// linear patch fit (post/patch_recovery.hpp) from their values at the
// integration points. The listing's stress column keeps the lumped average of
// post/recovery.hpp: the patch fit is exact for a linear field at the walls,
// where the lumped average of an element-wise constant gradient is off by half
// an element.
#pragma once

#include <cstddef>
#include <vector>

#include "element/shape_cache.hpp"
#include "model/model.hpp"

namespace uvwp::post {

struct NodalFields {
  // σ = 2η·D − P·ρ of node n: xx, yy, zz, xy, xz, yz at [6(n − 1) .. 6(n − 1) + 5].
  std::vector<double> stress;
  // γ̇ = sqrt(2·D:D) of node n at [n − 1].
  std::vector<double> shear_rate;
  // η = K·γ̇^(n − 1) of node n at [n − 1], with the viscosity law's floor of γ̇.
  std::vector<double> viscosity;
  // The velocity gradient L(i, j) = ∂u_i/∂x_j of node n at [9(n − 1) + 3i + j]
  // (i, j from 0; with icoord = 1 that of the layer's Cartesian fields, without
  // the hoop rate): the boundary report's flow rate corrects the flux of the
  // bilinear velocity with it.
  std::vector<double> velocity_gradient;

  // Component k (1 xx, 2 yy, 3 zz, 4 xy, 5 xz, 6 yz) of node n.
  double sigma(int n, int k) const {
    return stress[6 * static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(k - 1)];
  }
  // L(i, j) of node n, i and j from 0.
  double gradient(int n, int i, int j) const {
    return velocity_gradient[9 * static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(3 * i + j)];
  }
};

// At every integration point (replayed from the cache) the velocity gradient
// L, the rate of deformation D = (L + Lᵀ)/2 and the extra stress τ = 2η·D, from the
// velocities VEL and the material of the element; their volume means over
// each element, at its centroid; the patch fits of these at the nodes; there γ̇ = sqrt(2·D:D) and η = K·γ̇^(n −
// 1) of the fitted D, with the material of the lowest-numbered element on the node, and σ = τ − ACTPRESS on
// the diagonal, so the physical pressure P·ρ of this step must be in ACTPRESS. γ̇ comes from the fitted D, not
// from a fit of the point rates: a rate is a magnitude with a kink where the flow's shear changes sign (a
// slit's centreline), which no linear fit follows. A point without its cache
// record stops with a read error. A 27-node model averages its elements'
// gradients at the nodes instead (post/taylor_hood_fields.hpp; no cache).
NodalFields recover_nodal_fields(const MeshData& mesh, const Solution& solution, const Controls& controls,
                                 element::ShapeCache& cache);

}  // namespace uvwp::post
