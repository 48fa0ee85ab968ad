// The physical pressure P = p − λ·div u: samples where the scheme integrates
// the grad-div term, a least-squares linear patch fit to the nodes, and the
// level of the prescribed pressures.
#include "post/pressure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/capacities.hpp"
#include "records/fields.hpp"

namespace uvwp::post {

namespace {

// Eigenvalues d and orthonormal eigenvectors (columns of V) of the symmetric
// 3 × 3 matrix A, by cyclic Jacobi rotations.
void symmetric_eigen(double A[3][3], double d[3], double V[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) V[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = A[0][1] * A[0][1] + A[0][2] * A[0][2] + A[1][2] * A[1][2];
    const double diag = A[0][0] * A[0][0] + A[1][1] * A[1][1] + A[2][2] * A[2][2];
    if (off <= 1e-30 * diag || off == 0.0) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (A[p][q] == 0.0) continue;
        // The rotation in the (p, q) plane that zeroes A(p, q).
        const double theta = (A[q][q] - A[p][p]) / (2.0 * A[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {  // A ← A·J
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {  // A ← Jᵀ·A
          const double apk = A[p][k], aqk = A[q][k];
          A[p][k] = c * apk - s * aqk;
          A[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {  // V ← V·J
          const double vkp = V[k][p], vkq = V[k][q];
          V[k][p] = c * vkp - s * vkq;
          V[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  for (int i = 0; i < 3; ++i) d[i] = A[i][i];
}

// A direction of the sample spread below this fraction of the largest one is
// taken as absent (round-off of coplanar points is ~1e-16 of it).
constexpr double kSpreadFloor = 1e-10;

}  // namespace

PressureSample point_sample(const Model& m, int e, const Table1<double>& P, const Table2<double>& B,
                            double lambda) {
  PressureSample s{{0.0, 0.0, 0.0}, 0.0};
  double p = 0.0, div = 0.0;
  for (int a = 1; a <= m.ncn; ++a) {
    const int n = std::abs(m.NODE(e, a));
    p += m.PRESS(n) * P(a);
    for (int c = 1; c <= 3; ++c) {
      div += m.VEL((c - 1) * m.nnp + n) * B(c, a);
      s.x[c - 1] += m.CORD(n, c) * P(a);
    }
  }
  s.value = p - lambda * div;
  return s;
}

void pressure_samples(const Model& m, element::ShapeCache& cache, const schemes::SchemeConstants& sc,
                      std::ostream& res, ElementSamples& out) {
  const double lambda = schemes::level_weights(sc, m.alpha, m.dt).lambda;
  Table1<double> P(MXNE);
  Table2<double> DEL(3, MXNE), B(3, MXNE);
  out.samples.clear();
  if (sc.centre_rule) {
    // The one-point rule: div u from the centre derivatives B0.
    Table1<double> CG0(1);
    double dvol0 = 0.0;
    out.per_element = 1;
    for (int e = 1; e <= m.nel; ++e) {
      schemes::centre_geometry(m, e, P, DEL, B, CG0, dvol0, res);
      out.samples.push_back(point_sample(m, e, P, B, lambda));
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
      out.samples.push_back(point_sample(m, e, P, B, lambda));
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

void recover_to_nodes(Model& m, const ElementSamples& es) {
  const int nnp = m.nnp, nel = m.nel, ncn = m.ncn;
  // The elements of every node, in ascending order: first(n) .. first(n + 1) − 1.
  std::vector<int> first(static_cast<std::size_t>(nnp) + 2, 0), of;
  for (int e = 1; e <= nel; ++e)
    for (int a = 1; a <= ncn; ++a) ++first[static_cast<std::size_t>(std::abs(m.NODE(e, a))) + 1];
  for (int n = 1; n <= nnp + 1; ++n)
    first[static_cast<std::size_t>(n)] += first[static_cast<std::size_t>(n) - 1];
  of.resize(static_cast<std::size_t>(first[static_cast<std::size_t>(nnp) + 1]));
  {
    std::vector<int> next(first.begin(), first.end());
    for (int e = 1; e <= nel; ++e)
      for (int a = 1; a <= ncn; ++a)
        of[static_cast<std::size_t>(next[static_cast<std::size_t>(std::abs(m.NODE(e, a)))]++)] = e;
  }
  auto elements_of = [&](int n, auto&& visit) {
    for (int i = first[static_cast<std::size_t>(n)]; i < first[static_cast<std::size_t>(n) + 1]; ++i)
      visit(of[static_cast<std::size_t>(i)]);
  };

  std::vector<int> stamp(static_cast<std::size_t>(nel) + 1, 0);
  std::vector<int> members;
  std::vector<const PressureSample*> patch;
  for (int n = 1; n <= nnp; ++n) {
    // The elements around n, then every element that shares a node with them.
    members.clear();
    elements_of(n, [&](int e) {
      stamp[static_cast<std::size_t>(e)] = n;
      members.push_back(e);
    });
    const std::size_t around = members.size();
    for (std::size_t i = 0; i < around; ++i) {
      const int e = members[i];
      for (int a = 1; a <= ncn; ++a)
        elements_of(std::abs(m.NODE(e, a)), [&](int f) {
          if (stamp[static_cast<std::size_t>(f)] == n) return;
          stamp[static_cast<std::size_t>(f)] = n;
          members.push_back(f);
        });
    }
    patch.clear();
    for (const int f : members) {
      const std::size_t base = static_cast<std::size_t>(f - 1) * static_cast<std::size_t>(es.per_element);
      for (int s = 0; s < es.per_element; ++s)
        patch.push_back(&es.samples[base + static_cast<std::size_t>(s)]);
    }
    const double x0[3] = {m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)};
    m.PPHYS(n) = linear_fit_at(patch, x0);
  }
}

void level_pressure(Model& m) {
  const int nnp = m.nnp;
  // The prescribed pressure of each node: the last record of the node stands.
  std::vector<char> prescribed(static_cast<std::size_t>(nnp) + 1, 0);
  std::vector<double> value(static_cast<std::size_t>(nnp) + 1, 0.0);
  for (int i = 1; i <= m.nbc; ++i) {
    if (m.JBC(i) != 4) continue;
    prescribed[static_cast<std::size_t>(m.IBC(i))] = 1;
    value[static_cast<std::size_t>(m.IBC(i))] = m.VBC(i);
  }
  // shift = mean of (prescribed − P) over those nodes, or −mean P over all.
  double sum = 0.0;
  int count = 0;
  for (int n = 1; n <= nnp; ++n) {
    if (!prescribed[static_cast<std::size_t>(n)]) continue;
    sum += value[static_cast<std::size_t>(n)] - m.PPHYS(n);
    ++count;
  }
  if (count == 0) {
    for (int n = 1; n <= nnp; ++n) sum -= m.PPHYS(n);
    count = nnp;
  }
  if (count == 0) return;
  const double shift = sum / count;
  for (int n = 1; n <= nnp; ++n) m.PPHYS(n) += shift;
}

void recover_physical_pressure(Model& m, element::ShapeCache& cache, const schemes::SchemeConstants& sc,
                               std::ostream& res) {
  static ElementSamples samples;  // keeps its capacity from step to step
  pressure_samples(m, cache, sc, res, samples);
  recover_to_nodes(m, samples);
  level_pressure(m);
}

void form_pressure_times_density(const MeshData& mesh, Solution& sol) {
  const double rho = mesh.nel >= 1 ? mesh.MATERIAL(1).density : 0.0;
  for (int i = 1; i <= mesh.nnp; ++i) sol.ACTPRESS(i) = sol.PPHYS(i) * rho;
}

}  // namespace uvwp::post
