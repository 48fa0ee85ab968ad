#include "element/hoop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uvwp::element {

namespace {

// The point lies on the axis: r below 1e-9 of the element's size 1/max|B|.
bool on_axis(const Table2<double>& B, double r, int ncn) {
  double bmax = 0.0;
  for (int i = 1; i <= ncn; ++i)
    for (int d = 1; d <= 3; ++d) bmax = std::max(bmax, std::abs(B(d, i)));
  return !(r * bmax > 1e-9);
}

}  // namespace

void hoop_factors(const Table1<double>& N, const Table2<double>& B, double r, int ncn, Table1<double>& H) {
  const bool axis = on_axis(B, r, ncn);
  for (int i = 1; i <= ncn; ++i) H(i) = axis ? B(1, i) : N(i) / r;
}

double hoop_rate(const Model& m, int e, const Table1<double>& N, const Table2<double>& B, double r) {
  const bool axis = on_axis(B, r, m.ncn);
  double sum = 0.0;
  for (int a = 1; a <= m.ncn; ++a) sum += (axis ? B(1, a) : N(a)) * m.VEL(std::abs(m.NODE(e, a)));
  return axis ? sum : sum / r;
}

}  // namespace uvwp::element
