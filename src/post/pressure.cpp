// The physical pressure P = p − λ·div u: samples where the scheme integrates
// the grad-div term, a least-squares linear patch fit to the nodes, and the
// level of the prescribed pressures.
#include "post/pressure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "element/hoop.hpp"
#include "model/axis.hpp"
#include "model/capacities.hpp"
#include "model/element_kind.hpp"
#include "platform/parallel_ranges.hpp"
#include "post/patch_recovery.hpp"
#include "records/fields.hpp"
#include "schemes/taylor_hood_fields.hpp"

namespace uvwp::post {

PressureSample point_sample(const MeshData& m, const Solution& sol, const Controls& ctl, int e,
                            const Table1<double>& P, const Table2<double>& B, double lambda) {
  PressureSample s{{0.0, 0.0, 0.0}, 0.0};
  double p = 0.0, div = 0.0;
  for (int a = 1; a <= m.ncn; ++a) {
    const int n = m.NODE(e, a);
    p += sol.PRESS(n) * P(a);
    for (int c = 1; c <= 3; ++c) {
      div += sol.VEL((c - 1) * m.nnp + n) * B(c, a);
      s.x[c - 1] += m.CORD(n, c) * P(a);
    }
  }
  // icoord = 1: div u = ∂u_r/∂r + u_r/r + ∂u_z/∂z.
  if (axisymmetric(ctl)) div += element::hoop_rate(m, sol, e, P, B);
  s.value = p - lambda * div;
  return s;
}

void pressure_samples(const MeshData& m, const Solution& sol, const Controls& ctl, element::ShapeCache& cache,
                      const schemes::SchemeConstants& sc, std::ostream& res, ElementSamples& out) {
  const double lambda = schemes::level_weights(sc, ctl.alpha, ctl.dt).lambda;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  out.samples.clear();
  if (sc.centre_rule) {
    // The one-point rule: div u from the centre derivatives B0; with icoord = 1
    // the element's mean of div u, ∫ div u·r dV / ∫ r dV over its Gauss points
    // replayed from the cache, as the scheme takes it (FlowElement::add_centre_terms).
    Table1<double> CG0(1);
    double dvol0 = 0.0;
    const bool axisym = axisymmetric(ctl);
    const int npts = m.ngaus * m.ngaus * m.ngaus;
    out.per_element = 1;
    if (axisym) cache.rewind();
    for (int e = 1; e <= m.nel; ++e) {
      schemes::centre_geometry(m, e, P, DEL, B, CG0, dvol0, res);
      out.samples.push_back(point_sample(m, sol, ctl, e, P, B, axisym ? 0.0 : lambda));
      if (!axisym) continue;
      double integral = 0.0, weight = 0.0, dvol = 0.0;
      for (int g = 1; g <= npts; ++g) {
        if (!cache.read(P, DEL, B, dvol)) element::missing_cache_record(e, g);
        double div = element::hoop_rate(m, sol, e, P, B), r = 0.0;
        for (int a = 1; a <= m.ncn; ++a) {
          const int n = m.NODE(e, a);
          r += m.CORD(n, 1) * P(a);
          for (int c = 1; c <= 3; ++c) div += sol.VEL((c - 1) * m.nnp + n) * B(c, a);
        }
        integral += div * dvol * r;
        weight += dvol * r;
      }
      if (weight > 0.0) out.samples.back().value -= lambda * integral / weight;
    }
    return;
  }
  // The full rule: div u at every Gauss point, replayed from the cache.
  const int npts = m.ngaus * m.ngaus * m.ngaus;
  out.per_element = npts;
  cache.rewind();
  double dvol = 0.0;
  for (int e = 1; e <= m.nel; ++e) {
    for (int g = 1; g <= npts; ++g) {
      if (!cache.read(P, DEL, B, dvol)) element::missing_cache_record(e, g);
      out.samples.push_back(point_sample(m, sol, ctl, e, P, B, lambda));
    }
  }
}

double linear_fit_at(const std::vector<const PressureSample*>& samples, const double x0[3]) {
  const double count = static_cast<double>(samples.size());
  if (samples.empty()) return 0.0;
  // Centroid x̄ and mean value P̄.
  double xm[3] = {0.0, 0.0, 0.0}, pm = 0.0;
  for (const PressureSample* s : samples) {
    for (int a = 0; a < 3; ++a) xm[a] += s->x[a];
    pm += s->value;
  }
  for (double& v : xm) v /= count;
  pm /= count;
  // Normal equations M·g = r with M = Σ (x − x̄)(x − x̄)ᵀ, r = Σ (x − x̄)(P − P̄).
  double M[3][3] = {}, r[3] = {};
  for (const PressureSample* s : samples) {
    const double dx[3] = {s->x[0] - xm[0], s->x[1] - xm[1], s->x[2] - xm[2]};
    for (int a = 0; a < 3; ++a) {
      r[a] += dx[a] * (s->value - pm);
      for (int b = 0; b < 3; ++b) M[a][b] += dx[a] * dx[b];
    }
  }
  // g = Σ over the spread directions k of v_k·(v_k·r)/d_k.
  double d[3], V[3][3];
  symmetric_eigen(M, d, V);
  const double dmax = std::max({d[0], d[1], d[2]});
  double g[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    if (!(d[k] > kSpreadFloor * dmax)) continue;
    const double vr = V[0][k] * r[0] + V[1][k] * r[1] + V[2][k] * r[2];
    for (int a = 0; a < 3; ++a) g[a] += V[a][k] * vr / d[k];
  }
  return pm + g[0] * (x0[0] - xm[0]) + g[1] * (x0[1] - xm[1]) + g[2] * (x0[2] - xm[2]);
}

void recover_to_nodes(const MeshData& m, Solution& sol, const ElementSamples& es) {
  // Each node's fit is its own: ranges of nodes on threads of their own,
  // each with patches of its own (a patch's search keeps marks in them).
  platform::for_each_range(m.nnp, [&](int first, int last) {
    const NodePatches own(m);
    std::vector<int> members;
    std::vector<const PressureSample*> patch;
    for (int n = first; n <= last; ++n) {
      own.patch(n, members);
      patch.clear();
      for (const int f : members) {
        const std::size_t base = static_cast<std::size_t>(f - 1) * static_cast<std::size_t>(es.per_element);
        for (int s = 0; s < es.per_element; ++s)
          patch.push_back(&es.samples[base + static_cast<std::size_t>(s)]);
      }
      const double x0[3] = {m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)};
      sol.PPHYS(n) = linear_fit_at(patch, x0);
    }
  });
}

void level_pressure(const MeshData& m, const Constraints& bc, Solution& sol) {
  const int nnp = m.nnp;
  // The prescribed pressure of each node: the last record of the node stands.
  std::vector<char> prescribed(static_cast<std::size_t>(nnp) + 1, 0);
  std::vector<double> value(static_cast<std::size_t>(nnp) + 1, 0.0);
  for (int i = 1; i <= bc.nbc; ++i) {
    if (bc.JBC(i) != 4) continue;
    prescribed[static_cast<std::size_t>(bc.IBC(i))] = 1;
    value[static_cast<std::size_t>(bc.IBC(i))] = bc.VBC(i);
  }
  // shift = mean of (prescribed − P) over those nodes, or −mean P over all.
  double sum = 0.0;
  int count = 0;
  for (int n = 1; n <= nnp; ++n) {
    if (!prescribed[static_cast<std::size_t>(n)]) continue;
    sum += value[static_cast<std::size_t>(n)] - sol.PPHYS(n);
    ++count;
  }
  if (count == 0) {
    for (int n = 1; n <= nnp; ++n) sum -= sol.PPHYS(n);
    count = nnp;
  }
  if (count == 0) return;
  const double shift = sum / count;
  for (int n = 1; n <= nnp; ++n) sol.PPHYS(n) += shift;
}

void recover_physical_pressure(const MeshData& m, const Constraints& bc, const Controls& ctl, Solution& sol,
                               element::ShapeCache& cache, const schemes::SchemeConstants& sc,
                               std::ostream& res) {
  if (taylor_hood(m)) return schemes::taylor_hood_physical_pressure(m, sol);
  static ElementSamples samples;  // keeps its capacity from step to step
  pressure_samples(m, sol, ctl, cache, sc, res, samples);
  recover_to_nodes(m, sol, samples);
  level_pressure(m, bc, sol);
}

void form_pressure_times_density(const MeshData& mesh, Solution& sol) {
  const double rho = mesh.nel >= 1 ? mesh.MATERIAL(1).density : 0.0;
  for (int i = 1; i <= mesh.nnp; ++i) sol.ACTPRESS(i) = sol.PPHYS(i) * rho;
}

}  // namespace uvwp::post
