#include "section/developed_flow.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "section/section_newton.hpp"

namespace uvwp::section {

namespace {

// A quadrilateral at its 2 × 2 Gauss points.
using Element = SectionElement<4, 4>;
using GaussPoint = SectionGaussPoint<4>;
using Solver = SectionGalerkin<4, 4>;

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
      double ds[4], dt[4];
      GaussPoint& gp = el[p];
      for (int a = 0; a < 4; ++a) {
        gp.N[a] = 0.25 * (1.0 + cs[a] * ps) * (1.0 + ct[a] * pt);
        ds[a] = 0.25 * cs[a] * (1.0 + ct[a] * pt);
        dt[a] = 0.25 * ct[a] * (1.0 + cs[a] * ps);
      }
      const double det = plane_gradients(gp, ds, dt, q, x);
      positive += det > 0.0;
      negative += det < 0.0;
      gp.weight = std::abs(det);
    }
    check_unfolded(e, positive, negative, 4);
    elements.push_back(el);
  }
  return elements;
}

// The power-law flux |g|^(n−1)·g with |g|² regularised by ε² (a flux of
// finite slope where the gradient vanishes; exact for n = 1), and the energy,
// of m = |g|².
struct Law {
  double n;
  double eps2;
  double viscosity(double m) const { return std::pow(m + eps2, 0.5 * (n - 1.0)); }
  // 2·dη/d(|g|²), the tangent's term along g.
  double stiffness(double m, double eta) const { return n == 1.0 ? 0.0 : (n - 1.0) * eta / (m + eps2); }
  double energy(double m) const { return std::pow(m + eps2, 0.5 * (n + 1.0)) / (n + 1.0); }
};

// ∫ w dA, summed term by term.
double integral(const Solver& solver, const std::vector<double>& w) {
  double b = 0.0;
  for (std::size_t k = 0; k < solver.elements().size(); ++k)
    for (const GaussPoint& gp : solver.elements()[k])
      for (int c = 0; c < 4; ++c) b += gp.weight * gp.N[c] * w[solver.quads()[k][c]];
  return b;
}

// The profile on the section as given.
Profile solve(const Section& section, double n) {
  const std::size_t points = section.points.size();
  // Solved on the section scaled to a unit size (so the regularisation is
  // one fraction of the gradients of any section), and scaled back.
  const UnitSection unit = unit_section(section.points);
  const Solver solver(section.quads, section.no_slip, gauss_points(section, unit.points));
  const auto section_integral = [&](const std::vector<double>& w) { return integral(solver, w); };
  // |∇w|² is regularised by 1e-6 of its mean over the section: where the
  // gradient vanishes (a centre line, a corner) the viscosity of n < 1
  // would be infinite and Newton's steps would only creep; w changes by
  // some 3e-5 of itself.
  const auto law = [&](const std::vector<double>& w) {
    const double area = integral(solver, std::vector<double>(points, 1.0));
    return Law{n, 1e-6 * solver.gradient_integral(2.0, w) / area};
  };
  Profile profile = newton_profile(solver, points, n, Law{1.0, 0.0}, section_integral, law);
  const double scale = std::pow(unit.size, 1.0 + 1.0 / n);
  for (double& v : profile.w) v *= scale;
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
