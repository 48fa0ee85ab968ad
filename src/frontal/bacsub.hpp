// Back-substitution: reads the equation buffer from its last record to its
// first and solves each equation for its pivot unknown.
#pragma once

#include "frontal/equation_buffer.hpp"
#include "model/table.hpp"

namespace uvwp::frontal {

// back_substitute (BACSUB): SOLN(1..neq) = the solution: VFIX(I) where
// IFIX(I) != 0, else from the records, x_n = RHS(n) - sum over the record's
// other positions of coefficient * x. The buffer must stand after its last
// record; it is left at its start.
void back_substitute(int neq, const Table1<int>& IFIX, const Table1<double>& VFIX, const Table1<double>& RHS,
                     Table1<double>& SOLN, EquationBuffer& buffer);

}  // namespace uvwp::frontal
