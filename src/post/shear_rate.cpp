/*
 * Averages the shear rates of the integration points to the nodes, weighting each by DVOL·P(a) and
 * dividing by CLUMP, which must already be filled, as recover_stresses does.
 */
#include "post/shear_rate.hpp"

#include <string>

#include "element/power_law.hpp"
#include "records/fields.hpp"

namespace uvwp::post {

std::vector<double> nodal_shear_rate(const MeshData& m, const Solution& sol, element::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  std::vector<double> rate(static_cast<std::size_t>(m.nnp), 0.0);
  element::CacheRecord r;
  cache.rewind();
  for (int e = 1; e <= m.nel; ++e) {
    for (int g = 1; g <= npts; ++g) {
      // Records carry no element or point number here, so the loops must follow the order in which
      // they were written.
      if (!cache.read(r))
        throw records::ReadError("read error: the shape-function cache has no record for element " +
                                 std::to_string(e) + ", point " + std::to_string(g));
      const double gdot = element::PowerLaw::unfloored_shear_rate(sol.SINV(e, g));
      for (int a = 1; a <= m.ncn; ++a)
        rate[static_cast<std::size_t>(m.NODE(e, a) - 1)] += r.DVOL * gdot * r.P[a - 1];
    }
  }
  for (int n = 1; n <= m.nnp; ++n)
    if (sol.CLUMP(n) > 0.0) rate[static_cast<std::size_t>(n - 1)] /= sol.CLUMP(n);
  return rate;
}

}  // namespace uvwp::post
