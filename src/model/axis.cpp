/*
 * Scans the node table, numbered from 1, for the mesh's radial size, a misplaced node and the
 * layer's thickness.
 */
#include "model/axis.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace uvwp {

double axis_tolerance(const MeshData& mesh) {
  double rmax = 0.0;
  for (int n = 1; n <= mesh.nnp; ++n) rmax = std::max(rmax, std::abs(mesh.CORD(n, 1)));
  // Scales with the mesh: a largest radius of 2 gives 2e-10.
  return 1e-10 * rmax;
}

int node_off_half_plane(const MeshData& mesh, double tolerance) {
  for (int n = 1; n <= mesh.nnp; ++n)
    if (mesh.CORD(n, 1) < -tolerance) return n;
  return 0;
}

FlowRateWeight::FlowRateWeight(const MeshData& mesh, const Controls& controls)
    : axisymmetric_(axisymmetric(controls)) {
  if (!axisymmetric_ || mesh.nnp < 1) return;
  double zmin = mesh.CORD(1, 3), zmax = zmin;
  for (int n = 2; n <= mesh.nnp; ++n) {
    zmin = std::min(zmin, mesh.CORD(n, 3));
    zmax = std::max(zmax, mesh.CORD(n, 3));
  }
  // Without thickness in z the factor stays 0, so each axisymmetric weight is 0 and nothing
  // divides by zero.
  if (zmax > zmin) factor_ = 2.0 * std::numbers::pi / (zmax - zmin);
}

}  // namespace uvwp
