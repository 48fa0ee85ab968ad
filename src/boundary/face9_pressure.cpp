/*
 * Turns four corner pressures into nodal forces in one pass over the nine Gauss points, keeping no
 * state between calls.
 */
#include "boundary/face9_pressure.hpp"

namespace uvwp::boundary {

Face9Forces face9_pressure_forces(const Face9Points& x, const std::array<double, 4>& corner_pressure,
                                  bool radius_weight) {
  Face9Forces f{};
  const Gauss3 rule = gauss_3();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const Face9Point q = face9_point(x, rule.point[i], rule.point[j]);
      double p = 0.0;
      for (std::size_t k = 0; k < 4; ++k) p += q.corner[k] * corner_pressure[k];
      const double w = rule.weight[i] * rule.weight[j] * (radius_weight ? q.x[0] : 1.0);
      // dA carries the area scale as well as the direction, so w needs no separate Jacobian.
      for (std::size_t a = 0; a < f.size(); ++a)
        for (std::size_t c = 0; c < 3; ++c) f[a][c] -= w * p * q.N[a] * q.dA[c];
    }
  return f;
}

}  // namespace uvwp::boundary
