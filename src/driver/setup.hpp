// Per-step set-up of the equation system: CLEAN resets what one solve
// consumes, SETPRM builds the element variable lists and the frontal
// variable tables, PUTBCV marks the prescribed equations.
#pragma once

#include "model/model.hpp"

namespace uvwp::driver {

// Zeroes R1, BC and NCOD over their capacity and makes every entry of
// NODE(e, 1..ncn*ndf), e = 1..nel, positive again.
void CLEAN(Model& m);

// Row e of NODE becomes the variable list of element e: the node numbers,
// then each + nnp (v), + 2 nnp (w), + 3 nnp (p); NDN(e) = nvel; MDF(i) = 1 and
// NOPP(i) = i for every equation.
void SETPRM(Model& m, int nvel);

// For each constraint with a code of 1 to 4: BC(k) = VBC, NCOD(k) = 1 with
// k = (JBC - 1) nnp + IBC. Codes of 5 or more impose nothing.
void PUTBCV(Model& m);

}  // namespace uvwp::driver
