// The pieces of the physical-pressure recovery that a whole run cannot
// isolate: the least-squares linear fit on point sets of every rank, and the
// level set by the prescribed pressures.
#include "post/pressure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/model_suite.hpp"

namespace uvwp::testing {
namespace {

double linear(const double x[3]) { return 2.0 - 3.0 * x[0] + 0.5 * x[1] + 7.0 * x[2]; }

// Points scattered in 3D, in a plane tilted out of every axis, on a line, and
// a single point: the fit is exact for a linear field, and along a direction
// the points do not spread it keeps the value constant instead of dividing by
// zero.
TEST(LinearFit, ExactForLinearFieldsOnPointSetsOfEveryRank) {
  std::vector<post::PressureSample> cloud, plane, line;
  for (int k = 0; k < 12; ++k) {
    const double a = std::sin(1.3 * k), b = std::cos(0.7 * k + 0.2), c = std::sin(2.1 * k + 1.0);
    post::PressureSample s{{a, b, c}, 0.0};
    s.value = linear(s.x);
    cloud.push_back(s);
    // The plane through the origin with normal (1, 1, 1)/√3.
    post::PressureSample q{{a, b, -a - b}, 0.0};
    q.value = linear(q.x);
    plane.push_back(q);
    post::PressureSample l{{a, 2.0 * a, -a}, 0.0};
    l.value = linear(l.x);
    line.push_back(l);
  }
  auto fit = [](const std::vector<post::PressureSample>& set, const double x0[3]) {
    std::vector<const post::PressureSample*> p;
    p.reserve(set.size());
    for (const auto& s : set) p.push_back(&s);
    return post::linear_fit_at(p, x0);
  };
  const double off[3] = {4.0, -1.0, 2.5};
  EXPECT_NEAR(fit(cloud, off), linear(off), 1e-11);

  // Off the plane: the value of the in-plane field at the foot of the normal.
  const double n = (off[0] + off[1] + off[2]) / 3.0;
  const double foot[3] = {off[0] - n, off[1] - n, off[2] - n};
  EXPECT_NEAR(fit(plane, off), linear(foot), 1e-10);
  EXPECT_NEAR(fit(plane, foot), linear(foot), 1e-10);

  // Off the line: the value at the nearest point of the line.
  const double t = (off[0] + 2.0 * off[1] - off[2]) / 6.0;
  const double nearest[3] = {t, 2.0 * t, -t};
  EXPECT_NEAR(fit(line, off), linear(nearest), 1e-10);

  const std::vector<post::PressureSample> one = {cloud[3]};
  EXPECT_DOUBLE_EQ(fit(one, off), cloud[3].value);
}

class Level : public ModelSuite {};

// The mean over the prescribed nodes becomes the mean of their values (the
// last record of a node stands, velocity records are ignored); with no
// prescribed pressure the mean over all nodes becomes 0.
TEST_F(Level, PrescribedMeanOrZeroMean) {
  Model& mdl = m();
  mdl.nnp = 4;
  for (int n = 1; n <= 4; ++n) mdl.PPHYS(n) = 10.0 * n;  // 10 20 30 40
  mdl.nbc = 4;
  const int ibc[] = {2, 4, 4, 3}, jbc[] = {4, 4, 4, 1};
  const double vbc[] = {1.0, 99.0, 5.0, 7.0};
  for (int i = 1; i <= 4; ++i) {
    mdl.IBC(i) = ibc[i - 1];
    mdl.JBC(i) = jbc[i - 1];
    mdl.VBC(i) = vbc[i - 1];
  }
  post::level_pressure(mdl, mdl, mdl);
  // Prescribed: node 2 at 1 and node 4 at 5, mean 3; P there 20 and 40, mean 30.
  EXPECT_DOUBLE_EQ(mdl.PPHYS(2) + mdl.PPHYS(4), 6.0);
  EXPECT_DOUBLE_EQ(mdl.PPHYS(3) - mdl.PPHYS(1), 20.0);

  mdl.nbc = 0;
  post::level_pressure(mdl, mdl, mdl);
  EXPECT_NEAR(mdl.PPHYS(1) + mdl.PPHYS(2) + mdl.PPHYS(3) + mdl.PPHYS(4), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(mdl.PPHYS(4) - mdl.PPHYS(1), 30.0);
}

}  // namespace
}  // namespace uvwp::testing
