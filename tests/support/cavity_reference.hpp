// A reference for Stokes flow in the unit square, independent of the finite
// element chain: the streamfunction ψ (u = ∂ψ/∂y, v = −∂ψ/∂x) solves the
// biharmonic equation Δ²ψ = f with ψ = 0 on the boundary, ∂ψ/∂n = 0 on the
// bottom and side walls and ∂ψ/∂y = g(x) on the top (the lid speed). It is
// discretised with second-order central differences (the 13-point stencil,
// the wall derivatives through mirrored ghost points) on an N × N grid and
// solved directly by a banded Cholesky factorisation.
#pragma once

#include <functional>

#include "model/table.hpp"

namespace uvwp::testing {

struct StreamfunctionGrid {
  int N = 0;           // cells per side; h = 1/N
  Table2<double> PSI;  // PSI(i, j) at x = (i − 1)·h, y = (j − 1)·h, i, j = 1..N + 1

  double h() const { return 1.0 / N; }
  // u = ∂ψ/∂y by central differences at the interior grid point (i, j).
  double u(int i, int j) const { return (PSI(i, j + 1) - PSI(i, j - 1)) / (2.0 * h()); }
};

// Solves Δ²ψ = f on an N × N grid with the boundary conditions above.
StreamfunctionGrid solve_clamped_biharmonic(int N, const std::function<double(double x, double y)>& f,
                                            const std::function<double(double x)>& lid);

// The lid-driven cavity (f = 0, lid speed 1), N even.
StreamfunctionGrid solve_stokes_cavity(int N);

// The minimum of u along the vertical centreline x = 1/2 and the height where
// it is reached: the smallest grid value refined by the parabola through it
// and its two neighbours.
struct CentrelineMinimum {
  double u = 0.0;
  double y = 0.0;
};
CentrelineMinimum centreline_minimum(const StreamfunctionGrid& g);

}  // namespace uvwp::testing
