// The hoop parts of the axisymmetric operators (icoord = 1: x the radius r,
// y the axis) at one point of radius r, with N the shape functions and B their
// Cartesian derivatives (row 1 is ∂/∂r):
//   div u = ∂u_r/∂r + u_r/r + ∂u_z/∂z,   D_θθ = u_r/r.
// A point on the axis (r below 1e-9 of the element's size, measured as
// 1/max|B|) takes the limits instead, which hold because u_r = 0 on the axis:
// N_i/r → ∂N_i/∂r and u_r/r → ∂u_r/∂r. Integration points never lie on the
// axis; a centre or a recovered point of a degenerate element might.
#pragma once

#include "model/model.hpp"
#include "model/table.hpp"

namespace uvwp::element {

// H(i) = N_i/r for the local nodes i = 1..ncn, or ∂N_i/∂r on the axis.
void hoop_factors(const Table1<double>& N, const Table2<double>& B, double r, int ncn, Table1<double>& H);

// u_r/r at the point of element e whose shape functions and derivatives are
// N and B (r = Σ N_a·x_a), or ∂u_r/∂r on the axis.
double hoop_rate(const MeshData& mesh, const Solution& sol, int e, const Table1<double>& N,
                 const Table2<double>& B);

// The same from the point's u_r, ∂u_r/∂r, r and max|B| (1/the element's size).
inline double hoop_rate(double ur, double dur_dr, double r, double bmax) {
  return r * bmax > 1e-9 ? ur / r : dur_dr;
}

}  // namespace uvwp::element
