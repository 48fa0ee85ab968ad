// Stress recovery after a step's solve. Each routine makes one pass over the
// shape-function cache, element by element and point by point in the order the
// scheme wrote it, and uses the cached P, B and DVOL of each point.
#include "post/recovery.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "model/axis.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::post {

namespace {

// The geometry of one integration point, as the cache holds it.
struct PointGeometry {
  Table1<double> P{MXNE};
  Table2<double> DEL{3, MXNE};
  Table2<double> B{3, MXNE};
  double DVOL = 0.0;
  bool read(element::ShapeCache& cache) { return cache.read(P, DEL, B, DVOL); }
};

// The velocity gradient L(c, d) = d(velocity component c)/d(direction d).
struct Gradient {
  double v[3][3] = {};
  double& operator()(int c, int d) { return v[c - 1][d - 1]; }
  double operator()(int c, int d) const { return v[c - 1][d - 1]; }
};

// L(c, d) = Σ over local nodes a of VEL((c−1)·nnp + n)·B(d, a), n = |NODE(e, a)|.
void velocity_gradient(const Model& m, int e, const Table2<double>& B, Gradient& L) {
  for (int c = 1; c <= 3; ++c) {
    for (int d = 1; d <= 3; ++d) {
      double sum = 0.0;
      for (int a = 1; a <= m.ncn; ++a) {
        const int n = m.NODE(e, a);
        sum += m.VEL((c - 1) * m.nnp + n) * B(d, a);
      }
      L(c, d) = sum;
    }
  }
}

}  // namespace

void recover_stresses(Model& m, element::ShapeCache& cache) {
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  for (int n = 1; n <= m.nnp; ++n) m.CLUMP(n) = 0.0;
  m.STRES.zero();
  cache.rewind();
  PointGeometry pt;
  Gradient L;
  const bool axisym = axisymmetric(m);
  for (int e = 1; e <= m.nel; ++e) {
    const element::PowerLaw fluid(m.PMAT(e, 1), m.PMAT(e, 3));
    const double rho = m.PMAT(e, 8);
    for (int g = 1; g <= npts; ++g) {
      if (!pt.read(cache)) element::missing_cache_record(e, g);
      velocity_gradient(m, e, pt.B, L);

      // SECINV: SINV = ½·D:D = 0.125·Σ (L(c,d) + L(d,c))², with icoord = 1
      // also ½·D_θθ², D_θθ = u_r/r.
      double sum = 0.0;
      for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
          const double t = L(c, d) + L(d, c);
          sum += t * t;
        }
      }
      m.SINV(e, g) = 0.125 * sum;
      double hoop = 0.0;  // D_θθ
      if (axisym) {
        double r = 0.0;
        for (int a = 1; a <= m.ncn; ++a) r += pt.P(a) * m.CORD(std::abs(m.NODE(e, a)), 1);
        hoop = element::hoop_rate(m, e, pt.P, pt.B, r);
        m.SINV(e, g) += 0.5 * hoop * hoop;
      }

      // LUMPM: the row sum of the consistent mass, CLUMP(node a) += Σ over b of DVOL·P(a)·P(b).
      for (int a = 1; a <= m.ncn; ++a) {
        double s = 0.0;
        for (int b = 1; b <= m.ncn; ++b) s += pt.DVOL * pt.P(a) * pt.P(b);
        m.CLUMP(m.NODE(e, a)) += s;
      }

      // STRESS: σ = 2μ·L − P on the diagonal, μ·(L + Lᵀ) off it, with the
      // viscosity ν = η/ρ at γ̇ = 2·sqrt(SINV) of this step and the physical
      // pressure P of the point; weighted by DVOL·P(a) for each node.
      double p = 0.0;
      for (int a = 1; a <= m.ncn; ++a) p += m.PPHYS(m.NODE(e, a)) * pt.P(a);
      const double mu = fluid.viscosity(element::PowerLaw::shear_rate(m.SINV(e, g))) / rho;
      double s[6] = {
          2.0 * mu * L(1, 1) - p,    // xx
          2.0 * mu * L(2, 2) - p,    // yy
          2.0 * mu * L(3, 3) - p,    // zz
          mu * (L(1, 2) + L(2, 1)),  // xy
          mu * (L(1, 3) + L(3, 1)),  // xz
          mu * (L(2, 3) + L(3, 2)),  // yz
      };
      // icoord = 1: the layer's z stands for θ, and zz carries σ_θθ = 2μ·u_r/r − P.
      if (axisym) s[2] = 2.0 * mu * hoop - p;
      for (int a = 1; a <= m.ncn; ++a) {
        const int node = m.NODE(e, a);
        for (int k = 1; k <= 6; ++k) m.STRES(node, k) += pt.DVOL * s[k - 1] * pt.P(a);
      }
    }
  }
  // The lumped projection of the stresses: divide by the node's weight where it has one.
  for (int node = 1; node <= m.nnp; ++node) {
    if (m.CLUMP(node) > 0.0)
      for (int k = 1; k <= 6; ++k) m.STRES(node, k) /= m.CLUMP(node);
  }
}

}  // namespace uvwp::post
