#include "section/developed_flow.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "section/section_unknowns.hpp"

namespace uvwp::section {

namespace {

// A quadrilateral at one of its 2 × 2 Gauss points: the shape functions, their
// gradients in the plane and the weight |det J|.
struct GaussPoint {
  double N[4];
  double dx[4], dy[4];
  double weight;
};
using Element = std::array<GaussPoint, 4>;

std::vector<Element> gauss_points(const Section& s, const std::vector<std::array<double, 2>>& x) {
  static constexpr double cs[4] = {-1.0, 1.0, 1.0, -1.0}, ct[4] = {-1.0, -1.0, 1.0, 1.0};
  const double g = 1.0 / std::sqrt(3.0);
  std::vector<Element> elements;
  elements.reserve(s.quads.size());
  for (std::size_t e = 0; e < s.quads.size(); ++e) {
    const auto& q = s.quads[e];
    for (const std::size_t a : q)
      if (a >= x.size())
        throw SectionError("quadrilateral " + std::to_string(e + 1) + " names point " + std::to_string(a) +
                           " of " + std::to_string(x.size()));
    Element el{};
    int positive = 0, negative = 0;
    for (int p = 0; p < 4; ++p) {
      const double ps = cs[p] * g, pt = ct[p] * g;
      double ds[4], dt[4], J[2][2] = {};
      GaussPoint& gp = el[p];
      for (int a = 0; a < 4; ++a) {
        gp.N[a] = 0.25 * (1.0 + cs[a] * ps) * (1.0 + ct[a] * pt);
        ds[a] = 0.25 * cs[a] * (1.0 + ct[a] * pt);
        dt[a] = 0.25 * ct[a] * (1.0 + cs[a] * ps);
        for (int c = 0; c < 2; ++c) {
          J[0][c] += ds[a] * x[q[a]][c];
          J[1][c] += dt[a] * x[q[a]][c];
        }
      }
      const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
      positive += det > 0.0;
      negative += det < 0.0;
      for (int a = 0; a < 4; ++a) {
        gp.dx[a] = (J[1][1] * ds[a] - J[0][1] * dt[a]) / det;
        gp.dy[a] = (-J[1][0] * ds[a] + J[0][0] * dt[a]) / det;
      }
      gp.weight = std::abs(det);
    }
    if (positive != 4 && negative != 4)
      throw SectionError("quadrilateral " + std::to_string(e + 1) +
                         " of the cross-section is folded or degenerate");
    elements.push_back(el);
  }
  return elements;
}

// The power-law flux |g|^(n−1)·g with |g|² regularised by ε² (a flux of
// finite slope where the gradient vanishes; exact for n = 1), and the energy.
struct Law {
  double n;
  double eps2;
  double viscosity(double m) const { return std::pow(m, 0.5 * (n - 1.0)); }
  double energy(double m) const { return std::pow(m, 0.5 * (n + 1.0)) / (n + 1.0); }
};

struct Gradient {
  double gx, gy;
};
Gradient gradient_at(const GaussPoint& gp, const std::array<std::size_t, 4>& q,
                     const std::vector<double>& w) {
  Gradient g{0.0, 0.0};
  for (int a = 0; a < 4; ++a) {
    g.gx += gp.dx[a] * w[q[a]];
    g.gy += gp.dy[a] * w[q[a]];
  }
  return g;
}

class Solver {
 public:
  Solver(const Section& s, const std::vector<std::array<double, 2>>& x)
      : s_(s), elements_(gauss_points(s, x)), numbering_(section_unknowns(s.quads, s.no_slip)) {}

  std::size_t unknowns() const { return numbering_.first.size(); }

  // ∫ |∇w|^power dA and ∫ w dA.
  double gradient_integral(double power, const std::vector<double>& w) const {
    double a = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, s_.quads[k], w);
        a += gp.weight * std::pow(g.gx * g.gx + g.gy * g.gy, 0.5 * power);
      }
    return a;
  }
  double integral(const std::vector<double>& w) const {
    double b = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      for (const GaussPoint& gp : elements_[k])
        for (int c = 0; c < 4; ++c) b += gp.weight * gp.N[c] * w[s_.quads[k][c]];
    return b;
  }

  // E(w) for the law, and the residual ∂E/∂w at the free points.
  double energy(const Law& law, const std::vector<double>& w) const {
    double e = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      const auto& q = s_.quads[k];
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, q, w);
        double wg = 0.0;
        for (int a = 0; a < 4; ++a) wg += gp.N[a] * w[q[a]];
        e += gp.weight * (law.energy(g.gx * g.gx + g.gy * g.gy + law.eps2) - wg);
      }
    }
    return e;
  }

  // Assembles the tangent of the residual and the residual at w.
  void assemble(const Law& law, const std::vector<double>& w, EnvelopeMatrix& K,
                std::vector<double>& r) const {
    K.zero();
    std::fill(r.begin(), r.end(), 0.0);
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      const auto& q = s_.quads[k];
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, q, w);
        const double m = g.gx * g.gx + g.gy * g.gy + law.eps2;
        const double eta = law.viscosity(m);
        const double stiff = law.n == 1.0 ? 0.0 : (law.n - 1.0) * eta / m;  // 2·dη/d(|g|²)
        for (int a = 0; a < 4; ++a) {
          const std::size_t i = numbering_.unknown[q[a]];
          if (i == kFixed) continue;
          const double ga = g.gx * gp.dx[a] + g.gy * gp.dy[a];
          r[i] += gp.weight * (eta * ga - gp.N[a]);
          for (int b = 0; b < 4; ++b) {
            const std::size_t j = numbering_.unknown[q[b]];
            if (j == kFixed || j > i) continue;
            const double gb = g.gx * gp.dx[b] + g.gy * gp.dy[b];
            K.at(i, j) += gp.weight * (eta * (gp.dx[a] * gp.dx[b] + gp.dy[a] * gp.dy[b]) + stiff * ga * gb);
          }
        }
      }
    }
  }

  // w + alpha·step at the free points.
  std::vector<double> moved(const std::vector<double>& w, const std::vector<double>& step,
                            double alpha) const {
    std::vector<double> v = w;
    for (std::size_t p = 0; p < w.size(); ++p)
      if (numbering_.unknown[p] != kFixed) v[p] = w[p] + alpha * step[numbering_.unknown[p]];
    return v;
  }

  const std::vector<std::size_t>& first() const { return numbering_.first; }

 private:
  static constexpr std::size_t kFixed = SectionUnknowns::kFixed;
  const Section& s_;
  std::vector<Element> elements_;
  SectionUnknowns numbering_;
};

double largest(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::abs(x));
  return m;
}

// The profile on the section as given.
Profile solve(const Section& section, double n) {
  const std::size_t points = section.points.size();
  // Solved on the section scaled to a unit size L (so the regularisation is
  // one fraction of the gradients of any section), and scaled back: the
  // solution for G = K = 1 on the section of size L is L^(1 + 1/n) times
  // that on the unit section.
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const auto& p : section.points)
    for (int c = 0; c < 2; ++c) {
      lo[c] = std::min(lo[c], p[c]);
      hi[c] = std::max(hi[c], p[c]);
    }
  const double size = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  if (!(size > 0.0) || !std::isfinite(size)) throw SectionError("the cross-section has no extent");
  std::vector<std::array<double, 2>> unit(points);
  for (std::size_t p = 0; p < points; ++p)
    for (int c = 0; c < 2; ++c) unit[p][c] = (section.points[p][c] - lo[c]) / size;

  Solver solver(section, unit);
  EnvelopeMatrix K(solver.first());
  std::vector<double> r(solver.unknowns()), w(points, 0.0);
  Profile profile;

  // The Newtonian shape: one linear solve.
  const Law newtonian{1.0, 0.0};
  solver.assemble(newtonian, w, K, r);
  K.factor();
  for (double& v : r) v = -v;
  K.solve(r);
  w = solver.moved(w, r, 1.0);
  profile.iterations = 1;

  if (n != 1.0) {
    // The multiple c·w of the Newtonian shape of least energy for the law:
    // E(c·w) = c^(n+1)·A/(n+1) − c·B gives c = (B/A)^(1/n), with
    // A = ∫ |∇w|^(n+1) dA and B = ∫ w dA.
    const double A = solver.gradient_integral(n + 1.0, w), B = solver.integral(w);
    if (A > 0.0 && B > 0.0) {
      const double c = std::pow(B / A, 1.0 / n);
      for (double& v : w) v *= c;
    }
    // |∇w|² is regularised by 1e-6 of its mean over the section: where the
    // gradient vanishes (a centre line, a corner) the viscosity of n < 1
    // would be infinite and Newton's steps would only creep; w changes by
    // some 3e-5 of itself.
    const double area = solver.integral(std::vector<double>(points, 1.0));
    const Law law{n, 1e-6 * solver.gradient_integral(2.0, w) / area};
    double e = solver.energy(law, w);
    for (;;) {
      if (profile.iterations > 200)
        throw SectionError("the developed profile of power-law index " + std::to_string(n) +
                           " did not converge in 200 Newton steps");
      solver.assemble(law, w, K, r);
      K.factor();
      std::vector<double> step = r;
      double slope = 0.0;
      for (std::size_t i = 0; i < step.size(); ++i) step[i] = -step[i];
      K.solve(step);
      for (std::size_t i = 0; i < step.size(); ++i) slope += r[i] * step[i];
      // The step, halved until E decreases enough (with its round-off
      // allowed for).
      double alpha = 1.0;
      bool decreased = false;
      for (int halvings = 0; halvings <= 40 && !decreased; ++halvings) {
        std::vector<double> next = solver.moved(w, step, alpha);
        const double e_next = solver.energy(law, next);
        if (e_next <= e + 1e-4 * alpha * slope + 1e-13 * std::abs(e)) {
          decreased = true;
          w = std::move(next);
          e = e_next;
        } else {
          alpha *= 0.5;
        }
      }
      ++profile.iterations;
      // Without a decrease the step is round-off, or Newton has failed.
      if (!decreased && largest(step) > 1e-8 * largest(w))
        throw SectionError("the developed profile of power-law index " + std::to_string(n) +
                           ": Newton's steps no longer lower its energy");
      if (!decreased || alpha * largest(step) <= kProfileTolerance * largest(w)) break;
    }
  }
  const double scale = std::pow(size, 1.0 + 1.0 / n);
  for (double& v : w) v *= scale;
  profile.w = std::move(w);
  return profile;
}

}  // namespace

int section_split(std::size_t quads) {
  int split = kSectionSplit;
  while (split > 1 && quads * split * split > kSplitQuads) --split;
  return split;
}

Section split_section(const Section& section, int split) {
  Section fine;
  fine.points = section.points;
  fine.no_slip = section.no_slip;
  const std::size_t points = section.points.size();
  for (const auto& q : section.quads)
    for (const std::size_t a : q)
      if (a >= points) return section;  // refused by the solve, naming the quadrilateral
  // The points inside each edge, from its lower-numbered end; an edge between
  // two no-slip points is no-slip all along.
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> edge_start;
  const std::size_t inner = static_cast<std::size_t>(split - 1);
  auto edge_point = [&](std::size_t a, std::size_t b, int k) {  // point k of split − 1 from a towards b
    const auto key = std::minmax(a, b);
    auto [it, fresh] = edge_start.try_emplace({key.first, key.second}, fine.points.size());
    if (fresh)
      for (int j = 1; j < split; ++j) {
        const double t = double(j) / split;
        const auto& x = section.points[key.first];
        const auto& y = section.points[key.second];
        fine.points.push_back({x[0] + t * (y[0] - x[0]), x[1] + t * (y[1] - x[1])});
        fine.no_slip.push_back(section.no_slip[key.first] && section.no_slip[key.second]);
      }
    const std::size_t j =
        a == key.first ? static_cast<std::size_t>(k - 1) : inner - static_cast<std::size_t>(k);
    return it->second + j;
  };
  for (const auto& q : section.quads) {
    // The (split + 1)² points of the quadrilateral on its bilinear map.
    std::vector<std::size_t> at((split + 1) * (split + 1));
    auto index = [&](int i, int j) -> std::size_t& { return at[i + (split + 1) * j]; };
    index(0, 0) = q[0], index(split, 0) = q[1], index(split, split) = q[2], index(0, split) = q[3];
    for (int k = 1; k < split; ++k) {
      index(k, 0) = edge_point(q[0], q[1], k);
      index(split, k) = edge_point(q[1], q[2], k);
      index(split - k, split) = edge_point(q[2], q[3], k);
      index(0, split - k) = edge_point(q[3], q[0], k);
    }
    for (int j = 1; j < split; ++j)
      for (int i = 1; i < split; ++i) {
        const double u = double(i) / split, v = double(j) / split;
        std::array<double, 2> x{};
        for (int c = 0; c < 2; ++c)
          x[c] = (1 - u) * (1 - v) * section.points[q[0]][c] + u * (1 - v) * section.points[q[1]][c] +
                 u * v * section.points[q[2]][c] + (1 - u) * v * section.points[q[3]][c];
        index(i, j) = fine.points.size();
        fine.points.push_back(x);
        fine.no_slip.push_back(false);
      }
    for (int j = 0; j < split; ++j)
      for (int i = 0; i < split; ++i)
        fine.quads.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)});
  }
  return fine;
}

Profile developed_profile(const Section& section, double n) {
  if (!(n > 0.0)) throw SectionError("the power-law index must be positive");
  if (section.no_slip.size() != section.points.size())
    throw SectionError("the cross-section's no-slip marks do not match its points");
  if (std::find(section.no_slip.begin(), section.no_slip.end(), true) == section.no_slip.end())
    throw SectionError("the cross-section has no no-slip point: its developed flow is unbounded");
  gauss_points(section, section.points);  // refuses a folded quadrilateral by its own number
  const int split = section_split(section.quads.size());
  Profile p = solve(split == 1 ? section : split_section(section, split), n);
  p.w.resize(section.points.size());
  p.split = split;
  return p;
}

double section_flux(const Section& section, const std::vector<double>& w) {
  const std::vector<Element> elements = gauss_points(section, section.points);
  double q = 0.0;
  for (std::size_t k = 0; k < elements.size(); ++k)
    for (const GaussPoint& gp : elements[k]) {
      double wg = 0.0;
      for (int a = 0; a < 4; ++a) wg += gp.N[a] * w[section.quads[k][a]];
      q += gp.weight * wg;
    }
  return q;
}

}  // namespace uvwp::section
