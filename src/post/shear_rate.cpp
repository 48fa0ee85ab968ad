#include "post/shear_rate.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "records/fields.hpp"

namespace uvwp::post {

std::vector<double> nodal_shear_rate(const Model& m, element::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  std::vector<double> rate(static_cast<std::size_t>(m.nnp), 0.0);
  element::CacheRecord r;
  cache.rewind();
  for (int e = 1; e <= m.nel; ++e) {
    for (int g = 1; g <= npts; ++g) {
      if (!cache.read(r))
        throw records::ReadError("read error: the shape-function cache has no record for element " +
                                 std::to_string(e) + ", point " + std::to_string(g));
      const double gdot = 2.0 * std::sqrt(m.SINV(e, g));
      for (int a = 1; a <= m.ncn; ++a)
        rate[static_cast<std::size_t>(std::abs(m.NODE(e, a)) - 1)] += r.DVOL * gdot * r.P[a - 1];
    }
  }
  for (int n = 1; n <= m.nnp; ++n)
    if (m.CLUMP(n) > 0.0) rate[static_cast<std::size_t>(n - 1)] /= m.CLUMP(n);
  return rate;
}

}  // namespace uvwp::post
