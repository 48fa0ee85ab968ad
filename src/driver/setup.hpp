// Per-step set-up of the equation system: CLEAN clears the prescribed values,
// SETPRM builds the element equation lists, PUTBCV marks the prescribed
// equations; element_pattern hands the lists to the solver.
#pragma once

#include "model/model.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::driver {

// Zeroes BC and NCOD over their whole extent.
void CLEAN(Model& m);

// Row e of NODE becomes the equation list of element e: the node numbers,
// then each + nnp (v), + 2 nnp (w), + 3 nnp (p).
void SETPRM(Model& m);

// For each constraint with a code of 1 to 4: BC(k) = VBC, NCOD(k) = 1 with
// k = (JBC - 1) nnp + IBC. Codes of 5 or more impose nothing.
void PUTBCV(Model& m);

// The equations of every element, NODE(e, 1..4 ncn), for the solver.
solver::ElementPattern element_pattern(const Model& m);

}  // namespace uvwp::driver
