// Whether the reported pressure can be trusted, by two measures of a steady
// run's recovered stresses and pressure:
//  - the momentum balance of the whole fluid, ∫ σ·n dA + ∫ ρ·g dV = 0 over
//    its boundary, holds to the accuracy of the discretisation when the
//    pressure balances the flow, and fails where the pressure carries the
//    modes of a locked grad-div penalty (the full rule of schemes 1 and 2 on
//    anything but a unidirectional flow on regular bricks);
//  - the pressure itself stays within a modest multiple of the stresses that
//    drive the flow (the viscous tractions and the weight on the boundary),
//    and exceeds them by orders of magnitude, growing with dt, where it is
//    λ·div u of a divergence that no velocity can remove: the locked
//    penalty's, or at a corner where a moving wall meets a wall at rest,
//    whose element the one-point divergence cannot make free of divergence
//    together with its neighbours (an odd-even mode that the conditions
//    excite there).
#pragma once

#include <string>
#include <vector>

#include "model/model.hpp"
#include "post/boundary_groups.hpp"
#include "post/nodal_fields.hpp"

namespace uvwp::post {

struct PressureCheck {
  // |∫ σ·n dA + ∫ ρ·g dV| / (∫ |σ·n + P̄·n| dA + |∫ ρ·g dV|), P̄ the mean
  // P·ρ over the boundary: the share of the boundary's forces that the
  // pressure leaves unbalanced.
  double imbalance = 0.0;
  // max |P·ρ − P̄| / (S / A), S = ∫ |τ·n| dA + |∫ ρ·g dV| with τ = 2η·D the
  // extra stress, A the boundary's area: the pressure in units of the
  // stresses that drive the flow.
  double pressure_ratio = 0.0;
  // The nodes whose |P·ρ − P̄| exceeds kPressureRatioLimit·S / A, the
  // farthest first.
  std::vector<int> unresolved;
};

// The limits, from steady runs at alpha = 1 and dt 0.1 to 100 on 8 elements
// across. Sound (scheme 3 on slits, regular and wavy, n = 1 and 0.5; on a
// lid-driven cavity whose lid covers its corner nodes; on a box at rest under
// gravity; on the 4:1 contraction): imbalance at most 0.013, ratio at most 94
// (the contraction; slits 7, the cavity 23). Wrong: schemes 1 and 2 on wavy
// slits, imbalance 0.22 and ratio 1.3e4 to 5.6e9 (it grows with dt); schemes
// 1 and 2 on the contraction, ratio 1.2e8 and 7.8e9 (imbalance 0.006: a
// pressure whose modes cancel); a cavity whose lid ends at corner nodes at
// rest, ratio 2e7 to 2e9 with scheme 3 (in proportion to dt) and imbalance
// 0.21 with scheme 1.
inline constexpr double kImbalanceLimit = 0.1;
inline constexpr double kPressureRatioLimit = 1e4;

// `faces`: every boundary face of the mesh (boundary_faces). P·ρ is taken
// from ACTPRESS, ρ from element 1 as there. Not defined for an axisymmetric
// run (icoord = 1), whose balance has the hoop terms: nothing is found then.
PressureCheck check_pressure(const Model& model, const NodalFields& fields, const std::vector<Face>& faces);

// The warning for a check above its limit, "" otherwise: the measure, its
// value and the remedy, "use scheme 3" for schemes 1 and 2, else the nodes
// whose pressure is not resolved (the 8 farthest named).
std::string pressure_warning(const Model& model, const PressureCheck& check);

}  // namespace uvwp::post
