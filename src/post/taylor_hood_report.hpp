// The boundary report's numbers for a 27-node (Taylor-Hood) model, over the
// groups' faces as biquadratic 9-node faces (post/face_nodes.hpp,
// boundary/quad9_face.hpp), each integrated by the 3 × 3 Gauss rule (with
// icoord = 1 the flow-rate weight of model/axis.hpp):
//   area, flow rate  ∫ dA and ∫ u_h·n dA of the biquadratic velocity, exact
//                    for the element's own field on a plane face;
//   mean pressure    ∫ ρ·p dA / A of the bilinear pressure of the face's
//                    corners, of the unknowns when every corner of the
//                    group carries a pressure record (the solved pressure
//                    where the records are a traction, the prescribed one
//                    where they stay values), else of ACTPRESS;
//   force            (report_groups_hex27) the steady residual at the faces'
//                    nine nodes (post/taylor_hood_residual.hpp), split among
//                    the groups as the 8-node report splits it: each group
//                    takes −∮ N·ρ·p·n dA of its own faces (of a face that
//                    takes the traction of its pressure records, P of the
//                    records in place of p: such a group's force is the
//                    traction's −∫ ρ·P·n dA), a symmetry plane
//                    the rest's component along its normal, the group that
//                    takes the node (a wall first) what is left; so the
//                    forces of a closed boundary and the body force sum to 0;
//                    (evaluate_groups_hex27) ∫ σ·n dA of the recovered stress;
//   wall shear       of walls and moving walls only: (report_groups_hex27)
//                    from the consistent nodal forces: at each node the part
//                    of its force along the group's faces; the mean
//                    Σ |part| / A, the largest the largest at a node of the
//                    traction whose consistent forces the parts are (M·τ =
//                    part, M the mass matrix ∮ N_a·N_b dA of the group's
//                    faces: exact for a biquadratic traction, third order in
//                    a duct, where the parts by their nodes' shares ∮ N dA
//                    are second order); (evaluate_groups_hex27) of the
//                    recovered stress σ, biquadratic from its nodal values:
//                    the mean ∫ |σ·n − (n·σ·n)·n| dA / A by the Gauss points,
//                    the largest at the Gauss points and the nodes;
//   continuity flux  Q less what the continuity rows of the group's
//                    prescribed corner pressures leave unbalanced (Q where
//                    the pressure records are a traction: no corner
//                    pressure is prescribed there).
// At the nodes of a face that takes a traction the steady residual holds
// the traction's forces.
#pragma once

#include <vector>

#include "post/boundary_report.hpp"

namespace uvwp::post {

std::vector<GroupResult> evaluate_groups_hex27(const Model& model, const NodalFields& fields,
                                               const std::vector<BoundaryGroup>& groups, double p_ref);

std::vector<GroupResult> report_groups_hex27(const Model& model, const NodalFields& fields,
                                             const std::vector<BoundaryGroup>& groups,
                                             const SteadyResidual& residual);

}  // namespace uvwp::post
