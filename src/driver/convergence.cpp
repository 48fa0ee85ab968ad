/*
 * Measures how far velocities and pressures moved since the last kept state, as a ratio of sums of
 * squares with no root taken. update compares first and overwrites the kept copies afterwards, so
 * it belongs once in each step: a second call on unchanged finite values returns 0.
 */
#include "driver/convergence.hpp"

#include <algorithm>
#include <cmath>

namespace uvwp::driver {

namespace {

double ratio(double num, double den) {
  if (den == 0.0) return num == 0.0 ? 0.0 : 1.0;
  return num / den;
}

double relative_change(const Table1<double>& now, const Table1<double>& prev, int n) {
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double d = now(i) - prev(i);
    num = num + d * d;
    den = den + now(i) * now(i);
  }
  if (std::isfinite(num) && std::isfinite(den)) return ratio(num, den);

  // Finite values beyond about 1e154 overflow the sums of squares; the ratio
  // does not change when every value is divided by the largest magnitude.
  double scale = 0.0;
  for (int i = 1; i <= n; ++i) scale = std::max({scale, std::abs(now(i)), std::abs(prev(i))});
  num = 0.0;
  den = 0.0;
  for (int i = 1; i <= n; ++i) {
    // Dividing before subtracting matters, since the difference of two huge values of opposite
    // sign can itself overflow. With now = 1e200 and prev = 0, scale is 1e200, both sums are 1 and
    // the ratio is 1.
    const double d = now(i) / scale - prev(i) / scale;
    num = num + d * d;
    den = den + (now(i) / scale) * (now(i) / scale);
  }
  return ratio(num, den);
}

}  // namespace

RelativeChange ConvergenceMonitor::update(const Model& m) {
  RelativeChange c;
  c.dv = relative_change(m.VEL, vel_prev_, m.neq);
  c.du = relative_change(m.VEL, vel_prev_, 3 * m.nnp);
  c.dp = relative_change(m.PRESS, press_prev_, m.nnp);
  keep(m);
  return c;
}

void ConvergenceMonitor::keep(const Model& m) {
  for (int i = 1; i <= m.VEL.size(); ++i) vel_prev_(i) = m.VEL(i);
  for (int i = 1; i <= m.PRESS.size(); ++i) press_prev_(i) = m.PRESS(i);
}

}  // namespace uvwp::driver
