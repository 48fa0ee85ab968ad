// The least-squares linear patch fit of point values to the nodes.
#include "post/patch_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uvwp::post {

void symmetric_eigen(double A[3][3], double d[3], double V[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) V[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = A[0][1] * A[0][1] + A[0][2] * A[0][2] + A[1][2] * A[1][2];
    const double diag = A[0][0] * A[0][0] + A[1][1] * A[1][1] + A[2][2] * A[2][2];
    // Both sums hold squares, so 1e-30 here is a ratio of about 1e-15 between entries. An all-zero
    // matrix leaves at once, with V the identity and d zero.
    if (off <= 1e-30 * diag || off == 0.0) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        // An entry that is already zero needs no rotation, and theta below would divide by it.
        if (A[p][q] == 0.0) continue;
        // The rotation in the (p, q) plane that zeroes A(p, q).
        const double theta = (A[q][q] - A[p][p]) / (2.0 * A[p][q]);
        // The smaller root of t² + 2·theta·t − 1 = 0, which keeps the angle within 45°. With A(p,
        // p) = A(q, q) = 2 and A(p, q) = 1, theta is 0 and t is 1, so the diagonal entries become
        // 1 and 3.
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {  // A ← A·J
          const double akp = A[k][p], akq = A[k][q];
          A[k][p] = c * akp - s * akq;
          A[k][q] = s * akp + c * akq;
        }
        // The rows are turned after the columns, on the values just written; only the two together
        // keep A symmetric with the same eigenvalues.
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
  // The eigenvalues are not sorted: d[i] belongs to column i of V.
  for (int i = 0; i < 3; ++i) d[i] = A[i][i];
}

NodePatches::NodePatches(const MeshData& m) : ncn_(m.ncn) {
  const std::size_t nnp = static_cast<std::size_t>(m.nnp), nel = static_cast<std::size_t>(m.nel);
  const std::size_t ncn = static_cast<std::size_t>(m.ncn);
  nodes_.resize(nel * ncn);
  for (int e = 1; e <= m.nel; ++e)
    for (int a = 1; a <= m.ncn; ++a)
      nodes_[static_cast<std::size_t>(e - 1) * ncn + static_cast<std::size_t>(a - 1)] = m.NODE(e, a);
  // The elements of every node, in ascending order.
  first_.assign(nnp + 2, 0);
  // Counts go one place up so that the running sum turns them into starts. If node 1 has two
  // elements and node 2 one, first_[2] = 2 and first_[3] = 1 become starts 0 and 2 for the nodes
  // and an end of 3.
  for (const int n : nodes_) ++first_[static_cast<std::size_t>(n) + 1];
  for (std::size_t n = 1; n <= nnp + 1; ++n) first_[n] += first_[n - 1];
  of_.resize(static_cast<std::size_t>(first_[nnp + 1]));
  // The write positions advance in a copy because first_ must keep the starts. Filling in element
  // order is what makes each node's list ascending.
  std::vector<int> next(first_.begin(), first_.end());
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    of_[static_cast<std::size_t>(next[static_cast<std::size_t>(nodes_[i])]++)] =
        static_cast<int>(i / ncn) + 1;
  stamp_.assign(nel + 1, 0);
}

void NodePatches::patch(int n, std::vector<int>& members) const {
  const std::size_t ncn = static_cast<std::size_t>(ncn_);
  auto elements_of = [&](int node, auto&& visit) {
    for (int i = first_[static_cast<std::size_t>(node)]; i < first_[static_cast<std::size_t>(node) + 1]; ++i)
      visit(of_[static_cast<std::size_t>(i)]);
  };
  members.clear();
  elements_of(n, [&](int e) {
    stamp_[static_cast<std::size_t>(e)] = n;
    members.push_back(e);
  });
  // Fixed before the loop below appends to members; a bound that grew with it would spread the
  // patch through the whole connected mesh.
  const std::size_t around = members.size();
  for (std::size_t i = 0; i < around; ++i) {
    const std::size_t base = static_cast<std::size_t>(members[i] - 1) * ncn;
    for (std::size_t a = 0; a < ncn; ++a)
      elements_of(nodes_[base + a], [&](int f) {
        // Neighbours usually share several nodes, and an element entered twice would have its
        // points counted twice in the fit.
        if (stamp_[static_cast<std::size_t>(f)] == n) return;
        stamp_[static_cast<std::size_t>(f)] = n;
        members.push_back(f);
      });
  }
}

void linear_fit(const PointSamples& s, const std::vector<int>& members, const double x0[3], double* out) {
  const std::size_t nf = static_cast<std::size_t>(s.fields), per = static_cast<std::size_t>(s.per_element);
  // out is first the zero result of an empty patch, then the sums, then the means, and only at the
  // end the fitted values.
  for (std::size_t f = 0; f < nf; ++f) out[f] = 0.0;
  if (members.empty() || per == 0) return;
  const double count = static_cast<double>(members.size() * per);
  auto each_point = [&](auto&& visit) {
    for (const int e : members)
      for (std::size_t i = static_cast<std::size_t>(e - 1) * per, end = i + per; i < end; ++i) visit(i);
  };
  // Centroid x̄ and mean values F̄ (in out).
  double xm[3] = {0.0, 0.0, 0.0};
  each_point([&](std::size_t i) {
    for (std::size_t a = 0; a < 3; ++a) xm[a] += s.x[3 * i + a];
    for (std::size_t f = 0; f < nf; ++f) out[f] += s.values[nf * i + f];
  });
  for (double& v : xm) v /= count;
  for (std::size_t f = 0; f < nf; ++f) out[f] /= count;
  // Normal equations M·g_f = r_f with M = Σ (x − x̄)(x − x̄)ᵀ, r_f = Σ (x − x̄)(F − F̄).
  double M[3][3] = {};
  // M depends on the points alone, so one decomposition serves all the fields and only the
  // right-hand side is kept per field, three entries each.
  std::vector<double> r(3 * nf, 0.0);
  // This needs a second pass, as the deviations use the finished centroid and means.
  each_point([&](std::size_t i) {
    const double dx[3] = {s.x[3 * i] - xm[0], s.x[3 * i + 1] - xm[1], s.x[3 * i + 2] - xm[2]};
    for (std::size_t a = 0; a < 3; ++a) {
      for (std::size_t f = 0; f < nf; ++f) r[3 * f + a] += dx[a] * (s.values[nf * i + f] - out[f]);
      for (std::size_t b = 0; b < 3; ++b) M[a][b] += dx[a] * dx[b];
    }
  });
  // g_f = Σ over the spread directions k of v_k·(v_k·r_f)/d_k.
  double d[3], V[3][3];
  symmetric_eigen(M, d, V);
  const double dmax = std::max({d[0], d[1], d[2]});
  for (std::size_t f = 0; f < nf; ++f) {
    const double* rf = &r[3 * f];
    double g[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      // With d = {4, 1, 0} the floor is 4e-10 and the third direction is dropped, which avoids a
      // division by zero. For a single point all d are 0, nothing passes, and the result is the
      // mean.
      if (!(d[k] > kSpreadFloor * dmax)) continue;
      const double vr = V[0][k] * rf[0] + V[1][k] * rf[1] + V[2][k] * rf[2];
      for (int a = 0; a < 3; ++a) g[a] += V[a][k] * vr / d[k];
    }
    // For points at x = 0 and 2 with values 1 and 5, the centroid is 1, the mean 3, M 2 and r 4,
    // so g = 2 and the fit at x0 = 2 is 3 + 2·1 = 5.
    out[f] = out[f] + g[0] * (x0[0] - xm[0]) + g[1] * (x0[1] - xm[1]) + g[2] * (x0[2] - xm[2]);
  }
}

std::vector<double> fit_to_nodes(const MeshData& m, const NodePatches& patches, const PointSamples& s) {
  const std::size_t nf = static_cast<std::size_t>(s.fields);
  std::vector<double> nodal(static_cast<std::size_t>(m.nnp) * nf, 0.0);
  std::vector<int> members;
  for (int n = 1; n <= m.nnp; ++n) {
    patches.patch(n, members);
    const double x0[3] = {m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)};
    // A node with no elements has an empty patch and gets zeros.
    linear_fit(s, members, x0, &nodal[static_cast<std::size_t>(n - 1) * nf]);
  }
  return nodal;
}

}  // namespace uvwp::post
