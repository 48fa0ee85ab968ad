#include "section/quadratic_section.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "section/section_unknowns.hpp"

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

// A quadrilateral at one of its 3 × 3 Gauss points: the shape functions,
// their gradients in the plane and the weight |det J|·(Gauss weight).
struct GaussPoint {
  double N[9];
  double dx[9], dy[9];
  double weight;
};
using Element = std::array<GaussPoint, 9>;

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
        double ds[9], dt[9], J[2][2] = {};
        for (int a = 0; a < 9; ++a) {
          const double ls = lagrange(at[i], kAt[a][0]), lt = lagrange(at[j], kAt[a][1]);
          gp.N[a] = ls * lt;
          ds[a] = derivative(at[i], kAt[a][0]) * lt;
          dt[a] = ls * derivative(at[j], kAt[a][1]);
          for (int c = 0; c < 2; ++c) {
            J[0][c] += ds[a] * x[q[a]][c];
            J[1][c] += dt[a] * x[q[a]][c];
          }
        }
        const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        positive += det > 0.0;
        negative += det < 0.0;
        for (int a = 0; a < 9; ++a) {
          gp.dx[a] = (J[1][1] * ds[a] - J[0][1] * dt[a]) / det;
          gp.dy[a] = (-J[1][0] * ds[a] + J[0][0] * dt[a]) / det;
        }
        gp.weight = kGaussWeight[i] * kGaussWeight[j] * std::abs(det);
      }
    if (positive != 9 && negative != 9)
      throw SectionError("quadrilateral " + std::to_string(e + 1) +
                         " of the cross-section is folded or degenerate");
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

struct Gradient {
  double gx, gy;
};
Gradient gradient_at(const GaussPoint& gp, const Quad9& q, const std::vector<double>& w) {
  Gradient g{0.0, 0.0};
  for (int a = 0; a < 9; ++a) {
    g.gx += gp.dx[a] * w[q[a]];
    g.gy += gp.dy[a] * w[q[a]];
  }
  return g;
}
double value_at(const GaussPoint& gp, const Quad9& q, const std::vector<double>& w) {
  double v = 0.0;
  for (int a = 0; a < 9; ++a) v += gp.N[a] * w[q[a]];
  return v;
}

// The Galerkin problem of the biquadratic w on the section: its free points
// numbered for the envelope, its energy, residual and tangent.
class Solver {
 public:
  Solver(const QuadraticSection& s, const std::vector<std::array<double, 2>>& x)
      : s_(s), elements_(gauss_points(s, x)), numbering_(section_unknowns(s.quads, s.no_slip)) {}

  std::size_t unknowns() const { return numbering_.first.size(); }
  const std::vector<std::size_t>& first() const { return numbering_.first; }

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
      for (const GaussPoint& gp : elements_[k]) b += gp.weight * value_at(gp, s_.quads[k], w);
    return b;
  }

  // E(w) = ∫ Φ(|∇w|²) − w dA.
  double energy(const FlooredLaw& law, const std::vector<double>& w) const {
    double e = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, s_.quads[k], w);
        e += gp.weight * (law.energy(g.gx * g.gx + g.gy * g.gy) - value_at(gp, s_.quads[k], w));
      }
    return e;
  }

  // The residual ∂E/∂w at the free points and its tangent (lower triangle).
  void assemble(const FlooredLaw& law, const std::vector<double>& w, EnvelopeMatrix& K,
                std::vector<double>& r) const {
    K.zero();
    std::fill(r.begin(), r.end(), 0.0);
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      const Quad9& q = s_.quads[k];
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, q, w);
        const double m = g.gx * g.gx + g.gy * g.gy;
        const double eta = law.viscosity(m);
        const double stiff = law.stiffness(m, eta);
        for (int a = 0; a < 9; ++a) {
          const std::size_t i = numbering_.unknown[q[a]];
          if (i == kFixed) continue;
          const double ga = g.gx * gp.dx[a] + g.gy * gp.dy[a];
          r[i] += gp.weight * (eta * ga - gp.N[a]);
          for (int b = 0; b < 9; ++b) {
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

 private:
  static constexpr std::size_t kFixed = SectionUnknowns::kFixed;
  const QuadraticSection& s_;
  std::vector<Element> elements_;
  SectionUnknowns numbering_;
};

double largest(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::abs(x));
  return m;
}

}  // namespace

Profile developed_profile(const QuadraticSection& section, double n) {
  if (!(n > 0.0)) throw SectionError("the power-law index must be positive");
  if (section.no_slip.size() != section.points.size())
    throw SectionError("the cross-section's no-slip marks do not match its points");
  if (std::find(section.no_slip.begin(), section.no_slip.end(), true) == section.no_slip.end())
    throw SectionError("the cross-section has no no-slip point: its developed flow is unbounded");
  check_points(section);
  gauss_points(section, section.points);  // refuses a folded quadrilateral by its own number

  // Solved on the section scaled to a unit size L and scaled back: the
  // solution for G = K = 1 on the section of size L is L^(1 + 1/n) times
  // that on the unit section.
  const std::size_t points = section.points.size();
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
  const FlooredLaw newtonian{1.0};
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
    // Newton's method on E with a backtracking line search.
    const FlooredLaw law{n};
    double e = solver.energy(law, w);
    for (;;) {
      if (profile.iterations > 200)
        throw SectionError("the developed profile of power-law index " + std::to_string(n) +
                           " did not converge in 200 Newton steps");
      solver.assemble(law, w, K, r);
      K.factor();
      std::vector<double> step = r;
      double slope = 0.0;
      for (double& v : step) v = -v;
      K.solve(step);
      for (std::size_t i = 0; i < step.size(); ++i) slope += r[i] * step[i];
      // The step, halved until E decreases enough (with its round-off allowed for).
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
