// One element's system of the 27-node brick's time step in the model's
// layout of 4 x 27 variables: the steady mixed matrix with the time term
// (1/Δt)·M on the velocities and −ε·Mp on the corner pressures, whose sums
// are the element's volume (∫ r dV when axisymmetric), computed here from
// the element's edges; symmetric; the mid-node pressure rows and columns
// zero; the previous step's fields carried on the right-hand side.
#include "schemes/taylor_hood_step.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "element/hex27.hpp"
#include "element/power_law.hpp"
#include "model/element_kind.hpp"

namespace uvwp::schemes {
namespace {

struct StepCase {
  const char* name;
  int icoord;
  // Corner 0 of the brick and its three edge vectors (a parallelepiped).
  std::array<double, 3> origin, e1, e2, e3;
  double volume;  // ∫ dV, or ∫ r dV
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

double det3(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// A sheared brick, and an axisymmetric ring of section [1, 2] x [0, 2]
// and thickness 0.25 in the angle: ∫ r dV = (2² − 1²)/2 · 2 · 0.25.
const StepCase kCases[] = {
    {"sheared", 0, {0.2, -0.1, 0.3}, {1.0, 0.1, 0.0}, {0.3, 0.8, 0.05}, {-0.1, 0.2, 0.6}, 0.0},
    {"axisymmetric", 1, {1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 2.0, 0.0}, {0.0, 0.0, 0.25}, 0.75},
};

class TaylorHoodStepElement : public ::testing::TestWithParam<StepCase> {};

TEST_P(TaylorHoodStepElement, IsTheSteadyMatrixWithTheTimeAndPressureTerms) {
  const StepCase& c = GetParam();
  Model m(kTaylorHoodNodes, 1, 0);
  m.zero();
  m.ncn = kTaylorHoodNodes;
  m.ngaus = 3;
  m.nnp = kTaylorHoodNodes;
  m.nel = 1;
  m.icoord = c.icoord;
  m.dt = 0.25;
  m.grav1 = 0.3;
  m.grav2 = -1.0;
  m.NODE = Table2<int>(1, MXED27);
  for (int a = 0; a < kTaylorHoodNodes; ++a) {
    m.NODE(1, a + 1) = a + 1;
    const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
    for (int j = 0; j < 3; ++j)
      m.CORD(a + 1, j + 1) = c.origin[j] + 0.5 * (xi[0] + 1) * c.e1[j] + 0.5 * (xi[1] + 1) * c.e2[j] +
                             0.5 * (xi[2] + 1) * c.e3[j];
  }
  Material fluid;
  fluid.K = 3.0;
  fluid.n = 1.0;
  fluid.density = 2.0;
  m.MATERIAL(1) = fluid;
  const double nu = 1.5, eps = kPressureCarry / nu;
  const double volume = c.icoord == 1 ? c.volume : det3(c.e1, c.e2, c.e3);
  // The previous step: u = 1, v = -2, w = 0.5 and p = 4 at every node.
  for (int n = 1; n <= m.nnp; ++n) {
    m.VEL(n) = 1.0;
    m.VEL(m.nnp + n) = -2.0;
    m.VEL(2 * m.nnp + n) = 0.5;
    m.PRESS(n) = 4.0;
  }

  std::ostringstream res;
  TaylorHoodStep step;
  const auto& sys = step.build(FlowInputs{m, m, m}, 1, SchemeOutputs{res});
  TaylorHoodSystem steady;
  PointValues nus;
  nus.fill(nu);
  taylor_hood_system(1, {element_coordinates(m, 1), nus, {m.grav1, m.grav2, m.grav3}, c.icoord == 1}, steady,
                     res);
  ASSERT_TRUE(res.str().empty()) << res.str();

  double scale = 0.0;
  for (int r = 1; r <= MXED27; ++r)
    for (int s = 1; s <= MXED27; ++s) scale = std::max(scale, std::abs(sys.AA(r, s)));
  // Symmetric; nothing on the pressures of local nodes 9..27.
  for (int r = 1; r <= MXED27; ++r)
    for (int s = 1; s <= MXED27; ++s) {
      EXPECT_NEAR(sys.AA(r, s), sys.AA(s, r), 1e-14 * scale) << r << " " << s;
      if (r > TaylorHoodIndex::kSize || s > TaylorHoodIndex::kSize) {
        EXPECT_EQ(sys.AA(r, s), 0.0) << r << " " << s;
      }
    }
  // What the step adds to the steady matrix: (1/Δt)·M on each velocity
  // component, −ε·Mp on the corner pressures, nothing across; the masses'
  // sums are the volume.
  double mass[4] = {0, 0, 0, 0};
  for (int r = 0; r < TaylorHoodIndex::kSize; ++r)
    for (int s = 0; s < TaylorHoodIndex::kSize; ++s) {
      const double added = sys.AA(r + 1, s + 1) - steady(r, s);
      const int br = r / kTaylorHoodNodes, bs = s / kTaylorHoodNodes;
      if (br != bs)
        EXPECT_NEAR(added, 0.0, 1e-14 * scale) << r << " " << s;
      else
        mass[br] += added;
    }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mass[k] * m.dt, volume, 1e-13 * volume) << k;
  EXPECT_NEAR(-mass[3] / eps, volume, 1e-9 * volume);
  // The right-hand side: gravity, (1/Δt)·M·uⁿ and −ε·Mp·pⁿ, whose sums over
  // a block are the volume times the field's constant.
  const double u[3] = {1.0, -2.0, 0.5};
  double rhs[4] = {0, 0, 0, 0};
  for (int r = 0; r < TaylorHoodIndex::kSize; ++r)
    rhs[r / kTaylorHoodNodes] += sys.RR(r + 1) - steady.F[static_cast<std::size_t>(r)];
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(rhs[k] * m.dt, u[k] * volume, 1e-13 * volume) << k;
  EXPECT_NEAR(-rhs[3] / eps, 4.0 * volume, 1e-9 * volume);
  for (int r = TaylorHoodIndex::kSize + 1; r <= MXED27; ++r) EXPECT_EQ(sys.RR(r), 0.0) << r;
}

INSTANTIATE_TEST_SUITE_P(Bricks, TaylorHoodStepElement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace uvwp::schemes
