// The reported (physical) pressure through the whole chain, against exact
// solutions and an independent reference: hydrostatics in closed boxes, the
// pressure drop of a slit driven by its inlet profile, and the Stokes cavity
// against a pressure integrated from a finite-difference streamfunction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/cavity_reference.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kG = -9.81;  // gravity, per unit mass

// --- Closed boxes at rest under gravity -------------------------------------

// A closed box with every wall at rest, w = 0 everywhere when it is one layer
// thick, gravity g along `axis` (2 y, 3 z) and p = 0 at one node of the
// bottom (the face where that coordinate is 0). The steady flow is rest and
// P = g·(coordinate) exactly.
FlowCase box_at_rest(const BoxMesh& mesh, int axis, bool one_layer) {
  FlowCase c;
  c.mesh = mesh;
  c.grav[axis - 1] = kG;
  const BoxMesh& m = c.mesh;
  for (int k = 0; k <= m.nz; ++k)
    for (int j = 0; j <= m.ny; ++j)
      for (int i = 0; i <= m.nx; ++i) {
        const int n = m.node(i, j, k);
        const bool wall = i == 0 || i == m.nx || j == 0 || j == m.ny || k == 0 || k == m.nz;
        const bool side = i == 0 || i == m.nx || j == 0 || j == m.ny;
        if (one_layer ? side : wall) {
          c.constraints.push_back({n, 1, 0.0});
          c.constraints.push_back({n, 2, 0.0});
        }
        if (one_layer || wall) c.constraints.push_back({n, 3, 0.0});
      }
  const int bottom = axis == 2 ? m.node(m.nx / 2, 0, 0) : m.node(m.nx / 2, m.ny / 2, 0);
  c.constraints.push_back({bottom, 4, 0.0});
  return c;
}

// The largest |P − g·coordinate| over the nodes, after a steady run.
struct Hydrostatic {
  double error = 0.0;
  std::vector<double> P;
};

Hydrostatic hydrostatic_run(const FlowCase& c, int axis, double scheme, double dt) {
  InProcessRun run(c, scheme, dt, 1.0);
  run.run(60, 1e-22);
  Hydrostatic h;
  const Model& m = run.model();
  for (int n = 1; n <= m.nnp; ++n) {
    h.error = std::max(h.error, std::abs(run.phys(n) - kG * m.CORD(n, axis)));
    h.P.push_back(run.phys(n));
  }
  return h;
}

// Scheme 3 only: with the full rule (schemes 1 and 2) the Gauss-point values
// of λ·div u carry modes of their own next to the walls, and the recovered
// pressure is off there by up to a sixth of the top pressure.
constexpr double kScheme = 3.0;

// 16 × 16 bricks on the unit square, one layer: P = g·y to within 1 % of the
// top pressure, and the same at dt 0.1 and 10 (the unknown p alone is 1e-10
// of it at dt 10 and 1e-6 at dt 0.1).
TEST(BoxAtRest, PlaneBoxReportsTheHydrostaticPressureAtEveryDt) {
  BoxMesh mesh;
  mesh.nx = mesh.ny = 16;
  mesh.nz = 1;
  mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    x = i / 16.0;
    y = j / 16.0;
    z = k / 16.0;
  };
  const FlowCase c = box_at_rest(mesh, 2, true);
  const Hydrostatic fine = hydrostatic_run(c, 2, kScheme, 0.1);
  const Hydrostatic coarse = hydrostatic_run(c, 2, kScheme, 10.0);
  const double top = std::abs(kG);
  EXPECT_LT(fine.error, 0.01 * top);
  EXPECT_LT(coarse.error, 0.01 * top);
  double apart = 0.0;
  for (std::size_t n = 0; n < fine.P.size(); ++n) apart = std::max(apart, std::abs(fine.P[n] - coarse.P[n]));
  EXPECT_LT(apart, 0.01 * top);
}

// 8 × 8 × 8 bricks in the unit cube whose interior nodes are moved by up to a
// tenth of the spacing in all directions, gravity along z, every wall at rest:
// P = g·z. The one-point rule's element values scatter about the linear field
// on distorted bricks; the patch fit brings them to 1.25 % of the top
// pressure (measured; 0 on the regular mesh).
TEST(BoxAtRest, DistortedBricksReportTheHydrostaticPressureAlongZ) {
  BoxMesh mesh;
  mesh.nx = mesh.ny = mesh.nz = 8;
  mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    x = i / 8.0;
    y = j / 8.0;
    z = k / 8.0;
    if (i > 0 && i < 8 && j > 0 && j < 8 && k > 0 && k < 8) {
      x += 0.0125 * std::sin(1.0 + 2.0 * i + 3.0 * j + 5.0 * k);
      y += 0.0125 * std::sin(2.0 + 3.0 * i + 5.0 * j + 7.0 * k);
      z += 0.0125 * std::sin(3.0 + 5.0 * i + 7.0 * j + 11.0 * k);
    }
  };
  const FlowCase c = box_at_rest(mesh, 3, false);
  EXPECT_LT(hydrostatic_run(c, 3, kScheme, 10.0).error, 0.02 * std::abs(kG));
}

// --- The slit driven by its inlet profile -----------------------------------

// A slit between plates at y = ±1, length 2, one layer 0.25 thick, 8 elements
// across and 4 along. The inlet x = 0 carries the exact profile of the
// gradient G, the outlet x = 2 has p = 0; v = 0 on the plates and both ends
// and free inside, w = 0 everywhere. The exact pressure is G·(2 − x).
struct DrivenSlit {
  const char* name;
  double n;         // power-law index
  double wave;      // interior rows displaced by wave·(row spacing)·sin(πx)
  double drop_tol;  // relative error allowed on the drop between the section means
  double node_tol;  // largest error allowed at a node, relative to the drop
};

void PrintTo(const DrivenSlit& s, std::ostream* os) { *os << s.name; }

constexpr double kSlitG = 0.16;  // solver-pressure gradient

FlowCase driven_slit(const DrivenSlit& d) {
  Slit s;
  s.nx = 4;
  s.ny = 8;
  s.wave = d.wave;
  s.v_free = true;
  s.material.n = d.n;
  FlowCase c = s.flow_case();
  // Replace the inlet pressure by the inlet profile.
  std::vector<Constraint> kept;
  for (const Constraint& bc : c.constraints)
    if (!(bc.code == 4 && bc.value == s.p_in)) kept.push_back(bc);
  c.constraints = kept;
  for (int k = 0; k <= 1; ++k)
    for (int j = 1; j < s.ny; ++j) {
      const double y = -s.H + 2.0 * s.H * j / s.ny;
      c.constraints.push_back({c.mesh.node(0, j, k), 1, power_law_slit_u(s.material, kSlitG, s.H, y)});
    }
  return c;
}

class DrivenSlitTest : public ::testing::TestWithParam<DrivenSlit> {};

// Scheme 3 (schemes 1 and 2 report a drop 20 % short here, for the reason
// given at the boxes).
TEST_P(DrivenSlitTest, ReportsThePressureDropOfTheFlowRate) {
  const DrivenSlit& d = GetParam();
  const FlowCase c = driven_slit(d);
  InProcessRun run(c, 3.0, 10.0, 1.0);
  run.run(120, 1e-24);
  ASSERT_LT(run.last_change().du, 1e-14) << "no steady state";
  const double drop = kSlitG * 2.0;
  const Model& m = run.model();
  double error = 0.0;
  int worst = 1;
  for (int n = 1; n <= m.nnp; ++n) {
    const double e = std::abs(run.phys(n) - kSlitG * (2.0 - m.CORD(n, 1)));
    if (e > error) {
      error = e;
      worst = n;
    }
  }
  // The drop: the mean P over the inlet section minus that over the outlet.
  double inlet = 0.0, outlet = 0.0;
  int count = 0;
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= 8; ++j) {
      inlet += run.phys(c.mesh.node(0, j, k));
      outlet += run.phys(c.mesh.node(4, j, k));
      ++count;
    }
  EXPECT_LT(std::abs((inlet - outlet) / count - drop), d.drop_tol * drop);
  EXPECT_LT(error, d.node_tol * drop)
      << "node " << worst << " at x " << m.CORD(worst, 1) << ", y " << m.CORD(worst, 2);
}

// Measured (drop, worst node): 0 and 2e-7 regular Newtonian; 0.15 % and 0.8 %
// regular power law; 0.57 % and 2.9 % distorted Newtonian; 2.1 % and 7.5 %
// distorted power law, the worst nodes at the inlet corners.
const DrivenSlit kDrivenSlits[] = {
    {"newtonian_regular", 1.0, 0.0, 0.01, 0.01},
    {"power_law_regular", 0.5, 0.0, 0.01, 0.01},
    {"newtonian_distorted", 1.0, 0.2, 0.01, 0.04},
    {"power_law_distorted", 0.5, 0.2, 0.03, 0.10},
};

INSTANTIATE_TEST_SUITE_P(Cases, DrivenSlitTest, ::testing::ValuesIn(kDrivenSlits),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The Stokes cavity --------------------------------------------------------

// The Stokes pressure along the grid row y = (j0 − 1)·h of a streamfunction
// solution, at x = (i − 1)·h for i = 2..N, up to a constant: ∇p = ν·Δu and
// Δu = −∂ω/∂y with the vorticity ω = −Δψ, so ∂p/∂x = −ν·∂ω/∂y, integrated by
// the trapezoidal rule from central differences of the five-point ω.
std::vector<double> reference_pressure_row(const StreamfunctionGrid& g, int j0, double nu) {
  const int N = g.N;
  const double h = g.h();
  auto omega = [&](int i, int j) {
    return -(g.PSI(i + 1, j) + g.PSI(i - 1, j) + g.PSI(i, j + 1) + g.PSI(i, j - 1) - 4.0 * g.PSI(i, j)) /
           (h * h);
  };
  auto dpdx = [&](int i) { return -nu * (omega(i, j0 + 1) - omega(i, j0 - 1)) / (2.0 * h); };
  std::vector<double> p(static_cast<std::size_t>(N) + 2, 0.0);  // p[i], i = 2..N
  for (int i = 2; i < N; ++i)
    p[static_cast<std::size_t>(i) + 1] = p[static_cast<std::size_t>(i)] + 0.5 * h * (dpdx(i) + dpdx(i + 1));
  return p;
}

struct LineComparison {
  double error = 0.0;     // largest difference, relative to the largest |pressure|
  double odd_even = 0.0;  // median of |second difference| / |central first difference|
};

// P on the front face along y = j/n for 0.1 < x < 0.9 against the reference,
// both taken relative to their mean over those nodes.
LineComparison compare_line(const InProcessRun& run, const BoxMesh& mesh, int j,
                            const StreamfunctionGrid& g) {
  const int n = mesh.nx, r = g.N / n;
  const std::vector<double> ref = reference_pressure_row(g, 1 + j * r, 0.08);
  std::vector<double> fe, rf;
  for (int i = 0; i <= n; ++i) {
    const double x = static_cast<double>(i) / n;
    if (x <= 0.1 || x >= 0.9) continue;
    fe.push_back(run.phys(mesh.node(i, j, 0)));
    const int k = 1 + i * r;
    rf.push_back(ref[static_cast<std::size_t>(k)]);
  }
  double fe_mean = 0.0, rf_mean = 0.0;
  for (std::size_t k = 0; k < fe.size(); ++k) {
    fe_mean += fe[k] / static_cast<double>(fe.size());
    rf_mean += rf[k] / static_cast<double>(rf.size());
  }
  LineComparison out;
  double largest = 0.0;
  for (std::size_t k = 0; k < fe.size(); ++k) {
    largest = std::max(largest, std::abs(rf[k] - rf_mean));
    out.error = std::max(out.error, std::abs((fe[k] - fe_mean) - (rf[k] - rf_mean)));
  }
  out.error /= largest;
  std::vector<double> ratios;
  for (std::size_t k = 1; k + 1 < fe.size(); ++k) {
    const double first = 0.5 * (fe[k + 1] - fe[k - 1]);
    const double second = fe[k + 1] - 2.0 * fe[k] + fe[k - 1];
    ratios.push_back(std::abs(second) / std::abs(first));
  }
  std::sort(ratios.begin(), ratios.end());
  out.odd_even = ratios[ratios.size() / 2];
  return out;
}

// 32 × 32, scheme 3, against the pressure of a 128 × 128 finite-difference
// streamfunction solution, on y = 0.5 and y = 0.75. Measured: 1.8 % and 2.7 %,
// odd-even medians 0.43 and 0.45.
TEST(StokesCavityPressure, FollowsAnIndependentReferenceWithoutOddEvenPattern) {
  const int n = 32;
  const FlowCase c = lid_driven_cavity(n);
  InProcessRun run(c, 3.0, 10.0, 1.0);
  run.run(30, 1e-14);
  ASSERT_LT(run.last_change().du, 1e-14) << "no steady state";
  const StreamfunctionGrid g = solve_stokes_cavity(128);
  for (const int j : {16, 24}) {
    SCOPED_TRACE("y = " + std::to_string(static_cast<double>(j) / n));
    const LineComparison line = compare_line(run, c.mesh, j, g);
    EXPECT_LT(line.error, 0.03);
    EXPECT_LT(line.odd_even, 1.0);
  }
}

}  // namespace
}  // namespace uvwp::testing
