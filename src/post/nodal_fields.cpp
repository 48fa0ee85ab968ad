#include "post/nodal_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "element/hoop.hpp"
#include "element/power_law.hpp"
#include "model/axis.hpp"
#include "model/element_kind.hpp"
#include "post/patch_recovery.hpp"
#include "post/taylor_hood_fields.hpp"

namespace uvwp::post {

namespace {

// The point fields, in this order.
// τ and D, each as xx, yy, zz, xy, xz, yz; L row by row. Each field's fit is
// its own (the patch's normal equations are shared), so L's fields change no
// bit of the others.
constexpr int kTau = 0, kRate = 6, kGradient = 12, kFields = 21;

// γ̇ = sqrt(2·D:D) of D given as xx, yy, zz, xy, xz, yz.
double shear_rate_of(const double D[6]) {
  const double DD = D[0] * D[0] + D[1] * D[1] + D[2] * D[2] + 2.0 * (D[3] * D[3] + D[4] * D[4] + D[5] * D[5]);
  return std::sqrt(2.0 * DD);
}

// η = K·γ̇^(n − 1) of the material of element e, with γ̇ floored as the
// schemes floor it.
double viscosity(const MeshData& m, int e, double gdot) {
  return element::PowerLaw(m.MATERIAL(e)).floored_viscosity(gdot);
}

}  // namespace

NodalFields recover_nodal_fields(const MeshData& m, const Solution& sol, const Controls& ctl,
                                 element::ShapeCache& cache) {
  if (taylor_hood(m)) return recover_nodal_fields_hex27(m, sol, ctl);
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  // One sample per element: the volume means of its points' values at the
  // volume centroid. The velocity gradient of a brick is accurate to second
  // order at its middle, not at the Gauss points, where it is off by the
  // gradient's own gradient times the points' offset: a fit through the
  // points themselves would carry that offset to the walls as a first-order
  // error.
  PointSamples s;
  s.fields = kFields;
  s.per_element = 1;
  s.x.assign(3 * static_cast<std::size_t>(m.nel), 0.0);
  s.values.assign(kFields * static_cast<std::size_t>(m.nel), 0.0);
  element::CacheRecord r;
  const bool axisym = axisymmetric(ctl);
  cache.rewind();
  for (int e = 1; e <= m.nel; ++e) {
    double* xe = &s.x[3 * static_cast<std::size_t>(e - 1)];
    double* ve = &s.values[kFields * static_cast<std::size_t>(e - 1)];
    double volume = 0.0;
    for (int g = 1; g <= npts; ++g) {
      if (!cache.read(r)) element::missing_cache_record(e, g);
      // L(c, d) = Σ over a of VEL((c − 1)·nnp + n)·B(d, a); x = Σ CORD(n, ·)·P(a).
      double L[3][3] = {}, x[3] = {};
      for (int a = 1; a <= m.ncn; ++a) {
        const int n = m.NODE(e, a);
        for (int c = 0; c < 3; ++c) {
          x[c] += m.CORD(n, c + 1) * r.P[a - 1];
          const double vc = sol.VEL(c * m.nnp + n);
          for (int d = 0; d < 3; ++d) L[c][d] += vc * r.B[d + 3 * (a - 1)];
        }
      }
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d) ve[kGradient + 3 * c + d] += r.DVOL * L[c][d];
      // icoord = 1: the layer's z stands for θ, and zz carries D_θθ = u_r/r.
      if (axisym) {
        double ur = 0.0, bmax = 0.0;
        for (int a = 1; a <= m.ncn; ++a) {
          ur += sol.VEL(m.NODE(e, a)) * r.P[a - 1];
          for (int d = 0; d < 3; ++d) bmax = std::max(bmax, std::abs(r.B[d + 3 * (a - 1)]));
        }
        L[2][2] += element::hoop_rate(ur, L[0][0], x[0], bmax);
      }
      // D = (L + Lᵀ)/2, γ̇ = sqrt(2·D:D), τ = 2η·D.
      const double D[6] = {L[0][0],
                           L[1][1],
                           L[2][2],
                           0.5 * (L[0][1] + L[1][0]),
                           0.5 * (L[0][2] + L[2][0]),
                           0.5 * (L[1][2] + L[2][1])};
      const double eta = viscosity(m, e, shear_rate_of(D));
      volume += r.DVOL;
      for (int c = 0; c < 3; ++c) xe[c] += r.DVOL * x[c];
      for (int k = 0; k < 6; ++k) {
        ve[kTau + k] += r.DVOL * 2.0 * eta * D[k];
        ve[kRate + k] += r.DVOL * D[k];
      }
    }
    if (volume != 0.0) {
      for (int c = 0; c < 3; ++c) xe[c] /= volume;
      for (int k = 0; k < kFields; ++k) ve[k] /= volume;
    }
  }
  const NodePatches patches(m);
  const std::vector<double> fit = fit_to_nodes(m, patches, s);

  NodalFields out;
  const std::size_t nnp = static_cast<std::size_t>(m.nnp);
  out.stress.resize(6 * nnp);
  out.shear_rate.resize(nnp);
  out.viscosity.resize(nnp);
  out.velocity_gradient.resize(9 * nnp);
  std::vector<int> members;
  for (std::size_t i = 0; i < nnp; ++i) {
    const int n = static_cast<int>(i) + 1;
    const double* f = &fit[kFields * i];
    const double P = sol.ACTPRESS(n);
    for (int k = 0; k < 6; ++k)
      out.stress[6 * i + static_cast<std::size_t>(k)] = f[kTau + k] - (k < 3 ? P : 0.0);
    for (std::size_t k = 0; k < 9; ++k) out.velocity_gradient[9 * i + k] = f[kGradient + k];
    const double gdot = shear_rate_of(f + kRate);
    out.shear_rate[i] = gdot;
    patches.patch(n, members);
    if (members.empty()) continue;  // a node of no element: no material, no viscosity
    out.viscosity[i] = viscosity(m, members.front(), gdot);
  }
  return out;
}

}  // namespace uvwp::post
