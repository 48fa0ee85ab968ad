// The vector norms of the solvers: ‖v‖∞ and the 2-norm, summed in order.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace uvwp::solver {

inline double max_norm(std::span<const double> v) {
  double m = 0.0;
  for (const double a : v) m = std::max(m, std::fabs(a));
  return m;
}

inline double two_norm(std::span<const double> v) {
  double s = 0.0;
  for (const double a : v) s += a * a;
  return std::sqrt(s);
}

}  // namespace uvwp::solver
