// The element matrices of the steady mixed (velocity-pressure) problem on
// the 27-node brick: velocity triquadratic on all 27 nodes, pressure
// trilinear on the 8 corners (Q2-Q1), integrated by the 3 x 3 x 3 Gauss rule.
// Per unit density, as the 8-node schemes: ν = η/ρ, p the pressure over ρ,
// g the body force per unit mass. The weak form, for every velocity test
// function v and pressure test function q,
//   ∫ 2ν·D(v):D(u) dV − ∫ p·div v dV = ∫ g·v dV,
//                      − ∫ q·div u dV = 0,
// with icoord = 1 (x the radius r, y the axis, the layer's z the angle):
// dV = r·dV of the mesh, div u = ∂u_r/∂r + u_r/r + ∂u_z/∂z and the hoop
// strain rate D_θθ = u_r/r (element/hoop.hpp) in D(v):D(u).
#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "element/gauss3.hpp"
#include "element/hex27.hpp"
#include "element/power_law.hpp"

namespace uvwp::schemes {

// The element's equations, rows (test functions) and columns (unknowns)
// alike: u of local nodes 0..26, then v, then w, then p of corners 0..7.
struct TaylorHoodIndex {
  static constexpr int kVelocity = 3 * element::kHex27Nodes;        // 81
  static constexpr int kSize = kVelocity + element::kHex27Corners;  // 89
  static constexpr int velocity(int component, int a) { return component * element::kHex27Nodes + a; }
  static constexpr int pressure(int k) { return kVelocity + k; }
};

// One value at each of the 27 Gauss points, in brick_rule27's order.
using PointValues = std::array<double, element::kBrickPoints27>;

// The element's symmetric saddle-point system A·U = F in the order of
// TaylorHoodIndex, A stored row by row (A[r·kSize + c]).
struct TaylorHoodSystem {
  std::vector<double> A = std::vector<double>(TaylorHoodIndex::kSize * TaylorHoodIndex::kSize, 0.0);
  std::array<double, TaylorHoodIndex::kSize> F{};
  double& operator()(int r, int c) { return A[static_cast<std::size_t>(r * TaylorHoodIndex::kSize + c)]; }
  double operator()(int r, int c) const {
    return A[static_cast<std::size_t>(r * TaylorHoodIndex::kSize + c)];
  }
};

// What one element's system is built from.
struct TaylorHoodInputs {
  const element::Hex27Coordinates& x;
  const PointValues& nu;          // ν at each Gauss point
  std::array<double, 3> gravity;  // grav1..3
  bool axisymmetric;              // icoord = 1
};

// The system of element e. An element whose Jacobian is 0 or below at a
// Gauss point stops the run with the 8-node brick's words in `res`.
void taylor_hood_system(int e, const TaylorHoodInputs& in, TaylorHoodSystem& sys, std::ostream& res);

// Node velocities of one element, by local node: u[a][c].
using Hex27Velocities = std::array<std::array<double, 3>, element::kHex27Nodes>;

// The strain-rate invariant II = ½·D:D at each Gauss point of element e,
// with D_θθ = u_r/r when axisymmetric; and from it the power law's ν.
PointValues shear_invariants(int e, const element::Hex27Coordinates& x, const Hex27Velocities& u,
                             bool axisymmetric, std::ostream& res);
PointValues point_viscosities(const element::PowerLaw& fluid, const PointValues& invariants);

}  // namespace uvwp::schemes
