// Stress recovery after a step's solve. Each routine makes one pass over the
// shape-function cache, element by element and point by point in the order the
// scheme wrote it, and uses the cached P, B and DVOL of each point.
#include "post/recovery.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "element/power_law.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::post {

namespace {

// The velocity gradient L(c, d) = d(velocity component c)/d(direction d).
struct Gradient {
  double v[3][3] = {};
  double& operator()(int c, int d) { return v[c - 1][d - 1]; }
  double operator()(int c, int d) const { return v[c - 1][d - 1]; }
};

// L(c, d) = Σ over local nodes a of VEL((c−1)·nnp + n)·B(d, a), n = |NODE(e, a)|.
void velocity_gradient(const Model& m, int e, Gradient& L) {
  for (int c = 1; c <= 3; ++c) {
    for (int d = 1; d <= 3; ++d) {
      double sum = 0.0;
      for (int a = 1; a <= m.ncn; ++a) {
        const int n = std::abs(m.NODE(e, a));
        sum += m.VEL((c - 1) * m.nnp + n) * m.B(d, a);
      }
      L(c, d) = sum;
    }
  }
}

}  // namespace

void SECINV(Model& m, schemes::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  cache.rewind();
  Gradient L;
  for (int e = 1; e <= m.nel; ++e) {
    for (int g = 1; g <= npts; ++g) {
      if (!cache.read(m.P, m.DEL, m.B, m.DVOL))
        throw records::ReadError("read error: the shape-function cache has no record for element " +
                                 std::to_string(e) + ", point " + std::to_string(g));
      velocity_gradient(m, e, L);
      // SINV = ½·D:D = 0.125·Σ (L(c,d) + L(d,c))²
      double sum = 0.0;
      for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
          const double t = L(c, d) + L(d, c);
          sum += t * t;
        }
      }
      m.SINV(e, g) = 0.125 * sum;
    }
  }
}

void LUMPM(Model& m, schemes::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  for (int n = 1; n <= m.nnp; ++n) m.CLUMP(n) = 0.0;
  cache.rewind();
  double dvol = 0.0;
  for (int e = 1; e <= m.nel; ++e) {
    for (int g = 1; g <= npts; ++g) {
      if (!cache.at_end()) cache.read(m.P, m.DEL, m.B, dvol);
      // Row sum of the consistent mass: CLUMP(node a) += Σ over b of DVOL·P(a)·P(b).
      for (int a = 1; a <= m.ncn; ++a) {
        double s = 0.0;
        for (int b = 1; b <= m.ncn; ++b) s += dvol * m.P(a) * m.P(b);
        m.CLUMP(std::abs(m.NODE(e, a))) += s;
      }
    }
  }
}

void STRESS(Model& m, schemes::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  m.STRES.zero();
  cache.rewind();
  Gradient L;
  for (int e = 1; e <= m.nel; ++e) {
    const double K = m.PMAT(e, 1), n = m.PMAT(e, 3), rho = m.PMAT(e, 8);
    for (int g = 1; g <= npts; ++g) {
      if (!cache.at_end()) cache.read(m.P, m.DEL, m.B, m.DVOL);
      velocity_gradient(m, e, L);
      double p = 0.0;
      for (int a = 1; a <= m.ncn; ++a) p += m.PPHYS(std::abs(m.NODE(e, a))) * m.P(a);

      // Viscosity of the point: ν = η/ρ with γ̇ = 2·sqrt(SINV) from this step.
      const double mu = element::PowerLaw(K, n).viscosity(element::PowerLaw::shear_rate(m.SINV(e, g))) / rho;

      const double s[6] = {
          2.0 * mu * L(1, 1) - p,      // xx
          2.0 * mu * L(2, 2) - p,      // yy
          2.0 * mu * L(3, 3) - p,      // zz
          mu * (L(1, 2) + L(2, 1)),    // xy
          mu * (L(1, 3) + L(3, 1)),    // xz
          mu * (L(2, 3) + L(3, 2)),    // yz
      };
      for (int a = 1; a <= m.ncn; ++a) {
        const int node = std::abs(m.NODE(e, a));
        for (int k = 1; k <= 6; ++k) m.STRES(node, k) += m.DVOL * s[k - 1] * m.P(a);
      }
    }
  }
  // Lumped projection: divide by the node's weight where it has one.
  for (int node = 1; node <= m.nnp; ++node) {
    if (m.CLUMP(node) > 0.0)
      for (int k = 1; k <= 6; ++k) m.STRES(node, k) /= m.CLUMP(node);
  }
}

}  // namespace uvwp::post
