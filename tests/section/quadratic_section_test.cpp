// Sections of 9-point quadrilaterals: the biquadratic flux against areas
// that Green's theorem gives exactly, the split's points on the curved edges
// shared between quadrilaterals, and the developed profile of an annulus
// whose faces follow its arcs.
#include "section/quadratic_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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

// Two quadrilaterals sharing a curved edge: split 2m × 2m, the edge's new
// points are made once and lie on its parabola; a new point of an edge whose
// three points are no-slip is no-slip.
TEST(QuadraticSplit, SharesTheEdgesPointsOnTheirCurves) {
  QuadraticSection s = square();
  // The second square 2 < x < 4 shares the edge x = 2, bowed to x = 2.4 at its middle.
  s.points[5] = {2.4, 1.0};
  for (const auto& p : std::vector<std::array<double, 2>>{{4, 0}, {4, 2}, {3, 0}, {4, 1}, {3, 2}, {3, 1}})
    s.points.push_back(p);
  s.quads.push_back({1, 9, 10, 2, 11, 12, 13, 5, 14});
  s.no_slip.assign(s.points.size(), false);
  for (const std::size_t held : {0u, 1u, 4u}) s.no_slip[held] = true;  // the first square's bottom edge
  for (const int m : {1, 2, 3}) {
    SCOPED_TRACE(m);
    const Section fine = split_quadratic_section(s, m);
    const int n = 2 * m;
    EXPECT_EQ(fine.quads.size(), 2u * n * n);
    EXPECT_EQ(fine.points.size(), static_cast<std::size_t>((2 * n + 1) * (n + 1)));
    int on_edge = 0, held = 0;
    for (std::size_t p = 0; p < fine.points.size(); ++p) {
      const auto& x = fine.points[p];
      // The shared edge: x = 2 + 0.4·(1 − (y − 1)²).
      if (std::abs(x[0] - (2.0 + 0.4 * (1.0 - (x[1] - 1.0) * (x[1] - 1.0)))) < 1e-14) ++on_edge;
      held += fine.no_slip[p];
      EXPECT_EQ(fine.no_slip[p], x[1] == 0.0 && x[0] <= 2.0) << x[0] << ", " << x[1];
    }
    EXPECT_EQ(on_edge, n + 1);
    EXPECT_EQ(held, n + 1);
  }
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

}  // namespace
}  // namespace uvwp::section
