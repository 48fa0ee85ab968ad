// Sections of 9-point quadrilaterals: the biquadratic flux against areas
// that Green's theorem gives exactly, the developed profile of an annulus
// whose faces follow its arcs, and that of a slit against a one-dimensional
// Galerkin solve of the same functions and rule; the sections it refuses.
#include "section/quadratic_section.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace uvwp::section {
namespace {

// The square 0 < x, y < 2 as one 9-point quadrilateral: corners, mid-edge
// points, centre.
QuadraticSection square() {
  QuadraticSection s;
  s.points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
  s.quads = {{0, 1, 2, 3, 4, 5, 6, 7, 8}};
  s.no_slip.assign(9, false);
  return s;
}

// The region is bounded by its edges alone: moving the centre leaves the
// area 4; moving the bottom edge's midpoint to (1, −d) adds the parabolic
// segment (2/3)·2·d; ∫ x dA of the square is its area times 1.
TEST(BiquadraticFlux, IsTheExactIntegralOverTheCurvedRegion) {
  QuadraticSection s = square();
  EXPECT_NEAR(biquadratic_flux(s, std::vector<double>(9, 1.0)), 4.0, 1e-14);
  std::vector<double> x;
  for (const auto& p : s.points) x.push_back(p[0]);
  EXPECT_NEAR(biquadratic_flux(s, x), 4.0, 1e-14);
  s.points[8] = {1.3, 0.8};
  EXPECT_NEAR(biquadratic_flux(s, std::vector<double>(9, 1.0)), 4.0, 1e-14);
  s.points[4] = {1.0, -0.3};
  EXPECT_NEAR(biquadratic_flux(s, std::vector<double>(9, 1.0)), 4.0 + 2.0 / 3.0 * 2.0 * 0.3, 1e-14);
}

// A quarter of the annulus 1 < r < 2, 2 × 3 9-point quadrilaterals on the
// polar lattice (their edges on the arcs), the arcs no-slip, the straight
// sides free: the Newtonian profile (1 − r² + 3·ln r / ln 2)/4 at every
// point, to 0.3 % of its peak (bilinear quadrilaterals need 8 across for
// 0.5 %), and the quadrilaterals' area the sector's.
TEST(QuadraticProfile, TheAnnulusOnFacesThatFollowItsArcs) {
  QuadraticSection s;
  const int I = 4, J = 6;  // lattice intervals in r and θ
  auto at = [](int i, int j) { return static_cast<std::size_t>(i + (I + 1) * j); };
  for (int j = 0; j <= J; ++j)
    for (int i = 0; i <= I; ++i) {
      const double r = 1.0 + double(i) / I, theta = std::numbers::pi / 2.0 * j / J;
      s.points.push_back({r * std::cos(theta), r * std::sin(theta)});
      s.no_slip.push_back(i == 0 || i == I);
    }
  for (int b = 0; b < J; b += 2)
    for (int a = 0; a < I; a += 2)
      s.quads.push_back({at(a, b), at(a + 2, b), at(a + 2, b + 2), at(a, b + 2), at(a + 1, b),
                         at(a + 2, b + 1), at(a + 1, b + 2), at(a, b + 1), at(a + 1, b + 1)});
  const double sector = 0.75 * std::numbers::pi;
  EXPECT_NEAR(biquadratic_flux(s, std::vector<double>(s.points.size(), 1.0)), sector, 2e-4 * sector);
  const Profile p = developed_profile(s, 1.0);
  ASSERT_EQ(p.w.size(), s.points.size());
  double worst = 0.0, peak = 0.0;
  for (std::size_t k = 0; k < s.points.size(); ++k) {
    const double r = std::hypot(s.points[k][0], s.points[k][1]);
    const double exact = 0.25 * (1.0 - r * r + 3.0 * std::log(r) / std::log(2.0));
    worst = std::max(worst, std::abs(p.w[k] - exact));
    peak = std::max(peak, exact);
  }
  EXPECT_LT(worst, 3e-3 * peak) << worst << " of " << peak;
}

// The developed flow of a slit −1 < y < 1 (walls at y = ±1) solved apart in
// one dimension: quadratic elements between the nodes ys (their mid nodes
// at the middles), the 3-point Gauss rule, the viscosity |w'|^(n−1) at its
// points (floored as the flow solver floors the shear rate), by Picard's
// iteration and a dense elimination, to round-off.
std::vector<double> slit_galerkin_1d(const std::vector<double>& ys, double n) {
  const std::size_t elements = ys.size() - 1, points = 2 * elements + 1;
  const double g = std::sqrt(0.6), at[3] = {-g, 0.0, g}, weight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  std::vector<double> w(points, 0.0);
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::vector<double> A(points * points, 0.0), b(points, 0.0);
    for (std::size_t e = 0; e < elements; ++e) {
      const double h = ys[e + 1] - ys[e];
      for (int k = 0; k < 3; ++k) {
        const double x = at[k];
        const double N[3] = {0.5 * x * (x - 1.0), 1.0 - x * x, 0.5 * x * (x + 1.0)};
        const double dN[3] = {(x - 0.5) * 2.0 / h, -2.0 * x * 2.0 / h, (x + 0.5) * 2.0 / h};
        double slope = 0.0;
        for (int a = 0; a < 3; ++a) slope += dN[a] * w[2 * e + static_cast<std::size_t>(a)];
        const double eta = iteration == 0 ? 1.0 : std::pow(std::max(std::abs(slope), 1e-10), n - 1.0);
        for (int a = 0; a < 3; ++a) {
          const std::size_t i = 2 * e + static_cast<std::size_t>(a);
          b[i] += weight[k] * h / 2.0 * N[a];
          for (int c = 0; c < 3; ++c)
            A[i * points + 2 * e + static_cast<std::size_t>(c)] += weight[k] * h / 2.0 * eta * dN[a] * dN[c];
        }
      }
    }
    for (const std::size_t held : {std::size_t{0}, points - 1}) {  // the walls
      for (std::size_t j = 0; j < points; ++j) A[held * points + j] = A[j * points + held] = 0.0;
      A[held * points + held] = 1.0;
      b[held] = 0.0;
    }
    for (std::size_t k = 0; k < points; ++k)  // elimination without pivoting: A is positive definite
      for (std::size_t i = k + 1; i < points; ++i) {
        const double f = A[i * points + k] / A[k * points + k];
        for (std::size_t j = k; j < points; ++j) A[i * points + j] -= f * A[k * points + j];
        b[i] -= f * b[k];
      }
    for (std::size_t k = points; k-- > 0;) {
      for (std::size_t j = k + 1; j < points; ++j) b[k] -= A[k * points + j] * b[j];
      b[k] /= A[k * points + k];
    }
    double change = 0.0;
    for (std::size_t i = 0; i < points; ++i) change = std::max(change, std::abs(b[i] - w[i]));
    w = std::move(b);
    if (iteration > 0 && change < 1e-15) break;
  }
  return w;
}

// The slit as 9-point quadrilaterals of unequal sizes, 3 along x (its sides
// x = 0 and x = 3 free of shear) and 5 across: their developed profile is,
// at every point, the one-dimensional Galerkin solution of the faces' own
// functions and rule, to the solve's tolerance. Solved on split bilinear
// quadrilaterals instead, the profile differs from it by some 1e-3 of its
// peak for n = 1/2, and the brick readjusts it downstream.
TEST(QuadraticProfile, TheSlitIsTheOneDimensionalGalerkinSolution) {
  const std::vector<double> xs = {0.0, 0.7, 2.0, 3.0}, ys = {-1.0, -0.6, -0.1, 0.3, 0.55, 1.0};
  const std::size_t I = 2 * (xs.size() - 1), J = 2 * (ys.size() - 1);  // lattice intervals
  QuadraticSection s;
  auto at = [I](std::size_t i, std::size_t j) { return i + (I + 1) * j; };
  auto lattice = [](const std::vector<double>& v, std::size_t k) {
    return k % 2 == 0 ? v[k / 2] : 0.5 * (v[k / 2] + v[k / 2 + 1]);
  };
  for (std::size_t j = 0; j <= J; ++j)
    for (std::size_t i = 0; i <= I; ++i) {
      s.points.push_back({lattice(xs, i), lattice(ys, j)});
      s.no_slip.push_back(j == 0 || j == J);
    }
  for (std::size_t b = 0; b < J; b += 2)
    for (std::size_t a = 0; a < I; a += 2)
      s.quads.push_back({at(a, b), at(a + 2, b), at(a + 2, b + 2), at(a, b + 2), at(a + 1, b),
                         at(a + 2, b + 1), at(a + 1, b + 2), at(a, b + 1), at(a + 1, b + 1)});
  for (const double n : {1.0, 0.5, 0.3, 1.5}) {
    SCOPED_TRACE(n);
    const std::vector<double> exact = slit_galerkin_1d(ys, n);
    const Profile p = developed_profile(s, n);
    ASSERT_EQ(p.w.size(), s.points.size());
    const double peak = *std::max_element(exact.begin(), exact.end());
    double worst = 0.0;
    for (std::size_t j = 0; j <= J; ++j)
      for (std::size_t i = 0; i <= I; ++i) worst = std::max(worst, std::abs(p.w[at(i, j)] - exact[j]));
    EXPECT_LT(worst, 1e-9 * peak) << worst << " of " << peak;
  }
}

// The sections the 9-point solve refuses, each with its reason.
TEST(QuadraticProfile, RefusesSectionsWithoutABoundedProfile) {
  QuadraticSection held = square();
  for (const std::size_t p : {0u, 1u, 4u}) held.no_slip[p] = true;  // the bottom edge
  QuadraticSection none = square();
  QuadraticSection folded = held;
  // Two corners exchanged, the mid-edge points kept: the map folds.
  std::swap(folded.quads[0][1], folded.quads[0][3]);
  QuadraticSection out_of_range = held;
  out_of_range.quads[0][8] = 9;
  QuadraticSection free_part = held;  // a second square apart from the first, nothing held
  for (const auto& p : held.points) free_part.points.push_back({p[0] + 5.0, p[1]});
  free_part.no_slip.resize(18, false);
  free_part.quads.push_back({9, 10, 11, 12, 13, 14, 15, 16, 17});
  const struct {
    const QuadraticSection* section;
    double n;
    const char* message;
  } refused[] = {
      {&none, 1.0, "the cross-section has no no-slip point: its developed flow is unbounded"},
      {&free_part, 0.5,
       "a part of the cross-section touches no no-slip point: its developed flow is unbounded"},
      {&folded, 1.0, "quadrilateral 1 of the cross-section is folded or degenerate"},
      {&out_of_range, 1.0, "quadrilateral 1 names point 9 of 9"},
      {&held, 0.0, "the power-law index must be positive"},
  };
  for (const auto& r : refused) {
    try {
      developed_profile(*r.section, r.n);
      ADD_FAILURE() << r.message;
    } catch (const SectionError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
  EXPECT_NO_THROW(developed_profile(held, 0.5));
}

}  // namespace
}  // namespace uvwp::section
