// The whole chain (data file, set-up, element matrices, frontal solve,
// recovery) against exact steady solutions of plane flows between plates.
// Each case is run to a steady state with alpha = 1 and compared at the nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kH = 1.0;    // half gap: plates at y = -H and y = +H
constexpr double kLx = 2.0;   // channel length
constexpr double kLz = 0.25;  // one element layer
constexpr double kNu = 0.08;  // K / rho = 80 / 1000

struct PlateFlow {
  const char* name;
  double p_in, p_out;  // solver pressure at x = 0 and x = Lx
  double g;            // body force along x
  double u_top;        // speed of the plate at y = +H
  std::function<double(double y)> exact;
};

void PrintTo(const PlateFlow& f, std::ostream* os) { *os << f.name; }

FlowCase plate_case(const PlateFlow& f, int nx, int ny) {
  FlowCase c;
  c.mesh.nx = nx;
  c.mesh.ny = ny;
  c.mesh.nz = 1;
  c.mesh.map = [nx, ny](int i, int j, int k, double& x, double& y, double& z) {
    x = kLx * i / nx;
    y = -kH + 2.0 * kH * j / ny;
    z = kLz * k;
  };
  c.grav[0] = f.g;
  const BoxMesh& m = c.mesh;
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = m.node(i, j, k);
        // Plane flow along x: v = w = 0 everywhere.
        c.constraints.push_back({n, 2, 0.0});
        c.constraints.push_back({n, 3, 0.0});
        if (j == 0) c.constraints.push_back({n, 1, 0.0});
        if (j == ny) c.constraints.push_back({n, 1, f.u_top});
        if (i == 0) c.constraints.push_back({n, 4, f.p_in});
        if (i == nx) c.constraints.push_back({n, 4, f.p_out});
      }
  return c;
}

const PlateFlow kPlateFlows[] = {
    // Pressure-driven: G = (p_in - p_out) / Lx = 0.16, u = G/(2 nu) (H^2 - y^2).
    {"pressure_driven_slit", 0.32, 0.0, 0.0, 0.0,
     [](double y) { return 0.16 / (2.0 * kNu) * (kH * kH - y * y); }},
    // Gravity-driven: u = g/(2 nu) (H^2 - y^2).
    {"gravity_driven_slit", 0.0, 0.0, 0.16, 0.0,
     [](double y) { return 0.16 / (2.0 * kNu) * (kH * kH - y * y); }},
    // Couette: the top plate moves, u = U (y + H) / (2H).
    {"couette", 0.0, 0.0, 0.0, 1.0, [](double y) { return (y + kH) / (2.0 * kH); }},
};

class PlateFlowTest : public ::testing::TestWithParam<std::tuple<PlateFlow, double>> {};

TEST_P(PlateFlowTest, SteadyStateReproducesTheExactProfileAtTheNodes) {
  const auto& [flow, scheme] = GetParam();
  const int nx = 4, ny = 8;
  FlowCase c = plate_case(flow, nx, ny);
  InProcessRun run(c, scheme, 10.0, 1.0);
  run.run(200, 1e-24);
  const double du = run.last_change().du;
  ASSERT_LT(du, 1e-20) << "no steady state";

  // Scheme 2 weights the grad-div penalty 62.5 times more: at dt = 10 the
  // penalty is about 1e12 times the viscous terms, and round-off in the
  // solve limits the agreement to about 1e-5.
  const double tol = scheme == 2.0 ? 1e-4 : 1e-6;
  double umax = 0.0;
  for (int j = 0; j <= ny; ++j) umax = std::max(umax, std::abs(flow.exact(-kH + 2.0 * kH * j / ny)));
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int n = c.mesh.node(i, j, k);
        const double y = -kH + 2.0 * kH * j / ny;
        EXPECT_NEAR(run.vel(1, n), flow.exact(y), tol * umax) << "node " << n << " y " << y;
        // The pressure, the unknown as the reported one, is linear between
        // the prescribed ends.
        const double p = flow.p_in + (flow.p_out - flow.p_in) * i / nx;
        EXPECT_NEAR(run.press(n), p, tol * std::max(1.0, std::abs(flow.p_in))) << "node " << n;
        EXPECT_NEAR(run.phys(n), p, tol * std::max(1.0, std::abs(flow.p_in))) << "node " << n;
      }
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlateFlowTest,
                         ::testing::Combine(::testing::ValuesIn(kPlateFlows),
                                            ::testing::Values(1.0, 2.0, 3.0)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_scheme" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

}  // namespace
}  // namespace uvwp::testing
