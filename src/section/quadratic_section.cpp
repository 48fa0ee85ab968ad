#include "section/quadratic_section.hpp"

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace uvwp::section {

namespace {

// The parameters of the 9 points, in their order.
constexpr int kAt[9][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};

// The quadratic Lagrange polynomial on -1, 0, 1 of the point at k, and its derivative.
double lagrange(double x, int k) {
  return k < 0 ? 0.5 * x * (x - 1.0) : k > 0 ? 0.5 * x * (x + 1.0) : 1.0 - x * x;
}
double derivative(double x, int k) { return k < 0 ? x - 0.5 : k > 0 ? x + 0.5 : -2.0 * x; }

void check_points(const QuadraticSection& s) {
  for (std::size_t e = 0; e < s.quads.size(); ++e)
    for (const std::size_t a : s.quads[e])
      if (a >= s.points.size())
        throw SectionError("quadrilateral " + std::to_string(e + 1) + " names point " + std::to_string(a) +
                           " of " + std::to_string(s.points.size()));
}

}  // namespace

Section split_quadratic_section(const QuadraticSection& section, int m) {
  check_points(section);
  Section fine;
  fine.points = section.points;
  fine.no_slip = section.no_slip;
  const int n = 2 * m;  // lattice intervals along each side
  // The 2m + 1 points of an edge, from its lower-numbered corner, made once.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> edges;
  auto edge_point = [&](std::size_t a, std::size_t b, std::size_t mid, int k) {  // k of n from a towards b
    const bool from_a = a < b;
    const std::size_t lo = from_a ? a : b, hi = from_a ? b : a;
    auto [it, fresh] = edges.try_emplace({lo, hi});
    std::vector<std::size_t>& along = it->second;
    if (fresh) {
      along.assign(static_cast<std::size_t>(n + 1), 0);
      along[0] = lo, along[static_cast<std::size_t>(m)] = mid, along[static_cast<std::size_t>(n)] = hi;
      const bool held = section.no_slip[lo] && section.no_slip[mid] && section.no_slip[hi];
      for (int j = 1; j < n; ++j) {
        if (j == m) continue;
        const double x = -1.0 + double(j) / m;
        std::array<double, 2> p{};
        for (int c = 0; c < 2; ++c)
          p[c] = lagrange(x, -1) * section.points[lo][c] + lagrange(x, 0) * section.points[mid][c] +
                 lagrange(x, 1) * section.points[hi][c];
        along[static_cast<std::size_t>(j)] = fine.points.size();
        fine.points.push_back(p);
        fine.no_slip.push_back(held);
      }
    }
    return along[static_cast<std::size_t>(from_a ? k : n - k)];
  };
  for (const Quad9& q : section.quads) {
    std::vector<std::size_t> at(static_cast<std::size_t>((n + 1) * (n + 1)));
    auto index = [&](int i, int j) -> std::size_t& { return at[static_cast<std::size_t>(i + (n + 1) * j)]; };
    for (int k = 0; k <= n; ++k) {
      index(k, 0) = edge_point(q[0], q[1], q[4], k);
      index(n, k) = edge_point(q[1], q[2], q[5], k);
      index(n - k, n) = edge_point(q[2], q[3], q[6], k);
      index(0, n - k) = edge_point(q[3], q[0], q[7], k);
    }
    index(m, m) = q[8];
    for (int j = 1; j < n; ++j)
      for (int i = 1; i < n; ++i) {
        if (i == m && j == m) continue;
        const double s = -1.0 + double(i) / m, t = -1.0 + double(j) / m;
        std::array<double, 2> p{};
        for (int a = 0; a < 9; ++a) {
          const double N = lagrange(s, kAt[a][0]) * lagrange(t, kAt[a][1]);
          for (int c = 0; c < 2; ++c) p[c] += N * section.points[q[a]][c];
        }
        index(i, j) = fine.points.size();
        fine.points.push_back(p);
        fine.no_slip.push_back(false);
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        fine.quads.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)});
  }
  return fine;
}

Profile developed_profile(const QuadraticSection& section, double n) {
  if (section.no_slip.size() != section.points.size())
    throw SectionError("the cross-section's no-slip marks do not match its points");
  // Each quadrilateral is 2 × 2 bilinear ones at its own points: split as
  // those would be.
  const int m = section_split(4 * section.quads.size());
  Profile p = developed_profile(split_quadratic_section(section, m), n);
  p.w.resize(section.points.size());
  p.split = m;
  return p;
}

double biquadratic_flux(const QuadraticSection& section, const std::vector<double>& w) {
  check_points(section);
  const double g = std::sqrt(0.6);
  const double at[3] = {-g, 0.0, g}, weight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  double q = 0.0;
  for (const Quad9& quad : section.quads)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double s = at[i], t = at[j];
        double J[2][2] = {}, wg = 0.0;
        for (int a = 0; a < 9; ++a) {
          const double ls = lagrange(s, kAt[a][0]), lt = lagrange(t, kAt[a][1]);
          const double ds = derivative(s, kAt[a][0]) * lt, dt = ls * derivative(t, kAt[a][1]);
          const auto& x = section.points[quad[a]];
          for (int c = 0; c < 2; ++c) {
            J[0][c] += ds * x[c];
            J[1][c] += dt * x[c];
          }
          wg += ls * lt * w[quad[a]];
        }
        q += weight[i] * weight[j] * std::abs(J[0][0] * J[1][1] - J[0][1] * J[1][0]) * wg;
      }
  return q;
}

std::array<std::array<std::size_t, 4>, 4> quarters(const Quad9& q) {
  return {{{q[0], q[4], q[8], q[7]},
           {q[4], q[1], q[5], q[8]},
           {q[8], q[5], q[2], q[6]},
           {q[7], q[8], q[6], q[3]}}};
}

}  // namespace uvwp::section
