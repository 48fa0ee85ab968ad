// Axisymmetric models (icoord = 1): x is the radius r and y the axis; the
// mesh is a layer of bricks in z that carries w = 0, and the layer's z stands
// for the angle θ. Which nodes lie on the axis, and the weight that turns a
// flux through a face of the layer into the flow rate of the whole body.
#pragma once

#include <cmath>

#include "model/model.hpp"

namespace uvwp {

inline bool axisymmetric(const Controls& c) { return c.icoord == 1; }

// The distance from the axis within which a node counts as on it: 1e-10 of
// the mesh's largest radius.
double axis_tolerance(const MeshData& mesh);

// Node n lies on the axis (|x| within the tolerance).
inline bool on_axis(const MeshData& mesh, int n, double tolerance) {
  return std::abs(mesh.CORD(n, 1)) <= tolerance;
}

// The first node whose x is below −tolerance (off the half plane r ≥ 0), or 0.
int node_off_half_plane(const MeshData& mesh, double tolerance);

// The axisymmetric weight of a flow rate: with icoord = 1 a flux ∫ u·n dA
// through faces of the layer, integrated with this weight at each point,
// gives 2π∫ r·(u·n) ds of the body, the layer of thickness T standing for an
// angle of T radians: weight(r) = 2π·r/T. With icoord = 0 the weight is 1.
class FlowRateWeight {
 public:
  FlowRateWeight(const MeshData& mesh, const Controls& controls);
  double operator()(double x) const { return axisymmetric_ ? factor_ * x : 1.0; }

 private:
  bool axisymmetric_;
  double factor_ = 0.0;  // 2π/T
};

}  // namespace uvwp
