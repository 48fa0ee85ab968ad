// The Galerkin problem of a cross-section's developed flow, for elements of
// any number of points and Gauss points: the energy ∫ Φ(|∇w|²) − w dA, its
// residual and tangent over the free points, and the solve from the
// Newtonian shape by Newton's method with a backtracking line search on the
// energy. The elements' shape functions at their Gauss points, and the
// power law (its viscosity, tangent term and energy of |∇w|²), are the
// caller's.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "section/developed_flow.hpp"
#include "section/envelope_cholesky.hpp"
#include "section/section_unknowns.hpp"

namespace uvwp::section {

// An element at one of its Gauss points: the shape functions, their
// gradients in the plane and the weight |det J|·(Gauss weight).
template <std::size_t Points>
struct SectionGaussPoint {
  double N[Points];
  double dx[Points], dy[Points];
  double weight;
};

template <std::size_t Points, std::size_t Gauss>
using SectionElement = std::array<SectionGaussPoint<Points>, Gauss>;

// The gradients in the plane of a Gauss point's shape functions, from their
// derivatives ds, dt in the element's parameters and the element's points
// `q` at the places x; returns det J.
template <std::size_t Points>
double plane_gradients(SectionGaussPoint<Points>& gp, const double (&ds)[Points], const double (&dt)[Points],
                       const std::array<std::size_t, Points>& q,
                       const std::vector<std::array<double, 2>>& x) {
  double J[2][2] = {};
  for (std::size_t a = 0; a < Points; ++a)
    for (int c = 0; c < 2; ++c) {
      J[0][c] += ds[a] * x[q[a]][c];
      J[1][c] += dt[a] * x[q[a]][c];
    }
  const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
  for (std::size_t a = 0; a < Points; ++a) {
    gp.dx[a] = (J[1][1] * ds[a] - J[0][1] * dt[a]) / det;
    gp.dy[a] = (-J[1][0] * ds[a] + J[0][0] * dt[a]) / det;
  }
  return det;
}

// Refuses element e (counted from 0) whose Jacobian is not of one sign at its
// `gauss` Gauss points.
inline void check_unfolded(std::size_t e, int positive, int negative, int gauss) {
  if (positive != gauss && negative != gauss)
    throw SectionError("quadrilateral " + std::to_string(e + 1) +
                       " of the cross-section is folded or degenerate");
}

// The section's points scaled to a unit size: the solution for G = K = 1 on
// the section of size L is L^(1 + 1/n) times that on the unit section.
struct UnitSection {
  double size = 0.0;
  std::vector<std::array<double, 2>> points;
};

inline UnitSection unit_section(const std::vector<std::array<double, 2>>& points) {
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const auto& p : points)
    for (int c = 0; c < 2; ++c) {
      lo[c] = std::min(lo[c], p[c]);
      hi[c] = std::max(hi[c], p[c]);
    }
  UnitSection unit;
  unit.size = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  if (!(unit.size > 0.0) || !std::isfinite(unit.size)) throw SectionError("the cross-section has no extent");
  unit.points.resize(points.size());
  for (std::size_t p = 0; p < points.size(); ++p)
    for (int c = 0; c < 2; ++c) unit.points[p][c] = (points[p][c] - lo[c]) / unit.size;
  return unit;
}

template <std::size_t Points, std::size_t Gauss>
class SectionGalerkin {
 public:
  using Quad = std::array<std::size_t, Points>;
  using GaussPoint = SectionGaussPoint<Points>;
  using Element = SectionElement<Points, Gauss>;

  SectionGalerkin(const std::vector<Quad>& quads, const std::vector<bool>& no_slip,
                  std::vector<Element> elements)
      : quads_(quads), elements_(std::move(elements)), numbering_(section_unknowns(quads, no_slip)) {}

  std::size_t unknowns() const { return numbering_.first.size(); }
  const std::vector<std::size_t>& first() const { return numbering_.first; }
  const std::vector<Quad>& quads() const { return quads_; }
  const std::vector<Element>& elements() const { return elements_; }

  struct Gradient {
    double gx, gy;
  };
  static Gradient gradient_at(const GaussPoint& gp, const Quad& q, const std::vector<double>& w) {
    Gradient g{0.0, 0.0};
    for (std::size_t a = 0; a < Points; ++a) {
      g.gx += gp.dx[a] * w[q[a]];
      g.gy += gp.dy[a] * w[q[a]];
    }
    return g;
  }
  static double value_at(const GaussPoint& gp, const Quad& q, const std::vector<double>& w) {
    double v = 0.0;
    for (std::size_t a = 0; a < Points; ++a) v += gp.N[a] * w[q[a]];
    return v;
  }

  // ∫ |∇w|^power dA.
  double gradient_integral(double power, const std::vector<double>& w) const {
    double a = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, quads_[k], w);
        a += gp.weight * std::pow(g.gx * g.gx + g.gy * g.gy, 0.5 * power);
      }
    return a;
  }

  // E(w) = ∫ Φ(|∇w|²) − w dA.
  template <class Law>
  double energy(const Law& law, const std::vector<double>& w) const {
    double e = 0.0;
    for (std::size_t k = 0; k < elements_.size(); ++k)
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, quads_[k], w);
        e += gp.weight * (law.energy(g.gx * g.gx + g.gy * g.gy) - value_at(gp, quads_[k], w));
      }
    return e;
  }

  // The residual ∂E/∂w at the free points and its tangent (lower triangle).
  template <class Law>
  void assemble(const Law& law, const std::vector<double>& w, EnvelopeMatrix& K,
                std::vector<double>& r) const {
    K.zero();
    std::fill(r.begin(), r.end(), 0.0);
    for (std::size_t k = 0; k < elements_.size(); ++k) {
      const Quad& q = quads_[k];
      for (const GaussPoint& gp : elements_[k]) {
        const Gradient g = gradient_at(gp, q, w);
        const double m = g.gx * g.gx + g.gy * g.gy;
        const double eta = law.viscosity(m);
        const double stiff = law.stiffness(m, eta);
        for (std::size_t a = 0; a < Points; ++a) {
          const std::size_t i = numbering_.unknown[q[a]];
          if (i == kFixed) continue;
          const double ga = g.gx * gp.dx[a] + g.gy * gp.dy[a];
          r[i] += gp.weight * (eta * ga - gp.N[a]);
          for (std::size_t b = 0; b < Points; ++b) {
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
  const std::vector<Quad>& quads_;
  std::vector<Element> elements_;
  SectionUnknowns numbering_;
};

inline double largest_magnitude(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::abs(x));
  return m;
}

// The profile of power-law index n on the unit section of `solver`: the
// Newtonian shape (one linear solve with `newtonian`), for n ≠ 1 scaled to
// its multiple of least energy for the law (`integral` is the section's
// ∫ w dA), then Newton's method with the law `make_law(solver)` gives.
// Refuses an iteration that does not converge in 200 steps.
template <class Solver, class Newtonian, class Integral, class MakeLaw>
Profile newton_profile(const Solver& solver, std::size_t points, double n, const Newtonian& newtonian,
                       const Integral& integral, const MakeLaw& make_law) {
  EnvelopeMatrix K(solver.first());
  std::vector<double> r(solver.unknowns()), w(points, 0.0);
  Profile profile;

  // The Newtonian shape: one linear solve.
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
    const double A = solver.gradient_integral(n + 1.0, w), B = integral(w);
    if (A > 0.0 && B > 0.0) {
      const double c = std::pow(B / A, 1.0 / n);
      for (double& v : w) v *= c;
    }
    const auto law = make_law(w);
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
      if (!decreased && largest_magnitude(step) > 1e-8 * largest_magnitude(w))
        throw SectionError("the developed profile of power-law index " + std::to_string(n) +
                           ": Newton's steps no longer lower its energy");
      if (!decreased || alpha * largest_magnitude(step) <= kProfileTolerance * largest_magnitude(w)) break;
    }
  }
  profile.w = std::move(w);
  return profile;
}

}  // namespace uvwp::section
