#include "section/quadratic_section.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "section/section_newton.hpp"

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

// The 3 × 3 Gauss rule on [-1, 1]².
const double kGauss = std::sqrt(0.6);
constexpr double kGaussWeight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};

// A quadrilateral at its 3 × 3 Gauss points.
using Element = SectionElement<9, 9>;
using GaussPoint = SectionGaussPoint<9>;
using Solver = SectionGalerkin<9, 9>;

std::vector<Element> gauss_points(const QuadraticSection& s, const std::vector<std::array<double, 2>>& x) {
  const double at[3] = {-kGauss, 0.0, kGauss};
  std::vector<Element> elements;
  elements.reserve(s.quads.size());
  for (std::size_t e = 0; e < s.quads.size(); ++e) {
    const Quad9& q = s.quads[e];
    Element el{};
    int positive = 0, negative = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        GaussPoint& gp = el[static_cast<std::size_t>(3 * j + i)];
        double ds[9], dt[9];
        for (int a = 0; a < 9; ++a) {
          const double ls = lagrange(at[i], kAt[a][0]), lt = lagrange(at[j], kAt[a][1]);
          gp.N[a] = ls * lt;
          ds[a] = derivative(at[i], kAt[a][0]) * lt;
          dt[a] = ls * derivative(at[j], kAt[a][1]);
        }
        const double det = plane_gradients(gp, ds, dt, q, x);
        positive += det > 0.0;
        negative += det < 0.0;
        gp.weight = kGaussWeight[i] * kGaussWeight[j] * std::abs(det);
      }
    check_unfolded(e, positive, negative, 9);
    elements.push_back(el);
  }
  return elements;
}

// The power law of the flow solver, η = γ̇^(n−1) with the shear rate of the
// developed flow γ̇ = |∇w| floored at kShearRateFloor, and its energy Φ(|∇w|²)
// with dΦ/d(|∇w|²) = η/2 (quadratic below the floor, so that Φ is convex and
// its derivative continuous).
struct FlooredLaw {
  static constexpr double kShearRateFloor = 1e-10;
  double n;
  double floor2 = kShearRateFloor * kShearRateFloor;
  double viscosity(double m) const { return std::pow(m < floor2 ? floor2 : m, 0.5 * (n - 1.0)); }
  // 2·dη/d(|∇w|²) = (n − 1)·η/|∇w|², the tangent's term along ∇w; 0 below the floor.
  double stiffness(double m, double eta) const { return m < floor2 || n == 1.0 ? 0.0 : (n - 1.0) * eta / m; }
  double energy(double m) const {
    if (m < floor2) return 0.5 * viscosity(floor2) * m;
    return std::pow(m, 0.5 * (n + 1.0)) / (n + 1.0) +
           std::pow(floor2, 0.5 * (n + 1.0)) * (0.5 - 1.0 / (n + 1.0));
  }
};

}  // namespace

Profile developed_profile(const QuadraticSection& section, double n) {
  if (!(n > 0.0)) throw SectionError("the power-law index must be positive");
  if (section.no_slip.size() != section.points.size())
    throw SectionError("the cross-section's no-slip marks do not match its points");
  if (std::find(section.no_slip.begin(), section.no_slip.end(), true) == section.no_slip.end())
    throw SectionError("the cross-section has no no-slip point: its developed flow is unbounded");
  check_points(section);
  gauss_points(section, section.points);  // refuses a folded quadrilateral by its own number

  // Solved on the section scaled to a unit size and scaled back.
  const std::size_t points = section.points.size();
  const UnitSection unit = unit_section(section.points);
  const Solver solver(section.quads, section.no_slip, gauss_points(section, unit.points));
  const auto integral = [&](const std::vector<double>& w) {
    double b = 0.0;
    for (std::size_t k = 0; k < solver.elements().size(); ++k)
      for (const GaussPoint& gp : solver.elements()[k])
        b += gp.weight * Solver::value_at(gp, section.quads[k], w);
    return b;
  };
  const auto law = [n](const std::vector<double>&) { return FlooredLaw{n}; };
  Profile profile = newton_profile(solver, points, n, FlooredLaw{1.0}, integral, law);
  const double scale = std::pow(unit.size, 1.0 + 1.0 / n);
  for (double& v : profile.w) v *= scale;
  return profile;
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
