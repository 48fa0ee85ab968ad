// Element library of the 8-node brick: one-dimensional Gauss-Legendre rules,
// trilinear shape functions, and the Jacobian with its inverse and the
// Cartesian derivatives. The viscosity law is in element/power_law.hpp.
#pragma once

#include <ostream>

#include "model/table.hpp"

namespace uvwp::element {

// gauss_rule (GAUSSP): abscissae XG(1..ngaus) and weights CG(1..ngaus) of the one-dimensional rule;
// any ngaus other than 1 or 2 gives the 3-point rule. XG and CG hold 3 entries.
void gauss_rule(int ngaus, Table1<double>& XG, Table1<double>& CG);

// brick_shape (SHAPE): shape functions P(1..8) and natural derivatives DEL(1..3, 1..8) of the brick
// at (S, T, U). With ncn other than 8 nothing is touched.
void brick_shape(double S, double T, double U, Table1<double>& P, Table2<double>& DEL, int ncn);

// cartesian_derivatives (DERIV): Cartesian derivatives B(1..3, 1..ncn) and weighted determinant DVOL at the
// point with Gauss indices k, l, m of element e. A determinant of 0 or below
// writes the error line to `res` and stops the run.
void cartesian_derivatives(int e, int k, int l, int m, const Table2<double>& DEL, Table2<double>& B, int ncn,
                           double& DVOL, const Table1<double>& CG, const Table2<int>& NODE,
                           const Table2<double>& CORD, std::ostream& res);

}  // namespace uvwp::element
