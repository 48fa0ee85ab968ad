// Stress recovery after a step's solve. Each routine makes one pass over the
// shape-function cache, element by element and point by point in the order the
// scheme wrote it, and uses the cached P, B and DVOL of each point.
#include "post/recovery.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "element/velocity_gradient.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "model/stop.hpp"
#include "post/taylor_hood_fields.hpp"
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

}  // namespace

void recover_stresses(const MeshData& mesh, const Controls& controls, Solution& sol,
                      element::ShapeCache& cache) {
  if (taylor_hood(mesh)) return recover_stresses_hex27(mesh, controls, sol);
  const bool axisym = axisymmetric(controls);
  const int npts = mesh.ngaus * mesh.ngaus * mesh.ngaus;
  for (int n = 1; n <= mesh.nnp; ++n) sol.CLUMP(n) = 0.0;
  sol.STRES.zero();
  cache.rewind();
  PointGeometry pt;
  element::VelocityGradient L;
  for (int e = 1; e <= mesh.nel; ++e) {
    const element::PowerLaw fluid(mesh.MATERIAL(e));
    for (int g = 1; g <= npts; ++g) {
      if (!pt.read(cache)) element::missing_cache_record(e, g);
      L.of(mesh, sol, e, pt.B);
      if (axisym) L.add_hoop_rate(element::hoop_rate(mesh, sol, e, pt.P, pt.B));  // zz: σ_θθ

      // LUMPM: the row sum of the consistent mass, CLUMP(node a) += Σ over b of DVOL·P(a)·P(b).
      for (int a = 1; a <= mesh.ncn; ++a) {
        double s = 0.0;
        for (int b = 1; b <= mesh.ncn; ++b) s += pt.DVOL * pt.P(a) * pt.P(b);
        sol.CLUMP(mesh.NODE(e, a)) += s;
      }

      // STRESS: σ = 2μ·L − P on the diagonal, μ·(L + Lᵀ) off it, with the
      // viscosity ν = η/ρ at the shear rate of this step's SINV and the
      // physical pressure P of the point; weighted by DVOL·P(a) for each node.
      double p = 0.0;
      for (int a = 1; a <= mesh.ncn; ++a) p += sol.PPHYS(mesh.NODE(e, a)) * pt.P(a);
      const double mu = fluid.kinematic_viscosity(sol.SINV(e, g));
      const double s[6] = {
          2.0 * mu * L(1, 1) - p,    // xx
          2.0 * mu * L(2, 2) - p,    // yy
          2.0 * mu * L(3, 3) - p,    // zz
          mu * (L(1, 2) + L(2, 1)),  // xy
          mu * (L(1, 3) + L(3, 1)),  // xz
          mu * (L(2, 3) + L(3, 2)),  // yz
      };
      for (int a = 1; a <= mesh.ncn; ++a) {
        const int node = mesh.NODE(e, a);
        for (int k = 1; k <= 6; ++k) sol.STRES(node, k) += pt.DVOL * s[k - 1] * pt.P(a);
      }
    }
  }
  // The lumped projection of the stresses: divide by the node's weight where it has one.
  for (int node = 1; node <= mesh.nnp; ++node) {
    if (sol.CLUMP(node) > 0.0)
      for (int k = 1; k <= 6; ++k) sol.STRES(node, k) /= sol.CLUMP(node);
  }
}

}  // namespace uvwp::post
