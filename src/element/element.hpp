// Element library of the 8-node brick: one-dimensional Gauss-Legendre rules,
// trilinear shape functions, the tetrahedral rule table, the Jacobian with its
// inverse and the Cartesian derivatives, and the power-law viscosity.
#pragma once

#include <ostream>

#include "model/table.hpp"

namespace uvwp::element {

// Abscissae XG(1..ngaus) and weights CG(1..ngaus) of the one-dimensional rule;
// any ngaus other than 1 or 2 gives the 3-point rule. XG and CG hold 3 entries.
void GAUSSP(int ngaus, Table1<double>& XG, Table1<double>& CG);

// Shape functions P(1..8) and natural derivatives DEL(1..3, 1..8) of the brick
// at (S, T, U). With ncn other than 8 nothing is touched.
void SHAPE(double S, double T, double U, Table1<double>& P, Table2<double>& DEL, int ncn);

// Tetrahedral rule table: points POINTS(5, 5) in volume coordinates and
// weights W(3) of rule 1, 2 or 3.
void GAUSSPT(int rule, Table2<double>& POINTS, Table1<double>& W);

// Cartesian derivatives B(1..3, 1..ncn) and weighted determinant DVOL at the
// point with Gauss indices k, l, m of element e. A determinant of 0 or below
// writes the error line to `res` and stops the run.
void DERIV(int e, int k, int l, int m, const Table2<double>& DEL, Table2<double>& B, int ncn,
           double& DVOL, const Table1<double>& CG, const Table2<int>& NODE,
           const Table2<double>& CORD, std::ostream& res);

// Power-law viscosity K * gdot^(n - 1).
void VISCA(double K, double n, double gdot, double& visc);

}  // namespace uvwp::element
