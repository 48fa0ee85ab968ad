// Per-step set-up of the equation system: the prescribed values cleared, the
// element equation lists built, the prescribed equations marked; and the
// element pattern the solver takes.
#pragma once

#include "model/model.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::driver {

// clear_prescribed_values (CLEAN): zeroes BC and NCOD over their whole extent.
void clear_prescribed_values(Constraints& constraints);

// build_equation_lists (SETPRM): row e of NODE becomes the equation list of element e: the node numbers,
// then each + nnp (v), + 2 nnp (w), + 3 nnp (p).
void build_equation_lists(MeshData& mesh, const Controls& controls);

// prescribe_values (PUTBCV): for each constraint with a code of 1 to 4: BC(k) = VBC, NCOD(k) = 1 with
// k = (JBC - 1) nnp + IBC. Codes of 5 or more impose nothing. With icoord = 1
// also w = 0 at every node and u = 0 at the nodes on the axis. In a 27-node
// model also the p equations of the nodes that are no element's corner, and
// not the pressure records that give way to a traction.
void prescribe_values(const MeshData& mesh, const Controls& controls, Constraints& constraints);

// The p equations of a 27-node model: of every node that is no element's
// corner NCOD = 1, BC = 0 (solved for by interpolation after the solve); of
// every corner of a boundary face that takes the traction of its pressure
// records (schemes/pressure_tractions.hpp) NCOD = 0, BC = 0, an unknown.
void prescribe_hex27_pressures(const MeshData& mesh, const Controls& controls, Constraints& constraints);

// The equations of every element, NODE(e, 1..4 ncn), for the solver.
solver::ElementPattern element_pattern(const MeshData& mesh, const Controls& controls);

}  // namespace uvwp::driver
