// The physical pressure after each step's solve.
//
// At a steady state the momentum rows of the schemes read
//   N·grad p − grad N·(λ·div u) + viscous terms = N·g,
// so the pressure that balances the flow is P = p − λ·div u, not the nodal
// unknown p (which follows the stabilised continuity row and whose natural
// condition is ∂p/∂n = 0 on every wall). P is formed where the scheme
// integrates the grad-div term, recovered to the nodes by a least-squares
// linear fit over a patch of elements, and levelled by the prescribed
// pressures. The unknown p is left as it is: it is the scheme's state.
#pragma once

#include <ostream>
#include <vector>

#include "element/shape_cache.hpp"
#include "model/model.hpp"
#include "schemes/flow.hpp"

namespace uvwp::post {

// One value of P = p − λ·div u at the point x of an element.
struct PressureSample {
  double x[3];
  double value;
};

// The sample of one point: p = Σ PRESS(n)·P(a), div u = Σ over c and a of
// VEL((c−1)·nnp + n)·B(c, a), x = Σ CORD(n, ·)·P(a), n = |NODE(e, a)|.
PressureSample point_sample(const MeshData& mesh, const Solution& solution, const Controls& controls, int e,
                            const Table1<double>& P, const Table2<double>& B, double lambda);

// The samples of every element where its scheme integrates the grad-div
// term: the ngaus³ Gauss points (replayed from the cache) for the full rule,
// the element centre (the one-point rule's B0) for the centre rule. Element e
// owns samples (e−1)·per_element + 1 .. e·per_element.
struct ElementSamples {
  int per_element = 0;
  std::vector<PressureSample> samples;
};
void pressure_samples(const MeshData& mesh, const Solution& solution, const Controls& controls,
                      element::ShapeCache& cache, const schemes::SchemeConstants& sc, std::ostream& res,
                      ElementSamples& out);

// The least-squares linear fit a + g·(x − x̄) through the samples, evaluated at
// x0. The gradient is the minimum-norm solution of the normal equations:
// directions in which the sample points do not spread (coplanar or collinear
// points, a single point) are dropped, so P is taken as constant along them.
// Exact for a linear field.
double linear_fit_at(const std::vector<const PressureSample*>& samples, const double x0[3]);

// PPHYS(n) for every node: the linear fit over the samples of the elements
// around node n and of every element that shares a node with them, at node n.
void recover_to_nodes(const MeshData& mesh, Solution& solution, const ElementSamples& samples);

// Shifts PPHYS so that its mean over the nodes with a prescribed pressure
// equals the mean of their prescribed values (the last record of a node
// stands); with no prescribed pressure, so that its mean over all nodes is 0.
void level_pressure(const MeshData& mesh, const Constraints& constraints, Solution& solution);

// The whole recovery: PPHYS from the current VEL and PRESS, with the scheme's
// λ (schemes::level_weights).
void recover_physical_pressure(const MeshData& mesh, const Constraints& constraints, const Controls& controls,
                               Solution& solution, element::ShapeCache& cache,
                               const schemes::SchemeConstants& sc, std::ostream& res);

// ACTPRESS(n) = PPHYS(n)·ρ for every node, the pressure of the result files,
// with the density of element 1 (0 in a mesh without elements). Formed once
// a step, after the recovery.
void form_pressure_times_density(const MeshData& mesh, Solution& solution);

}  // namespace uvwp::post
