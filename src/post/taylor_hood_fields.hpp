// The recovered nodal fields of a 27-node (Taylor-Hood) model. The element's
// velocity is triquadratic, its gradient linear across it: the gradient of
// each element is evaluated at its own 27 nodes and averaged over the
// elements that share a node, which is exact where the velocity is
// quadratic (a slit's or a pipe's Poiseuille flow) and second order
// elsewhere, at the walls too. The viscosity follows from the power law at
// the node's shear rate.
#pragma once

#include "element/hex27.hpp"
#include "model/model.hpp"
#include "post/nodal_fields.hpp"
#include "schemes/taylor_hood.hpp"

namespace uvwp::post {

// The coordinates and the velocities of element e's 27 nodes.
element::Hex27Coordinates hex27_coordinates(const MeshData& mesh, int e);
schemes::Hex27Velocities hex27_velocities(const MeshData& mesh, const Solution& solution, int e);

// What recover_nodal_fields gives for a 27-node model: σ = 2η·D − ACTPRESS,
// γ̇ = sqrt(2·D:D) and η = K·γ̇^(n − 1) of the averaged D (with icoord = 1 its
// zz the hoop rate u_r/r, ∂u_r/∂r on the axis), the material that of the
// lowest-numbered element on the node; L the averaged gradient without the
// hoop rate.
NodalFields recover_nodal_fields_hex27(const MeshData& mesh, const Solution& solution,
                                       const Controls& controls);

// What recover_stresses gives for a 27-node model: CLUMP(n) = ∫ N_n dV of the
// mesh, without r when axisymmetric as for the 8-node brick (the row sums of
// the triquadratic consistent mass, all positive) and STRES(n,
// 1..6) = 2ν·D − PPHYS on the diagonal from the averaged D as above, ν = η/ρ.
void recover_stresses_hex27(const MeshData& mesh, const Controls& controls, Solution& solution);

}  // namespace uvwp::post
