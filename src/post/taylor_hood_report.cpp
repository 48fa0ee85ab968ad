#include "post/taylor_hood_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "boundary/quad9_face.hpp"
#include "model/axis.hpp"
#include "post/face_nodes.hpp"
#include "post/node_owners.hpp"
#include "post/node_shares.hpp"
#include "schemes/pressure_tractions.hpp"

namespace uvwp::post {

namespace {

using Nodes9 = std::array<int, boundary::kFace9Nodes>;

// The stress of the recovered field at a point of a face.
void stress_at(const NodalFields& fields, const Nodes9& nodes, const boundary::Face9Point& q,
               double s[3][3]) {
  const int row[6] = {0, 1, 2, 0, 0, 1}, col[6] = {0, 1, 2, 1, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s[i][j] = 0.0;
  for (std::size_t a = 0; a < nodes.size(); ++a)
    for (int k = 0; k < 6; ++k) s[row[k]][col[k]] += q.N[a] * fields.sigma(nodes[a], k + 1);
  for (int k = 3; k < 6; ++k) s[col[k]][row[k]] = s[row[k]][col[k]];
}

// σ·n into t, and the size of its part along the face.
double wall_shear(const double s[3][3], const boundary::Point& n, double t[3]) {
  for (int a = 0; a < 3; ++a) t[a] = s[a][0] * n[0] + s[a][1] * n[1] + s[a][2] * n[2];
  const double tn = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
  return std::hypot(t[0] - tn * n[0], t[1] - tn * n[1], t[2] - tn * n[2]);
}

// The larger of a and b, and a NaN if either is one.
double larger(double a, double b) { return std::isnan(b) || b > a ? b : a; }

// A node's share of its group's faces that is round-off of the group's area:
// with icoord = 1 a node on the axis, whose quadratic shape function weighs
// ∫ N·r = 0 along the radius. Its direction is no direction, and a wall
// shear by it no stress.
bool absent(double share, double group_area) { return !(std::abs(share) > 1e-12 * group_area); }

// The mass matrix of a group's faces, ∮ N_a·N_b dA (with the flow-rate
// weight), face by face over the group's nodes numbered 0..nodes − 1.
class FaceMass {
 public:
  explicit FaceMass(std::size_t nodes) : diagonal_(nodes, 0.0) {}
  void add_face(const std::array<std::size_t, boundary::kFace9Nodes>& index, const boundary::Face9Point& q,
                double w_dA) {
    if (faces_.empty() || faces_.back().index != index) faces_.push_back({index, {}});
    Local& f = faces_.back();
    for (std::size_t a = 0; a < index.size(); ++a)
      for (std::size_t b = 0; b < index.size(); ++b) f.M[a][b] += w_dA * q.N[a] * q.N[b];
  }
  // Once every face is added.
  void finish() {
    for (const Local& f : faces_)
      for (std::size_t a = 0; a < f.index.size(); ++a) diagonal_[f.index[a]] += f.M[a][a];
  }
  void apply(const std::vector<double>& x, std::vector<double>& y) const {
    std::fill(y.begin(), y.end(), 0.0);
    for (const Local& f : faces_)
      for (std::size_t a = 0; a < f.index.size(); ++a) {
        double sum = 0.0;
        for (std::size_t b = 0; b < f.index.size(); ++b) sum += f.M[a][b] * x[f.index[b]];
        y[f.index[a]] += sum;
      }
  }
  // M·x = b by conjugate gradients with M's diagonal as preconditioner (the
  // mass matrix is well conditioned: a few dozen iterations), to round-off.
  std::vector<double> solve(const std::vector<double>& b) const {
    const std::size_t n = b.size();
    std::vector<double> x(n, 0.0), r(b), z(n), p(n), q(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = diagonal_[i] > 0.0 ? r[i] / diagonal_[i] : 0.0;
    p = z;
    double rz = dot(r, z);
    const double stop = 1e-30 * rz;
    for (std::size_t it = 0; it < 4 * n + 100 && rz > stop; ++it) {
      apply(p, q);
      const double pq = dot(p, q);
      if (!(pq > 0.0)) break;
      const double alpha = rz / pq;
      for (std::size_t i = 0; i < n; ++i) {
        x[i] += alpha * p[i];
        r[i] -= alpha * q[i];
        z[i] = diagonal_[i] > 0.0 ? r[i] / diagonal_[i] : 0.0;
      }
      const double next = dot(r, z);
      for (std::size_t i = 0; i < n; ++i) p[i] = z[i] + next / rz * p[i];
      rz = next;
    }
    return x;
  }

 private:
  static double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
  }
  struct Local {
    std::array<std::size_t, boundary::kFace9Nodes> index;
    double M[boundary::kFace9Nodes][boundary::kFace9Nodes];
  };
  std::vector<Local> faces_;
  std::vector<double> diagonal_;
};

}  // namespace

std::vector<GroupResult> evaluate_groups_hex27(const Model& m, const NodalFields& fields,
                                               const std::vector<BoundaryGroup>& groups, double p_ref) {
  const FaceNodes faces(m);
  const FlowRateWeight weight(m, m);
  const boundary::Gauss3 rule = boundary::gauss_3();
  std::vector<GroupResult> results;
  for (const BoundaryGroup& group : groups) {
    GroupResult r;
    r.name = group.name;
    double pressure = 0.0, shear = 0.0;
    for (const Face& f : group.faces) {
      const Nodes9 nodes = faces.of(f);
      const boundary::Face9Points x = faces.points(nodes);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const boundary::Face9Point q = boundary::face9_point(x, rule.point[i], rule.point[j]);
          double u[3] = {0.0, 0.0, 0.0};
          for (std::size_t a = 0; a < nodes.size(); ++a)
            for (int c = 0; c < 3; ++c) u[c] += q.N[a] * m.VEL(c * m.nnp + nodes[a]);
          const double w = rule.weight[i] * rule.weight[j] * weight(q.x[0]);
          // u·(∂x/∂s × ∂x/∂t) = u·n dA per ds·dt.
          r.flow_rate += w * (u[0] * q.dA[0] + u[1] * q.dA[1] + u[2] * q.dA[2]);
          // A degenerate point adds nothing; one whose arithmetic overflowed
          // adds its NaN or Inf, which stops the report.
          const double dA = boundary::length(q.dA);
          if (dA == 0.0) continue;
          const boundary::Point n = boundary::divided(q.dA, dA);
          double p = 0.0;
          for (std::size_t a = 0; a < 4; ++a) p += q.corner[a] * m.ACTPRESS(f[a]);
          double s[3][3], t[3];
          stress_at(fields, nodes, q, s);
          const double tau = wall_shear(s, n, t);
          const double wdA = w * dA;
          r.area += wdA;
          pressure += p * wdA;
          for (int a = 0; a < 3; ++a) r.force[a] += t[a] * wdA;
          shear += tau * wdA;
          r.max_wall_shear_stress = larger(r.max_wall_shear_stress, tau);
          boundary::Point relative, extra;
          for (std::size_t a = 0; a < 3; ++a) {
            relative[a] = t[a] + p_ref * n[a];
            extra[a] = t[a] + p * n[a];
          }
          r.traction += boundary::length(relative) * wdA;
          r.extra_traction += boundary::length(extra) * wdA;
        }
      // The largest wall shear at the nodes too, where a wall's is largest
      // at its edges' middles.
      for (int a = 0; a < boundary::kFace9Nodes; ++a) {
        const boundary::Face9Point q = boundary::face9_point(x, boundary::kFace9S[a], boundary::kFace9T[a]);
        const double dA = boundary::length(q.dA);
        if (dA == 0.0) continue;
        double s[3][3], t[3];
        stress_at(fields, nodes, q, s);
        r.max_wall_shear_stress =
            larger(r.max_wall_shear_stress, wall_shear(s, boundary::divided(q.dA, dA), t));
      }
    }
    // Over a revolution the radial and hoop parts of the force cancel.
    if (axisymmetric(m)) r.force[0] = r.force[2] = 0.0;
    if (r.area > 0.0) {
      r.mean_pressure = pressure / r.area;
      r.mean_wall_shear_stress = shear / r.area;
    }
    results.push_back(r);
  }
  return results;
}

namespace {

// The largest |τ| at the nodes of the traction τ whose consistent nodal
// forces over the group's faces are `part` (by node, in the order of
// `shares`).
double largest_traction(const Model& m, const FaceNodes& faces, const BoundaryGroup& group,
                        const std::map<int, NodeShare>& shares, const std::vector<double> (&part)[3]) {
  std::map<int, std::size_t> index;
  for (const auto& [n, s] : shares) index.emplace(n, index.size());
  const FlowRateWeight weight(m, m);
  const boundary::Gauss3 rule = boundary::gauss_3();
  FaceMass mass(index.size());
  for (const Face& f : group.faces) {
    const Nodes9 nodes = faces.of(f);
    const boundary::Face9Points x = faces.points(nodes);
    std::array<std::size_t, boundary::kFace9Nodes> local{};
    for (std::size_t a = 0; a < nodes.size(); ++a) local[a] = index.at(nodes[a]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const boundary::Face9Point q = boundary::face9_point(x, rule.point[i], rule.point[j]);
        mass.add_face(local, q, rule.weight[i] * rule.weight[j] * weight(q.x[0]) * boundary::length(q.dA));
      }
  }
  mass.finish();
  std::vector<double> tau[3];
  for (std::size_t c = 0; c < 3; ++c) tau[c] = mass.solve(part[c]);
  double largest = 0.0;
  for (std::size_t i = 0; i < index.size(); ++i)
    largest = larger(largest, std::hypot(tau[0][i], tau[1][i], tau[2][i]));
  return largest;
}

}  // namespace

std::vector<GroupResult> report_groups_hex27(const Model& m, const NodalFields& fields,
                                             const std::vector<BoundaryGroup>& groups,
                                             const SteadyResidual& residual) {
  std::vector<GroupResult> results = evaluate_groups_hex27(m, fields, groups, 0.0);
  const std::vector<FaceKind> kinds = group_kinds(m, groups);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    GroupResult& r = results[g];
    r.wall_shear = kinds[g] == FaceKind::Wall || kinds[g] == FaceKind::MovingWall;
    r.kind = kind_name(kinds[g], r.flow_rate);
    if (!r.wall_shear) r.mean_wall_shear_stress = r.max_wall_shear_stress = 0.0;
  }
  if (!residual.formed) return results;
  const FaceNodes faces(m);
  const auto nine = [&](const Face& f) { return faces.of(f); };
  const std::vector<int> force_owner = owners(groups, kinds, m.nnp, force_rank, nine);
  const std::vector<int> flux_owner = owners(groups, kinds, m.nnp, flux_rank, nine);
  // The pressure records, not NCOD: the p equations of the nodes that are no
  // corner are prescribed while a step is solved.
  std::vector<char> pressure_given(static_cast<std::size_t>(m.nnp) + 1, 0);
  std::vector<double> pressure_value(static_cast<std::size_t>(m.nnp) + 1, 0.0);
  for (int i = 1; i <= m.nbc; ++i)
    if (m.JBC(i) == 4 && m.IBC(i) >= 1 && m.IBC(i) <= m.nnp) {
      pressure_given[static_cast<std::size_t>(m.IBC(i))] = 1;
      pressure_value[static_cast<std::size_t>(m.IBC(i))] = m.VBC(i);
    }
  const schemes::PressureTractions tractions(m, m, m);
  const FlowRateWeight weight(m, m);
  const boundary::Gauss3 rule = boundary::gauss_3();
  const double rho = residual.density;
  const std::size_t nodes = static_cast<std::size_t>(m.nnp) + 1;
  std::vector<std::map<int, NodeShare>> shares(groups.size());
  std::vector<NodeShare> all(nodes);
  std::vector<double> pressure(groups.size(), 0.0), area(groups.size(), 0.0);
  std::vector<char> prescribed(groups.size(), 0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    bool given = !groups[g].faces.empty();
    for (const Face& f : groups[g].faces) {
      for (const int n : f) given = given && pressure_given[static_cast<std::size_t>(n)] != 0;
      const Nodes9 face = faces.of(f);
      const boundary::Face9Points x = faces.points(face);
      // The pressure that pushes on the face: the traction's where it takes
      // one, else the solved one.
      const bool traction = tractions.takes(f);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const boundary::Face9Point q = boundary::face9_point(x, rule.point[i], rule.point[j]);
          const double w = rule.weight[i] * rule.weight[j] * weight(q.x[0]), dA = boundary::length(q.dA);
          double p = 0.0, push = 0.0;
          for (std::size_t a = 0; a < 4; ++a) {
            p += q.corner[a] * m.VEL(3 * m.nnp + f[a]);
            push += q.corner[a] * pressure_value[static_cast<std::size_t>(f[a])];
          }
          if (!traction) push = p;
          area[g] += w * dA;
          pressure[g] += w * rho * p * dA;
          for (std::size_t a = 0; a < face.size(); ++a)
            shares[g][face[a]].add_point(w * q.N[a], dA, q.dA, rho, push);
        }
    }
    prescribed[g] = given ? 1 : 0;
    add_shares(shares[g], all);
  }
  // The residual holds the pressure's force −∮ N·ρ·p·n dA of every face on
  // the node (of a face that takes a traction, the traction's −∮ N·ρ·P·n dA);
  // what is left when it is taken off, the viscous stress's part,
  // is split as in the 8-node report: a symmetry plane takes its component
  // along the plane's normal, the group that takes the node the rest.
  std::vector<std::array<double, 3>> rest(nodes, {0.0, 0.0, 0.0});
  for (std::size_t n = 1; n < nodes; ++n)
    for (std::size_t c = 0; c < 3; ++c) rest[n][c] = residual.force[n][c] + all[n].pressure[c];
  const std::vector<std::map<int, std::array<double, 3>>> normal_part =
      symmetry_parts(shares, kinds, area, absent, rest);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    GroupResult& r = results[g];
    r.continuity_flux = continuity_flux(r.flow_rate, shares[g], flux_owner, g, residual.flux);
    if (prescribed[g] && area[g] > 0.0) r.mean_pressure = pressure[g] / area[g];
    // The force and, from the nodal forces' parts along the group's faces,
    // the wall shear: the mean Σ |part| / A, the largest that of the
    // traction whose consistent forces the parts are (the solution τ of
    // M·τ = part, M the faces' mass matrix), at the nodes.
    double shear = 0.0;
    std::vector<double> part[3];
    for (auto& v : part) v.assign(shares[g].size(), 0.0);
    std::size_t k = 0;
    for (int c = 0; c < 3; ++c) r.force[c] = 0.0;
    for (auto it_node = shares[g].begin(); it_node != shares[g].end(); ++it_node, ++k) {
      const auto& [n, s] = *it_node;
      const bool own = force_owner[static_cast<std::size_t>(n)] == static_cast<int>(g);
      double t[3];
      for (std::size_t c = 0; c < 3; ++c) {
        t[c] = -s.pressure[c] + (own ? rest[static_cast<std::size_t>(n)][c] : 0.0);
        if (const auto it = normal_part[g].find(n); it != normal_part[g].end()) t[c] += it->second[c];
        r.force[c] += t[c];
      }
      // With icoord = 1 the shear lies in the meridian plane: the layer's z
      // stands for the angle.
      if (axisymmetric(m)) t[2] = 0.0;
      const double normal_z = axisymmetric(m) ? 0.0 : s.normal[2];
      const double nl = std::hypot(s.normal[0], s.normal[1], normal_z);
      if (absent(nl, area[g]) || absent(s.area, area[g])) continue;
      const double e[3] = {s.normal[0] / nl, s.normal[1] / nl, normal_z / nl};
      const double tn = t[0] * e[0] + t[1] * e[1] + t[2] * e[2];
      const double tangential = std::hypot(t[0] - tn * e[0], t[1] - tn * e[1], t[2] - tn * e[2]);
      shear += tangential;
      for (std::size_t c = 0; c < 3; ++c) part[c][k] = t[c] - tn * e[c];
    }
    if (axisymmetric(m)) r.force[0] = r.force[2] = 0.0;
    r.mean_wall_shear_stress = r.wall_shear && r.area > 0.0 ? shear / r.area : 0.0;
    r.max_wall_shear_stress = r.wall_shear ? largest_traction(m, faces, groups[g], shares[g], part) : 0.0;
  }
  return results;
}

}  // namespace uvwp::post
