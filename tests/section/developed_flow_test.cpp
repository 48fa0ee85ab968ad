// The developed profile of a cross-section against the exact solutions of
// the power-law developed-flow equation (G = K = 1): the slit, the pipe, the
// annulus and the Newtonian rectangle's series; its convergence with the
// mesh; the flux integral against the exact moments of a polygon; and the
// sections it refuses.
#include "section/developed_flow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace uvwp::section {
namespace {

using Point = std::array<double, 2>;
using Map = std::function<Point(double, double)>;  // (u, v) in [0, 1]² -> the section

// An nu × nv grid of quadrilaterals mapped from the unit square; no_slip
// marks the points by their (u, v).
Section grid(int nu, int nv, const Map& map, const std::function<bool(double, double)>& no_slip) {
  Section s;
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const double u = double(i) / nu, v = double(j) / nv;
      s.points.push_back(map(u, v));
      s.no_slip.push_back(no_slip(u, v));
    }
  auto at = [nu](int i, int j) { return static_cast<std::size_t>(i + (nu + 1) * j); };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) s.quads.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return s;
}

// The largest nodal error over the largest exact value.
double error(const Section& s, const std::vector<double>& w, const std::function<double(Point)>& exact) {
  double e = 0.0, peak = 0.0;
  for (std::size_t p = 0; p < s.points.size(); ++p) {
    e = std::max(e, std::abs(w[p] - exact(s.points[p])));
    peak = std::max(peak, std::abs(exact(s.points[p])));
  }
  return e / peak;
}

// The slit −1 < y < 1, four wide, its sides symmetry planes (free of shear).
Section slit(int across) {
  return grid(
      4, across,
      [](double u, double v) {
        return Point{4.0 * u, 2.0 * v - 1.0};
      },
      [](double, double v) { return v == 0.0 || v == 1.0; });
}
double slit_exact(double n, Point p) {
  return n / (n + 1.0) * (1.0 - std::pow(std::abs(p[1]), 1.0 + 1.0 / n));
}

// A quarter of the unit pipe, its straight edges symmetry planes: the
// square (u, v) mapped to the quarter disc with the arc at u = 1 and at v = 1.
Section quarter_pipe(int across) {
  return grid(
      across, across,
      [](double u, double v) {
        return Point{u * std::sqrt(1.0 - v * v / 2.0), v * std::sqrt(1.0 - u * u / 2.0)};
      },
      [](double u, double v) { return u == 1.0 || v == 1.0; });
}
double pipe_exact(double n, Point p) {
  const double r = std::hypot(p[0], p[1]);
  return n / (n + 1.0) * std::pow(0.5, 1.0 / n) * (1.0 - std::pow(r, 1.0 + 1.0 / n));
}

TEST(DevelopedProfile, PowerLawSlitAndPipeAreTheExactProfilesAt8Across) {
  const struct {
    const char* name;
    Section section;
    double (*exact)(double, Point);
  } cases[] = {{"slit", slit(8), slit_exact}, {"quarter pipe", quarter_pipe(8), pipe_exact}};
  for (const auto& c : cases)
    for (const double n : {1.0, 0.5, 0.3, 1.5}) {
      const Profile p = developed_profile(c.section, n);
      EXPECT_LT(error(c.section, p.w, [&](Point x) { return c.exact(n, x); }), 0.005)
          << c.name << ", n = " << n;
      EXPECT_EQ(p.iterations == 1, n == 1.0) << c.name << ", n = " << n;  // Newtonian: one linear solve
    }
}

// The annulus 1/2 < r < 1 (a quarter, its straight edges symmetry planes),
// no-slip on both circles, 8 elements across the gap.
TEST(DevelopedProfile, NewtonianAnnulusIsTheExactProfile) {
  const double a = 0.5, b = 1.0;
  const Section s = grid(
      8, 16,
      [&](double u, double v) {
        const double r = a + (b - a) * u, t = std::numbers::pi / 2 * v;
        return Point{r * std::cos(t), r * std::sin(t)};
      },
      [](double u, double) { return u == 0.0 || u == 1.0; });
  const double c1 = (b * b - a * a) / (4.0 * std::log(b / a));
  const auto exact = [&](Point p) {
    const double r = std::hypot(p[0], p[1]);
    return (b * b - r * r) / 4.0 + c1 * std::log(r / b);
  };
  EXPECT_LT(error(s, developed_profile(s, 1.0).w, exact), 0.005);
}

// The rectangle |x| < 1, |y| < h with no-slip all round, against its series:
//   w = (1 − x²)/2 − (16/π³) Σ_{k odd} (−1)^((k−1)/2) cos(kπx/2)·cosh(kπy/2) / (k³·cosh(kπh/2)).
// Shifted and in a tilted frame, so the section's own placement is tried.
TEST(DevelopedProfile, NewtonianRectangleIsTheSeriesSolution) {
  const double pi = std::numbers::pi, tilt = 0.3;
  for (const double h : {1.0, 2.0}) {
    const auto frame = [&](double x, double y) {
      return Point{5.0 + std::cos(tilt) * x - std::sin(tilt) * y,
                   -2.0 + std::sin(tilt) * x + std::cos(tilt) * y};
    };
    const Section s = grid(
        8, static_cast<int>(8 * h),
        [&](double u, double v) { return frame(2.0 * u - 1.0, h * (2.0 * v - 1.0)); },
        [](double u, double v) { return u == 0.0 || u == 1.0 || v == 0.0 || v == 1.0; });
    const auto exact = [&](Point p) {
      const double dx = p[0] - 5.0, dy = p[1] + 2.0;
      const double x = std::cos(tilt) * dx + std::sin(tilt) * dy,
                   y = -std::sin(tilt) * dx + std::cos(tilt) * dy;
      double w = (1.0 - x * x) / 2.0;
      for (int k = 1; k < 400; k += 2)
        w -= 16.0 / (pi * pi * pi) * ((k / 2) % 2 ? -1.0 : 1.0) * std::cos(k * pi * x / 2.0) *
             std::exp(k * pi * (std::abs(y) - h) / 2.0) * (1.0 + std::exp(-k * pi * std::abs(y))) /
             (1.0 + std::exp(-k * pi * h)) / (k * k * k);
      return w;
    };
    EXPECT_LT(error(s, developed_profile(s, 1.0).w, exact), 0.005) << "h = " << h;
  }
}

// Halving the elements divides the pipe's error by about four (second order).
TEST(DevelopedProfile, ThePipesErrorFallsAtSecondOrder) {
  for (const double n : {1.0, 0.5}) {
    double e[2];
    for (int k = 0; k < 2; ++k) {
      const Section s = quarter_pipe(8 << k);
      e[k] = error(s, developed_profile(s, n).w, [&](Point x) { return pipe_exact(n, x); });
    }
    EXPECT_GT(e[0] / e[1], 3.0) << "n = " << n << ": " << e[0] << " then " << e[1];
  }
}

// ∫ w dA of a bilinear w is exact on any quadrilateral: w = 1, x and y give
// the area and moments of the polygon (by its shoelace formulas) of a
// distorted mesh, clockwise and anticlockwise quadrilaterals alike.
TEST(SectionFlux, IsTheExactIntegralOfTheBilinearValues) {
  Section s;
  s.points = {{0.0, 0.0}, {2.0, 0.3}, {4.5, -0.2}, {-0.4, 1.8}, {1.7, 2.6}, {4.0, 2.1}};
  s.quads = {{0, 1, 4, 3}, {1, 4, 5, 2}};  // the second one clockwise
  const std::vector<Point> polygon = {s.points[0], s.points[1], s.points[2],
                                      s.points[5], s.points[4], s.points[3]};
  double area = 0.0, mx = 0.0, my = 0.0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const Point &p = polygon[k], &q = polygon[(k + 1) % polygon.size()];
    const double c = p[0] * q[1] - q[0] * p[1];
    area += c / 2.0;
    mx += (p[0] + q[0]) * c / 6.0;
    my += (p[1] + q[1]) * c / 6.0;
  }
  std::vector<double> one(6, 1.0), x, y;
  for (const Point& p : s.points) {
    x.push_back(p[0]);
    y.push_back(p[1]);
  }
  EXPECT_NEAR(section_flux(s, one), area, 1e-13 * area);
  EXPECT_NEAR(section_flux(s, x), mx, 1e-13 * std::abs(mx));
  EXPECT_NEAR(section_flux(s, y), my, 1e-13 * std::abs(my));
}

TEST(DevelopedProfile, SectionsWithoutABoundedFlowAreRefused) {
  Section free_part = slit(2);
  // A second quadrilateral, apart from the slit, with no no-slip point.
  for (const Point p : {Point{10, 0}, Point{11, 0}, Point{11, 1}, Point{10, 1}}) {
    free_part.points.push_back(p);
    free_part.no_slip.push_back(false);
  }
  const std::size_t b = free_part.points.size() - 4;
  free_part.quads.push_back({b, b + 1, b + 2, b + 3});
  Section none = slit(2);
  none.no_slip.assign(none.no_slip.size(), false);
  Section folded = slit(2);
  std::swap(folded.quads[0][1], folded.quads[0][2]);
  const struct {
    Section section;
    double n;
    const char* message;
  } refused[] = {
      {none, 1.0, "the cross-section has no no-slip point: its developed flow is unbounded"},
      {free_part, 1.0,
       "a part of the cross-section touches no no-slip point: its developed flow is unbounded"},
      {folded, 1.0, "quadrilateral 1 of the cross-section is folded or degenerate"},
      {slit(2), 0.0, "the power-law index must be positive"},
  };
  for (const auto& r : refused) {
    try {
      developed_profile(r.section, r.n);
      ADD_FAILURE() << r.message;
    } catch (const SectionError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

}  // namespace
}  // namespace uvwp::section
