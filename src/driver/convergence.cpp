#include "driver/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/element_kind.hpp"

namespace uvwp::driver {

namespace {

double ratio(double num, double den) {
  if (den == 0.0) return num == 0.0 ? 0.0 : 1.0;
  return num / den;
}

// Over i = 1..n, the entries with counted[i - 1] != 0 when `counted` is given.
double relative_change(const Table1<double>& now, const Table1<double>& prev, int n,
                       const std::vector<char>* counted = nullptr) {
  const auto skip = [&](int i) {
    return counted != nullptr && (*counted)[static_cast<std::size_t>(i - 1)] == 0;
  };
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (skip(i)) continue;
    const double d = now(i) - prev(i);
    num = num + d * d;
    den = den + now(i) * now(i);
  }
  if (std::isfinite(num) && std::isfinite(den)) return ratio(num, den);

  // Finite values beyond about 1e154 overflow the sums of squares; the ratio
  // does not change when every value is divided by the largest magnitude.
  double scale = 0.0;
  for (int i = 1; i <= n; ++i)
    if (!skip(i)) scale = std::max({scale, std::abs(now(i)), std::abs(prev(i))});
  num = 0.0;
  den = 0.0;
  for (int i = 1; i <= n; ++i) {
    if (skip(i)) continue;
    const double d = now(i) / scale - prev(i) / scale;
    num = num + d * d;
    den = den + (now(i) / scale) * (now(i) / scale);
  }
  return ratio(num, den);
}

}  // namespace

RelativeChange ConvergenceMonitor::update(const Model& m) {
  if (taylor_hood(m)) return update_taylor_hood(m);
  RelativeChange c;
  c.dv = relative_change(m.VEL, vel_prev_, m.neq);
  c.du = relative_change(m.VEL, vel_prev_, 3 * m.nnp);
  c.dp = relative_change(m.PRESS, press_prev_, m.nnp);
  keep(m);
  return c;
}

// The real unknowns of a 27-node model: every velocity, and the pressure of
// the corner nodes (the others' are interpolated from them).
RelativeChange ConvergenceMonitor::update_taylor_hood(const Model& m) {
  const std::vector<char> corner = pressure_nodes(m);
  std::vector<char> unknown(static_cast<std::size_t>(m.VEL.size()), 1);
  for (int n = 1; n <= m.nnp; ++n)
    unknown[static_cast<std::size_t>(3 * m.nnp + n - 1)] = corner[static_cast<std::size_t>(n - 1)];
  RelativeChange c;
  c.dv = relative_change(m.VEL, vel_prev_, m.neq, &unknown);
  c.du = relative_change(m.VEL, vel_prev_, 3 * m.nnp);
  c.dp = relative_change(m.PRESS, press_prev_, m.nnp, &corner);
  keep(m);
  return c;
}

void ConvergenceMonitor::keep(const Model& m) {
  for (int i = 1; i <= m.VEL.size(); ++i) vel_prev_(i) = m.VEL(i);
  for (int i = 1; i <= m.PRESS.size(); ++i) press_prev_(i) = m.PRESS(i);
}

}  // namespace uvwp::driver
