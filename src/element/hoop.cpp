/*
 * Gives the u_r/r terms of the axisymmetric operators at one point, where the radius times the
 * largest derivative decides whether the axis limit replaces the division.
 */
#include "element/hoop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uvwp::element {

namespace {

double largest_derivative(const Table2<double>& B, int ncn) {
  double bmax = 0.0;
  for (int i = 1; i <= ncn; ++i)
    for (int d = 1; d <= 3; ++d) bmax = std::max(bmax, std::abs(B(d, i)));
  return bmax;
}

}  // namespace

void hoop_factors(const Table1<double>& N, const Table2<double>& B, double r, int ncn, Table1<double>& H) {
  // The negated comparison sends a NaN or negative product to the axis branch too; with max|B| =
  // 10, r = 1e-11 gives 1e-10, which is on the axis.
  const bool axis = !(r * largest_derivative(B, ncn) > 1e-9);
  for (int i = 1; i <= ncn; ++i) H(i) = axis ? B(1, i) : N(i) / r;
}

double hoop_rate(const MeshData& mesh, const Solution& sol, int e, const Table1<double>& N,
                 const Table2<double>& B) {
  double r = 0.0, ur = 0.0, dur = 0.0;
  for (int a = 1; a <= mesh.ncn; ++a) {
    const int n = mesh.NODE(e, a);
    r += N(a) * mesh.CORD(n, 1);
    ur += N(a) * sol.VEL(n);
    dur += B(1, a) * sol.VEL(n);
  }
  return hoop_rate(ur, dur, r, largest_derivative(B, mesh.ncn));
}

}  // namespace uvwp::element
