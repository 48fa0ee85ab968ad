// Back-substitution: reads the equation buffer from its last record to its
// first and solves each equation for its pivot unknown.
#pragma once

#include "frontal/equation_buffer.hpp"
#include "model/table.hpp"

namespace uvwp::frontal {

// SOLN(1..neq) = the solution: VFIX(I) where IFIX(I) != 0, else from the
// records, x_n = RHS(n) - sum over the record's other positions of
// coefficient * x. Unless iswitch is 2, SOLN1(1..neq - q) = SOLN(q+1..neq)
// with q = 3 neq / 4 (the pressure block). RWORK and IWORK (nmax entries) hold
// the record being processed. The buffer must stand after its last record;
// it is left at its start.
void BACSUB(int neq, const Table1<int>& IFIX, const Table1<double>& VFIX, const Table1<double>& RHS,
            Table1<double>& SOLN, Table1<double>& SOLN1, int nmax, Table1<double>& RWORK,
            Table1<int>& IWORK, EquationBuffer& buffer, int iswitch);

}  // namespace uvwp::frontal
