// Nodal values of fields known at points inside the elements, by a
// least-squares linear fit over a patch of elements around each node: the
// elements around the node and every element that shares a node with them.
// The fit is exact for a linear field, boundary nodes included, and second
// order where the point values are (the element-wise constant velocity
// gradient of trilinear bricks is exact at the element's middle for a
// quadratic velocity, so its patch fit is exact at the walls too).
#pragma once

#include <cstddef>
#include <vector>

#include "model/model.hpp"

namespace uvwp::post {

// Eigenvalues d and orthonormal eigenvectors (columns of V) of the symmetric
// 3 × 3 matrix A (overwritten), by cyclic Jacobi rotations.
void symmetric_eigen(double A[3][3], double d[3], double V[3][3]);

// A direction in which the sample points spread less than this fraction of
// the largest spread is taken as absent (round-off of coplanar points is
// ~1e-16 of it): the fitted field is constant along it.
inline constexpr double kSpreadFloor = 1e-10;

// The patch of every node, built once from the element table.
class NodePatches {
 public:
  explicit NodePatches(const MeshData& mesh);

  // The elements of node n's patch: the elements around n in ascending order,
  // then every further element that shares a node with them, in the order
  // their nodes are met.
  void patch(int n, std::vector<int>& members) const;

 private:
  int ncn_;
  std::vector<int> nodes_;  // |NODE(e, a)| of element e at [(e − 1)·ncn + a − 1]
  std::vector<int> first_;  // the elements of node n: of_[first_[n] .. first_[n + 1] − 1]
  std::vector<int> of_;
  mutable std::vector<int> stamp_;
};

// Several fields sampled at the points of every element: element e owns
// points (e − 1)·per_element .. e·per_element − 1 (0-based), point i is at
// x[3i .. 3i + 2] and carries values[fields·i .. fields·i + fields − 1].
struct PointSamples {
  int fields = 0;
  int per_element = 0;
  std::vector<double> x;
  std::vector<double> values;
};

// The least-squares linear fit a + g·(x − x̄) of every field through the
// points of the elements `members`, evaluated at x0 into out[0 .. fields − 1].
// The gradient is the minimum-norm solution of the normal equations, so
// directions in which the points do not spread are dropped.
void linear_fit(const PointSamples& samples, const std::vector<int>& members, const double x0[3],
                double* out);

// The fit of every field at every node, from the node's patch: node n's
// field f at [(n − 1)·fields + f].
std::vector<double> fit_to_nodes(const MeshData& mesh, const NodePatches& patches,
                                 const PointSamples& samples);

}  // namespace uvwp::post
