// The frontal solver's work tables: the front tables are allocated with the
// solver, the equation tables when the pattern gives the number of equations.
// The front matrix itself is in the solver's store (frontal/front_store.hpp).
#pragma once

#include "frontal/front.hpp"
#include "model/capacities.hpp"
#include "model/table.hpp"

namespace uvwp::frontal {

struct FrontalSolver::Work {
  explicit Work(int nmax) : LHED(nmax), LPIV(nmax), JMOD(nmax), QQ(nmax), PVKOL(nmax), RF(nmax) {}

  // Per element equation (MXEDANY).
  Table1<int> LDEST{MXEDANY};  // front position of each element equation
  Table1<int> NK{MXEDANY};     // element equation numbers, negative at a last appearance
  // Per front position (nmax).
  Table1<int> LHED;      // equation held at each position, negative once fully summed
  Table1<int> LPIV;      // positions of the pivot candidates of a pass
  Table1<int> JMOD;      // positions of the prescribed candidates found in a pass
  Table1<double> QQ;     // normalised pivot row
  Table1<double> PVKOL;  // pivot column: the multipliers of an elimination
  Table1<double> RF;     // a replay's right-hand sides by front position
  // Per equation (neq).
  Table1<int> IPOS;     // front position of each equation, 0 outside the front
  Table1<double> R1;    // right-hand sides, reduced as the eliminations go
  Table1<int> APPLIED;  // 1 once a prescribed equation's unit row is in place
};

}  // namespace uvwp::frontal
