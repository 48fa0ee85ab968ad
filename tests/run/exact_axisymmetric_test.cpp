// Axisymmetric flows (icoord = 1: x the radius, y the axis, one brick layer in
// z with w = 0) against exact solutions and against the Taylor–Hood reference
// of tests/support, which is itself checked against exact solutions first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "post/boundary_groups.hpp"
#include "post/boundary_report.hpp"
#include "post/nodal_fields.hpp"
#include "post/steady_residual.hpp"
#include "schemes/flow.hpp"
#include "support/axisymmetric_stokes.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

constexpr double kPi = std::numbers::pi;

// --- Exact solutions --------------------------------------------------------

// Creeping radial flow between parallel discs z = ±H, from r1 to r2, driven by
// the pressure difference dp:
//   ur = dp·(H² − z²)/(2ν·ln(r2/r1)·r),  p = p(r1) − dp·ln(r/r1)/ln(r2/r1).
struct DiscFlow {
  double r1 = 1.0, r2 = 3.0, H = 0.5, nu = 1.0, dp = 1.0;
  double C() const { return dp / (2.0 * nu * std::log(r2 / r1)); }
  double ur(double r, double z) const { return C() * (H * H - z * z) / r; }
  double p(double r) const { return dp * (1.0 - std::log(r / r1) / std::log(r2 / r1)); }
  double flow_rate() const { return 2.0 * kPi * C() * 4.0 / 3.0 * H * H * H; }
  // σrr = −p + 2ν·∂r ur.
  double normal_stress(double r, double z) const {
    return -p(r) - 2.0 * nu * C() * (H * H - z * z) / (r * r);
  }
};

// Developed axial flow in a pipe of radius R (R0 = 0) or an annulus R0 < r < R
// under the pressure gradient G = −dp/dz:
//   uz = G/(4ν)·(R² − r² + (R² − R0²)·ln(r/R)/ln(R/R0)).
struct AxialFlow {
  double R0 = 0.0, R = 1.0, nu = 1.0, G = 1.0;
  double uz(double r) const {
    double u = R * R - r * r;
    if (R0 > 0.0) u += (R * R - R0 * R0) * std::log(r / R) / std::log(R / R0);
    return G / (4.0 * nu) * u;
  }
  double flow_rate() const {
    double q = std::pow(R, 4) - std::pow(R0, 4);
    if (R0 > 0.0) q -= std::pow(R * R - R0 * R0, 2) / std::log(R / R0);
    return kPi * G / (8.0 * nu) * q;
  }
};

// --- The Taylor–Hood reference ---------------------------------------------

MeridianCase axial_case(const AxialFlow& f, double L, int ns, int nt) {
  MeridianCase c;
  c.ns = ns;
  c.nt = nt;
  c.nu = f.nu;
  c.map = [f, L](double s, double t, double& r, double& z) {
    r = f.R0 + (f.R - f.R0) * s;
    z = L * t;
  };
  c.s0 = f.R0 > 0.0 ? MeridianSide::Wall : MeridianSide::Axis;
  c.normal_stress = [f, L](double, double z) { return -f.G * (L - z); };  // p = G·(L − z)
  return c;
}

TEST(AxisymmetricReference, ReproducesPipeFlowExactlyAndConvergesForTheAnnulus) {
  // The pipe's quadratic profile and linear pressure lie in the element spaces.
  const AxialFlow pipe;
  const MeridianSolution s = solve_axisymmetric_stokes(axial_case(pipe, 2.0, 3, 2));
  for (int j = 0; j <= 4; ++j) {
    EXPECT_NEAR(s.flow_rate(j), pipe.flow_rate(), 1e-12);
    for (int i = 0; i <= 6; ++i) {
      EXPECT_NEAR(s.uz(i, j), pipe.uz(s.r(i, j)), 1e-12);
      EXPECT_NEAR(s.ur(i, j), 0.0, 1e-12);
    }
  }
  EXPECT_NEAR(s.p(0, 1), pipe.G * 1.0, 1e-12);

  // The annulus's logarithm does not: the flow rate converges at fourth order.
  const AxialFlow annulus{0.5, 1.0, 1.0, 1.0};
  double e[2];
  for (int k = 0; k < 2; ++k) {
    const MeridianSolution a = solve_axisymmetric_stokes(axial_case(annulus, 1.0, 2 << k, 1));
    e[k] = std::abs(a.flow_rate(1) / annulus.flow_rate() - 1.0);
  }
  EXPECT_LT(e[1], 6e-5);  // measured 6.6e-4 and 4.5e-5
  EXPECT_GT(e[0] / e[1], 12.0) << e[0] << " " << e[1];
}

MeridianCase disc_case(const DiscFlow& f, int ns, int nt) {
  MeridianCase c;
  c.ns = ns;
  c.nt = nt;
  c.nu = f.nu;
  c.map = [f](double s, double t, double& r, double& z) {
    r = f.r1 + (f.r2 - f.r1) * s;
    z = -f.H + 2.0 * f.H * t;
  };
  c.s0 = c.s1 = MeridianSide::Traction;
  c.t0 = c.t1 = MeridianSide::Wall;
  c.normal_stress = [f](double r, double z) { return f.normal_stress(r, z); };
  return c;
}

// The hoop terms of the reference: radial flow between discs, its ends loaded
// with the exact normal stress.
TEST(AxisymmetricReference, ConvergesToTheRadialFlowBetweenDiscs) {
  const DiscFlow f;
  double eu[2], ep[2];
  for (int k = 0; k < 2; ++k) {
    const MeridianSolution s = solve_axisymmetric_stokes(disc_case(f, 4 << k, 2 << k));
    eu[k] = ep[k] = 0.0;
    for (int j = 0; j <= 2 * s.nt; ++j)
      for (int i = 0; i <= 2 * s.ns; ++i) {
        eu[k] = std::max(eu[k], std::abs(s.ur(i, j) - f.ur(s.r(i, j), s.z(i, j))));
        if (i % 2 == 0 && j % 2 == 0) ep[k] = std::max(ep[k], std::abs(s.p(i / 2, j / 2) - f.p(s.r(i, j))));
      }
    for (int i = 0; i <= 2 * s.ns; ++i)
      EXPECT_NEAR(s.flow_rate_across(i), f.flow_rate(), 2e-3 * f.flow_rate());
  }
  EXPECT_LT(eu[1], 1e-5);
  EXPECT_LT(ep[1], 6e-3);  // measured: u 6.8e-5, 8.3e-6; p 1.7e-2, 4.5e-3
  EXPECT_GT(eu[0] / eu[1], 6.0) << eu[0] << " " << eu[1];
  EXPECT_GT(ep[0] / ep[1], 3.0) << ep[0] << " " << ep[1];
}

// --- Runs of the program ------------------------------------------------------

constexpr double kLayer = 0.1;  // thickness of the brick layer in z

// The same domain as one layer of ns × nt bricks, x = r and y = z, with w and
// the axis's u left to the program. A traction side holds the velocity along
// it at 0 and the solver's pressure at −σnn at its nodes.
FlowCase brick_case(const MeridianCase& c, double K = 1.0, double n = 1.0) {
  FlowCase f;
  f.icoord = 1;
  f.mesh.nx = c.ns;
  f.mesh.ny = c.nt;
  f.mesh.nz = 1;
  f.material = {K, n, 1.0};
  f.mesh.map = [c](int i, int j, int k, double& x, double& y, double& z) {
    c.map(double(i) / c.ns, double(j) / c.nt, x, y);
    z = kLayer * k;
  };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= c.nt; ++j)
      for (int i = 0; i <= c.ns; ++i) {
        const int node = f.mesh.node(i, j, k);
        double r, z;
        c.map(double(i) / c.ns, double(j) / c.nt, r, z);
        auto side = [&](MeridianSide kind, bool s_side) {
          if (kind == MeridianSide::Wall) {
            f.constraints.push_back({node, 1, 0.0});
            f.constraints.push_back({node, 2, 0.0});
          } else if (kind == MeridianSide::Traction) {
            f.constraints.push_back({node, s_side ? 2 : 1, 0.0});
            f.constraints.push_back({node, 4, -c.normal_stress(r, z)});
          }
        };
        if (i == 0) side(c.s0, true);
        if (i == c.ns) side(c.s1, true);
        if (j == 0) side(c.t0, false);
        if (j == c.nt) side(c.t1, false);
      }
  // A node on two sides gets the same value twice: keep one.
  std::sort(f.constraints.begin(), f.constraints.end(), [](const Constraint& a, const Constraint& b) {
    return a.node != b.node ? a.node < b.node : a.code < b.code;
  });
  f.constraints.erase(std::unique(f.constraints.begin(), f.constraints.end(),
                                  [](const Constraint& a, const Constraint& b) {
                                    return a.node == b.node && a.code == b.code;
                                  }),
                      f.constraints.end());
  return f;
}

// The flow rate 2π∫ r·(u·n) through the node row j (along x, n = +y) or the
// node column i (along y, n = +x) of a brick case, layer k = 0, exact for the
// bilinear interpolant: the 2-point rule on each piece.
double section_flow_rate(const InProcessRun& run, const BoxMesh& m, int line, bool row = true) {
  double q = 0.0;
  const double g = 1.0 / std::sqrt(3.0);
  const int pieces = row ? m.nx : m.ny;
  for (int i = 0; i < pieces; ++i) {
    const int a = row ? m.node(i, line, 0) : m.node(line, i, 0),
              b = row ? m.node(i + 1, line, 0) : m.node(line, i + 1, 0);
    const int along = row ? 1 : 2, normal = row ? 2 : 1;
    const double xa = run.model().CORD(a, along), xb = run.model().CORD(b, along);
    const double ra = run.model().CORD(a, 1), rb = run.model().CORD(b, 1);
    for (double s : {-g, g}) {
      const double wa = 0.5 * (1 - s), wb = 0.5 * (1 + s);
      q += 0.5 * (xb - xa) * (wa * ra + wb * rb) * (wa * run.vel(normal, a) + wb * run.vel(normal, b));
    }
  }
  return 2.0 * kPi * q;
}

// A smooth 2:1 contraction: R = 1 up to z = 2, R = 0.5 from z = 4, a cosine between; length 6.
double contraction_radius(double z) {
  if (z <= 2.0) return 1.0;
  if (z >= 4.0) return 0.5;
  return 0.75 + 0.25 * std::cos(kPi * (z - 2.0) / 2.0);
}

MeridianCase contraction_case(int ns, int nt) {
  MeridianCase c;
  c.ns = ns;
  c.nt = nt;
  c.map = [](double s, double t, double& r, double& z) {
    z = 6.0 * t;
    r = s * contraction_radius(z);
  };
  c.normal_stress = [](double, double z) { return z < 3.0 ? -1.0 : 0.0; };
  return c;
}

// --- Axial flow in a pipe and an annulus -------------------------------------

struct AxialCase {
  const char* name;
  double R0;     // inner wall, 0 for the pipe (whose axis the program holds at u = 0)
  double index;  // power-law index n
  double scheme;
};
void PrintTo(const AxialCase& c, std::ostream* os) { *os << c.name; }

// The exact profile: Newtonian as AxialFlow, and for the pipe and a power-law
// fluid of consistency K = 1, ρ = 1: uz = n/(n+1)·(G/2)^(1/n)·(R^((n+1)/n) − r^((n+1)/n)).
double axial_exact(const AxialCase& c, const AxialFlow& f, double r) {
  if (c.index == 1.0) return f.uz(r);
  const double n = c.index, q = (n + 1.0) / n;
  return n / (n + 1.0) * std::pow(f.G / 2.0, 1.0 / n) * (std::pow(f.R, q) - std::pow(r, q));
}

// The relative L2 error of uz over the nodes with ns elements across.
double axial_error(const AxialCase& c, int ns) {
  const AxialFlow f{c.R0, 1.0, 1.0, 1.0};
  const FlowCase fc = brick_case(axial_case(f, 1.0, ns, 2), 1.0, c.index);
  InProcessRun run(fc, c.scheme, 10.0, 1.0);
  const int steps = run.run(150, 1e-13);
  EXPECT_LT(steps, 150) << "no steady state, du = " << run.last_change().du;
  double err = 0.0, norm = 0.0;
  for (int n = 1; n <= run.model().nnp; ++n) {
    const double want = axial_exact(c, f, run.model().CORD(n, 1));
    err += (run.vel(2, n) - want) * (run.vel(2, n) - want);
    norm += want * want;
    EXPECT_NEAR(run.vel(1, n), 0.0, 1e-6 * f.uz(c.R0 > 0 ? 0.75 : 0.0)) << "node " << n;
  }
  return std::sqrt(err / norm);
}

class AxialFlowTest : public ::testing::TestWithParam<AxialCase> {};

// Measured with 4 and 8 elements across, alike for every scheme: the pipe
// 2.37 % and 0.59 %, the annulus 0.27 % and 0.068 %, the power-law pipe
// 1.29 % and 0.30 %.
TEST_P(AxialFlowTest, ConvergesAtSecondOrderToTheExactProfile) {
  const double e4 = axial_error(GetParam(), 4), e8 = axial_error(GetParam(), 8);
  EXPECT_LT(e8, 0.01);
  EXPECT_GT(e4 / e8, 3.5) << "e4 = " << e4 << ", e8 = " << e8;
}

INSTANTIATE_TEST_SUITE_P(Axisymmetric, AxialFlowTest,
                         ::testing::Values(AxialCase{"pipe_scheme1", 0.0, 1.0, 1.0},
                                           AxialCase{"pipe_scheme2", 0.0, 1.0, 2.0},
                                           AxialCase{"pipe_scheme3", 0.0, 1.0, 3.0},
                                           AxialCase{"annulus_scheme1", 0.5, 1.0, 1.0},
                                           AxialCase{"annulus_scheme3", 0.5, 1.0, 3.0},
                                           AxialCase{"pipe_power_law_scheme1", 0.0, 0.5, 1.0},
                                           AxialCase{"pipe_power_law_scheme3", 0.0, 0.5, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The boundary report of an axisymmetric run is the body's, whatever the
// layer's thickness (here 0.1): in the developed pipe flow (R = 1, L = 1,
// ρ = 1, Δp = G·L = 1) the ends' areas are πR² and the wall's 2πR·L, the
// flow rate 2π∫ r·(u·n) ds of the bilinear velocity is the same through both
// ends and with 8 elements across within 0.3 % of the exact one (−0.26 %),
// the drop is the prescribed one, and the forces balance (the continuity
// fluxes too): the wall holds the fluid back along the axis by Δp·πR² (0.13 %
// at 8 across), its mean shear stress is G·R/2, and the radial and hoop
// parts of every force are 0. The layer's faces and the axis are symmetry
// planes.
TEST(AxisymmetricPipe, BoundaryReportIsThatOfTheBody) {
  const AxialFlow f;
  const MeridianCase c = axial_case(f, 1.0, 8, 2);
  const FlowCase fc = brick_case(c);
  InProcessRun run(fc, 3.0, 10.0, 1.0);
  run.run(50, 1e-22);
  const Model& m = run.model();
  const post::NodalFields fields = post::recover_nodal_fields(m, m, m, run.cache());
  const post::SteadyResidual residual = post::steady_residual(m, m, m, m, run.cache(), schemes::SCHEME3);
  std::map<std::string, post::GroupResult> g;
  double flux = 0.0, force = 0.0, largest = 0.0;
  for (const post::GroupResult& r :
       post::report_groups(m, fields, post::groups_from_conditions(m, post::boundary_faces(m)), residual)) {
    g[r.name] = r;
    flux += r.continuity_flux;
    force += r.force[1];
    largest = std::max(largest, std::abs(r.force[1]));
    if (r.kind == "symmetry") {
      EXPECT_NEAR(r.flow_rate, 0.0, 1e-15) << r.name;
    }
  }
  EXPECT_EQ(g.size(), 6u);
  const post::GroupResult &in = g["outlet_1"], &out = g["outlet_2"], &wall = g["wall"];
  EXPECT_EQ(in.kind, "inlet");
  EXPECT_EQ(out.kind, "outlet");
  const double q = f.flow_rate(), drop = f.G * 1.0, end = kPi * f.R * f.R;
  EXPECT_NEAR(in.flow_rate, -out.flow_rate, 1e-9 * q);
  EXPECT_NEAR(out.flow_rate, q, 0.003 * q);
  EXPECT_NEAR(flux, 0.0, 1e-9 * std::abs(out.continuity_flux));
  EXPECT_NEAR(force + residual.body_force[1], 0.0, 1e-8 * largest);
  EXPECT_NEAR(section_flow_rate(run, fc.mesh, c.nt), q, 0.003 * q);
  EXPECT_NEAR(in.area, end, 1e-12 * end);
  EXPECT_NEAR(out.area, end, 1e-12 * end);
  EXPECT_NEAR(wall.area, 2.0 * kPi * f.R * 1.0, 1e-12);
  EXPECT_NEAR(in.mean_pressure - out.mean_pressure, drop, 1e-12 * drop);
  EXPECT_NEAR(wall.force[1], -drop * end, 0.003 * drop * end);
  EXPECT_NEAR(wall.mean_wall_shear_stress, f.G * f.R / 2.0, 0.003 * f.G * f.R / 2.0);
  for (const auto& [name, r] : g) {
    EXPECT_EQ(r.force[0], 0.0) << name;
    EXPECT_EQ(r.force[2], 0.0) << name;
  }
}

// --- Radial flow between discs ----------------------------------------------

// Scheme 3; schemes 1 and 2, which take the grad-div term at every Gauss
// point, lock in this flow. A prescribed pressure acts on the velocity as the
// normal stress −σrr = P − 2ν·∂r ur, so the ends get the exact −σrr; the
// program levels P to the prescribed values, here off by the mean of
// 2ν·∂r ur over those nodes, so P is compared up to a constant.
struct DiscErrors {
  double ru = 0;      // largest relative error of r·ur on the mid-plane
  double spread = 0;  // (largest − smallest) flow rate of the node columns, relative
  double flux = 0;    // largest relative error of those flow rates
  double p = 0;       // RMS error of P over the nodes, less the mean offset, relative to Δp
  double hoop = 0;    // largest relative error of σθθ + P·ρ = 2η·ur/r, VTK fields, mid-plane inside
};

DiscErrors disc_errors(int ns, int nt) {
  const DiscFlow f;
  const FlowCase fc = brick_case(disc_case(f, ns, nt));
  const BoxMesh& m = fc.mesh;
  InProcessRun run(fc, 3.0, 10.0, 1.0);
  run.run(100, 1e-22);
  EXPECT_LT(run.last_change().du, 1e-20) << "no steady state";
  DiscErrors e;
  double qmin = 1e300, qmax = -1e300;
  for (int i = 0; i <= ns; ++i) {
    const int mid = m.node(i, nt / 2, 0);
    const double r = run.model().CORD(mid, 1);
    e.ru = std::max(e.ru, std::abs(run.vel(1, mid) / f.ur(r, 0.0) - 1.0));
    const double q = section_flow_rate(run, m, i, false);
    qmin = std::min(qmin, q);
    qmax = std::max(qmax, q);
    e.flux = std::max(e.flux, std::abs(q / f.flow_rate() - 1.0));
  }
  e.spread = (qmax - qmin) / f.flow_rate();
  double mean = 0.0;
  const int nnp = run.model().nnp;
  for (int n = 1; n <= nnp; ++n) mean += (run.phys(n) - f.p(run.model().CORD(n, 1))) / nnp;
  for (int n = 1; n <= nnp; ++n) {
    const double d = (run.phys(n) - f.p(run.model().CORD(n, 1)) - mean) / f.dp;
    e.p += d * d / nnp;
  }
  e.p = std::sqrt(e.p);
  // The VTK files' zz stress is the hoop stress: σθθ + P·ρ = 2η·ur/r (ρ = 1, η = 1).
  const post::NodalFields fields =
      post::recover_nodal_fields(run.model(), run.model(), run.model(), run.cache());
  for (int i = 1; i < ns; ++i) {
    const int mid = m.node(i, nt / 2, 0);
    const double r = run.model().CORD(mid, 1), want = 2.0 * f.nu * f.ur(r, 0.0) / r;
    e.hoop = std::max(e.hoop, std::abs((fields.sigma(mid, 3) + run.model().ACTPRESS(mid)) / want - 1.0));
  }
  return e;
}

// Measured (8 × 4, 16 × 8, 32 × 16): r·ur 0.63 %, 0.143 %, 0.035 %; the flow
// rates of the columns equal to 2e-8; their error against the exact one
// 6.6 %, 1.65 %, 0.41 % (the bilinear interpolant's); P 1.06 %, 0.26 %, 0.060 %;
// the VTK files' hoop stress 37 %, 9.2 %, 2.3 % (the linear patch fit of a
// field curved across the gap: its patch spans four elements).
TEST(RadialDiscFlow, ConservesMassAndConvergesAtSecondOrder) {
  const DiscErrors e8 = disc_errors(8, 4), e16 = disc_errors(16, 8), e32 = disc_errors(32, 16);
  EXPECT_LT(e16.ru, 0.01);
  EXPECT_LT(e16.spread, 0.01);
  EXPECT_LT(e16.p, 0.01);
  EXPECT_LT(e32.hoop, 0.03);
  for (const auto& [coarse, fine] : {std::pair{e8, e16}, std::pair{e16, e32}}) {
    EXPECT_GT(coarse.ru / fine.ru, 3.5) << coarse.ru << " " << fine.ru;
    EXPECT_GT(coarse.flux / fine.flux, 3.5) << coarse.flux << " " << fine.flux;
    EXPECT_GT(coarse.p / fine.p, 3.5) << coarse.p << " " << fine.p;
    EXPECT_GT(coarse.hoop / fine.hoop, 3.5) << coarse.hoop << " " << fine.hoop;
  }
}

// --- Flows with both components ----------------------------------------------

// A pipe of radius 1 and length 4 fed with a plug profile (u = 1 inside, 0 on
// the wall) that develops downstream, the outlet at p = 0.
TEST(AxisymmetricPipe, PlugInletKeepsItsFlowRateAtEverySection) {
  const AxialFlow f;
  MeridianCase c = axial_case(f, 4.0, 8, 16);
  c.t1 = MeridianSide::Traction;
  c.normal_stress = [](double, double) { return 0.0; };
  c.t0 = MeridianSide::Wall;  // replaced by the plug below
  FlowCase fc = brick_case(c);
  for (Constraint& x : fc.constraints)
    if (x.code == 2) {
      const int i = (x.node - 1) % (c.ns + 1), j = (x.node - 1) / (c.ns + 1) % (c.nt + 1);
      if (j == 0 && i < c.ns) x.value = 1.0;
    }
  // Measured: the largest difference 3.6e-7 with scheme 3 (whose penalty
  // holds every element's mean divergence), 3.8e-7 with scheme 1, 6e-9 with 2.
  for (double scheme : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scheme);
    InProcessRun run(fc, scheme, 10.0, 1.0);
    run.run(100, 1e-22);
    EXPECT_LT(run.last_change().du, 1e-20) << "no steady state";
    const double q0 = section_flow_rate(run, fc.mesh, 0);
    for (int j = 1; j <= c.nt; ++j)
      EXPECT_NEAR(section_flow_rate(run, fc.mesh, j), q0, 1e-5 * q0) << "row " << j;
  }
}

// A smooth 2:1 contraction driven by Δp = 1, against the Taylor–Hood
// reference on the 16 × 96 mesh (its flow rate 0.0085436 agrees with 8 × 48
// to 1e-5): the flow rate at equal Δp (so Δp at equal flow rate) at every
// section, its constancy along the pipe, and its convergence. Schemes 1 and 2
// lock here (a flow rate of 2e-4 of the reference's). Measured on 4 × 24,
// 8 × 48 and 16 × 96: 0.74 %, 0.19 % and 0.048 % below the reference, the
// sections equal to 1e-9.
TEST(AxisymmetricContraction, FlowRateMatchesTheTaylorHoodReference) {
  const double q = solve_axisymmetric_stokes(contraction_case(16, 96)).flow_rate(0);
  double error[2];
  for (int k = 0; k < 2; ++k) {
    const MeridianCase c = contraction_case(8 << k, 48 << k);
    const FlowCase fc = brick_case(c);
    InProcessRun run(fc, 3.0, 10.0, 1.0);
    run.run(100, 1e-22);
    EXPECT_LT(run.last_change().du, 1e-20) << "no steady state";
    const double q0 = section_flow_rate(run, fc.mesh, 0);
    for (int j = 1; j <= c.nt; ++j)
      EXPECT_NEAR(section_flow_rate(run, fc.mesh, j), q0, 1e-6 * q0) << "row " << j;
    error[k] = std::abs(q0 / q - 1.0);
  }
  EXPECT_LT(error[1], 0.01);
  EXPECT_GT(error[0] / error[1], 3.5) << error[0] << " " << error[1];
}

}  // namespace
}  // namespace uvwp::testing
