// The hoop parts of the axisymmetric operators (icoord = 1: x the radius r,
// y the axis) at one point of radius r, with N the shape functions and B their
// Cartesian derivatives (row 1 is ∂/∂r):
//   div u = ∂u_r/∂r + u_r/r + ∂u_z/∂z,   D_θθ = u_r/r.
#pragma once

#include "model/model.hpp"
#include "model/table.hpp"

namespace uvwp::element {

// H(i) = N_i/r for the local nodes i = 1..ncn. A point on the axis (r below
// 1e-9 of the element's size, measured as 1/max|B|) takes the limit
// H(i) = ∂N_i/∂r instead, which holds because u_r = 0 on the axis:
// u_r/r → ∂u_r/∂r there. Integration points never lie on the axis; a centre
// or a recovered point of a degenerate element might.
void hoop_factors(const Table1<double>& N, const Table2<double>& B, double r, int ncn, Table1<double>& H);

// u_r/r at the point of radius r of element e, Σ over local nodes a of
// H(a)·u(node a), with H as hoop_factors gives it.
double hoop_rate(const Model& m, int e, const Table1<double>& N, const Table2<double>& B, double r);

}  // namespace uvwp::element
