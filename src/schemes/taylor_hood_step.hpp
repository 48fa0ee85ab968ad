// One time step of the 27-node Taylor-Hood brick (velocity triquadratic on
// all 27 nodes, pressure trilinear on the 8 corners), per element, in the
// model's element layout of 4 x 27 variables: position i + (k - 1)·27 is
// component k (u, v, w, p) of local node i. The p variables of the nodes
// 9..27 are no unknowns of the element: their rows and columns are zero (the
// run prescribes them while it solves and interpolates them afterwards).
//
// Per unit density (ν = η/ρ, p the pressure over ρ), backward Euler from
// step n to n + 1, for every velocity test function v and every pressure
// test function q:
//   (1/Δt)·∫ v·(uⁿ⁺¹ − uⁿ) dV + ∫ 2ν·D(v):D(uⁿ⁺¹) dV − ∫ pⁿ⁺¹·div v dV = ∫ g·v dV,
//   − ∫ q·div uⁿ⁺¹ dV − ε·∫ q·(pⁿ⁺¹ − pⁿ) dV = 0,   ε = kPressureCarry / ν_max,
// ν at each Gauss point from the previous step's shear rate (SINV) and
// ν_max the largest over the element's points. At a steady state (uⁿ⁺¹ = uⁿ,
// pⁿ⁺¹ = pⁿ) both time terms vanish and the fields satisfy the mixed
// Galerkin equations of schemes/taylor_hood.hpp exactly. The small pressure
// term keeps the pressure block of the matrix non-zero, so that a solver
// that pivots on the diagonal takes it, and it carries the pressure level
// from step to step where no condition fixes it. The matrix is symmetric.
// With icoord = 1 every integral carries r (x the radius), and the pressure
// rows also take − δ·∫ (∂q/∂z)·(∂pⁿ⁺¹/∂z) dV, δ = h_z²/ν_max: nothing else
// holds a pressure that varies across the layer (the angle), and the term is
// 0 for one that does not, as at the steady state.
#pragma once

#include "model/capacities.hpp"
#include "model/table.hpp"
#include "schemes/flow.hpp"
#include "schemes/taylor_hood.hpp"

namespace uvwp::schemes {

// ε·ν_max. Small against 1, the term changes a step's pressure by about this
// fraction of the step's change, so the steps are as many as with none (3 to
// du < 1e-10 in a Newtonian duct, 13 with n = 0.5, at dt 10 or more). Where
// no condition fixes the pressure's level (a closed cavity) only this term
// holds it, and the solve's round-off moves the level by about 1e-16/ε·ν_max
// of the pressure a step: 3e-13 here, 3e-10 with 1e-8. With 1e-4 and more
// the steps grow (4 and 19 at dt = 1).
inline constexpr double kPressureCarry = 1e-6;

// The system of one element, AA·Uⁿ⁺¹ = RR.
struct TaylorHoodStepSystem {
  Table2<double> AA{MXED27, MXED27};
  Table1<double> RR{MXED27};
};

// The element routine, with the scratch it keeps from one element to the
// next. It only reads its inputs, so routines of their own can build
// different elements on several threads at once.
class TaylorHoodStep {
 public:
  // The system of element e for the step after in.previous. An element whose
  // Jacobian is 0 or below at a Gauss point stops the run with its words in
  // out.res.
  const TaylorHoodStepSystem& build(const FlowInputs& in, int e, SchemeOutputs out);

 private:
  TaylorHoodSystem steady_;
  TaylorHoodStepSystem sys_;
};

// The coordinates and the velocities of element e's 27 nodes.
element::Hex27Coordinates element_coordinates(const MeshData& mesh, int e);
Hex27Velocities element_velocities(const MeshData& mesh, const Solution& solution, int e);

}  // namespace uvwp::schemes
