// Runs of the 27-node Taylor-Hood brick through the data-file reader and the
// driver's time steps: the steady fields against a dense solve of the mixed
// saddle-point system assembled here from the element's steady matrices
// (schemes/taylor_hood.hpp) and, on faces whose corners carry a pressure, the
// traction of that pressure integrated here; exact plane and pipe Poiseuille
// flows, driven by a held profile or by the pressures of their ends; the
// boundary report of an outlet that takes the traction of its pressure; a
// closed cavity whose pressure level is pinned; the frontal and sparse
// solvers, and the same bits on any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/hex27.hpp"
#include "element/power_law.hpp"
#include "model/element_kind.hpp"
#include "post/boundary_groups.hpp"
#include "post/boundary_report.hpp"
#include "post/nodal_fields.hpp"
#include "post/steady_residual.hpp"
#include "schemes/taylor_hood.hpp"
#include "schemes/taylor_hood_step.hpp"
#include "support/dense_mixed.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

using driver::SolverChoice;

// The pressure records of a model, by node (the last of a node stands).
std::map<int, double> pressure_records(const Model& m) {
  std::map<int, double> p;
  for (int i = 1; i <= m.nbc; ++i)
    if (m.JBC(i) == 4) p[m.IBC(i)] = m.VBC(i);
  return p;
}

// A face of element e's brick: its natural coordinate `axis` (0 s, 1 t,
// 2 u) at `side`, −1 or +1.
struct BrickFace {
  int e, axis, side;
};

// The faces whose four corners carry a pressure record: in these meshes the
// ends of the flow.
std::vector<BrickFace> pressure_faces(const Model& m) {
  const std::map<int, double> p = pressure_records(m);
  std::vector<BrickFace> faces;
  for (int e = 1; e <= m.nel; ++e)
    for (int axis = 0; axis < 3; ++axis)
      for (const int side : {-1, 1}) {
        bool all = true;
        for (int k = 0; k < kTaylorHoodCorners; ++k)
          if (element::kHex27Natural[static_cast<std::size_t>(k)][static_cast<std::size_t>(axis)] == side)
            all = all && p.count(m.NODE(e, k + 1)) != 0;
        if (all) faces.push_back({e, axis, side});
      }
  return faces;
}

// The 3 × 3 Gauss points of a face: the brick's shapes there, its corners'
// (the face's bilinear ones) and the outward area vector times the weight
// (and r with icoord = 1).
struct FaceGaussPoint {
  element::Hex27Shape N;
  element::Hex8Shape P;
  std::array<double, 3> wdA{};
};

std::vector<FaceGaussPoint> face_points(const Model& m, const BrickFace& f) {
  const double g = std::sqrt(0.6), at[3] = {-g, 0.0, g}, weight[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
  const element::Hex27Coordinates x = schemes::element_coordinates(m, f.e);
  const int d1 = (f.axis + 1) % 3, d2 = (f.axis + 2) % 3;
  std::vector<FaceGaussPoint> points;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      FaceGaussPoint q;
      double xi[3];
      xi[f.axis] = f.side;
      xi[d1] = at[i];
      xi[d2] = at[j];
      element::hex27_shape(xi[0], xi[1], xi[2], q.N);
      element::hex27_corner_shape(xi[0], xi[1], xi[2], q.P);
      double t1[3] = {}, t2[3] = {}, r = 0.0;
      for (int a = 0; a < kTaylorHoodNodes; ++a) {
        r += q.N.N[a] * x[a][0];
        for (int c = 0; c < 3; ++c) {
          t1[c] += q.N.dN[d1][a] * x[a][c];
          t2[c] += q.N.dN[d2][a] * x[a][c];
        }
      }
      const double w = weight[i] * weight[j] * f.side * (m.icoord == 1 ? r : 1.0);
      q.wdA = {w * (t1[1] * t2[2] - t1[2] * t2[1]), w * (t1[2] * t2[0] - t1[0] * t2[2]),
               w * (t1[0] * t2[1] - t1[1] * t2[0])};
      points.push_back(q);
    }
  return points;
}

// The steady mixed solution on the model's mesh and prescribed equations
// (NCOD, BC as the run set them up), in the model's equation numbering: the
// element's steady matrices assembled densely and solved, the viscosity
// from the previous solution's shear rates until the velocity no longer
// changes (Picard's iteration, from the shear rates 0 as a run starts).
// With `tractions` the faces of pressure_faces take the traction −P·n of
// the bilinear pressure of their corners' records, ∫ −P·N·n dA on the
// momentum rows, and their corners' pressures are unknowns.
std::vector<double> dense_steady_solution(const Model& m, bool tractions = false) {
  const int neq = 4 * m.nnp;
  const std::vector<BrickFace> faces = tractions ? pressure_faces(m) : std::vector<BrickFace>{};
  std::vector<char> unknown(static_cast<std::size_t>(neq) + 1, 0);
  for (int i = 1; i <= neq; ++i) unknown[static_cast<std::size_t>(i)] = m.NCOD(i) == 0 ? 1 : 0;
  for (const BrickFace& f : faces)
    for (int k = 0; k < kTaylorHoodCorners; ++k)
      unknown[static_cast<std::size_t>(3 * m.nnp + m.NODE(f.e, k + 1))] = 1;
  std::vector<int> free;
  for (int i = 1; i <= neq; ++i)
    if (unknown[static_cast<std::size_t>(i)] != 0) free.push_back(i);
  std::vector<double> U(static_cast<std::size_t>(neq), 0.0);
  std::map<std::size_t, double> fixed;
  for (int i = 1; i <= neq; ++i)
    if (unknown[static_cast<std::size_t>(i)] == 0)
      U[static_cast<std::size_t>(i - 1)] = fixed[static_cast<std::size_t>(i - 1)] = m.BC(i);
  // The tractions' loads, by equation.
  std::vector<double> load(static_cast<std::size_t>(neq), 0.0);
  const std::map<int, double> records = pressure_records(m);
  for (const BrickFace& f : faces)
    for (const FaceGaussPoint& q : face_points(m, f)) {
      double P = 0.0;
      for (int k = 0; k < kTaylorHoodCorners; ++k)
        if (const auto it = records.find(m.NODE(f.e, k + 1)); it != records.end()) P += q.P.N[k] * it->second;
      for (int a = 0; a < kTaylorHoodNodes; ++a)
        for (int c = 0; c < 3; ++c)
          load[static_cast<std::size_t>(c * m.nnp + m.NODE(f.e, a + 1) - 1)] -= P * q.N.N[a] * q.wdA[c];
    }
  std::vector<schemes::PointValues> II(static_cast<std::size_t>(m.nel));
  for (auto& v : II) v.fill(0.0);
  std::ostringstream res;
  schemes::TaylorHoodSystem sys;
  for (int iteration = 0; iteration < 400; ++iteration) {
    DenseSystem system(static_cast<std::size_t>(neq));
    system.F = load;
    for (int e = 1; e <= m.nel; ++e) {
      element::Hex27Coordinates x = schemes::element_coordinates(m, e);
      const schemes::PointValues nu =
          schemes::point_viscosities(element::PowerLaw(m.MATERIAL(e)), II[static_cast<std::size_t>(e - 1)]);
      schemes::taylor_hood_system(e, {x, nu, {m.grav1, m.grav2, m.grav3}, m.icoord == 1}, sys, res);
      std::array<std::size_t, schemes::TaylorHoodIndex::kSize> eq{};
      for (int a = 0; a < kTaylorHoodNodes; ++a)
        for (int c = 0; c < 3; ++c)
          eq[schemes::TaylorHoodIndex::velocity(c, a)] =
              static_cast<std::size_t>(c * m.nnp + m.NODE(e, a + 1) - 1);
      for (int k = 0; k < kTaylorHoodCorners; ++k)
        eq[schemes::TaylorHoodIndex::pressure(k)] =
            static_cast<std::size_t>(3 * m.nnp + m.NODE(e, k + 1) - 1);
      system.add(eq, sys);
    }
    const std::vector<double> next = solve_fixed(system, fixed);
    double change = 0.0, size = 0.0;
    for (const int i : free) {
      const double x = next[static_cast<std::size_t>(i - 1)];
      double& u = U[static_cast<std::size_t>(i - 1)];
      if (i <= 3 * m.nnp) {
        change = std::max(change, std::abs(x - u));
        size = std::max(size, std::abs(x));
      }
      u = x;
    }
    Solution sol;
    sol.VEL = Table1<double>(neq);
    for (int i = 1; i <= neq; ++i) sol.VEL(i) = U[static_cast<std::size_t>(i - 1)];
    for (int e = 1; e <= m.nel; ++e)
      II[static_cast<std::size_t>(e - 1)] = schemes::shear_invariants(
          e, schemes::element_coordinates(m, e), schemes::element_velocities(m, sol, e), m.icoord == 1, res);
    bool newtonian = true;
    for (int e = 1; e <= m.nel; ++e) newtonian = newtonian && m.MATERIAL(e).n == 1.0;
    if (newtonian || change <= 1e-15 * size) break;
  }
  EXPECT_TRUE(res.str().empty()) << res.str();
  return U;
}

double largest_velocity(const Model& m) {
  double v = 0.0;
  for (int i = 1; i <= 3 * m.nnp; ++i) v = std::max(v, std::abs(m.VEL(i)));
  return v;
}

struct DenseCase {
  const char* name;
  double n;
  SolverChoice solver;
  bool outlet_pressure;  // hex27_duct_with_outlet_pressure, else hex27_duct
};

void PrintTo(const DenseCase& c, std::ostream* os) { *os << c.name; }

class TaylorHoodSteady : public ::testing::TestWithParam<DenseCase> {};

// The steady state of the time steps is the mixed Galerkin solution: every
// velocity and every corner pressure equal the dense solve's to round-off,
// and every other node's pressure is the mean of its edge's, face's or
// brick's corners. An outlet's pressure records are the traction on it.
TEST_P(TaylorHoodSteady, EqualsTheDenseSolveOfTheMixedSystem) {
  const DenseCase& dc = GetParam();
  InProcessRun run(dc.outlet_pressure ? hex27_duct_with_outlet_pressure(dc.n) : hex27_duct(dc.n), 3, 10.0,
                   1.0, dc.solver, 1);
  run.stepper().prepare();
  const int steps = run.run(300, 1e-26);
  ASSERT_LT(run.last_change().du, 1e-26) << "not steady after " << steps << " steps";
  const Model& m = run.model();
  const std::vector<double> U = dense_steady_solution(m, dc.outlet_pressure);
  if (dc.outlet_pressure) {
    EXPECT_NE(
        run.listing().find("prescribed pressures: 4 boundary faces take the traction of their pressure, 0 "
                           "pressure values stay prescribed\n"),
        std::string::npos);
  }
  const std::vector<char> corner = pressure_nodes(m);
  const double umax = largest_velocity(m);
  double pmax = 0.0;
  for (int n = 1; n <= m.nnp; ++n)
    pmax = std::max(pmax, std::abs(U[static_cast<std::size_t>(3 * m.nnp + n - 1)]));
  for (int i = 1; i <= 3 * m.nnp; ++i)
    EXPECT_NEAR(m.VEL(i), U[static_cast<std::size_t>(i - 1)], 1e-11 * umax) << i;
  for (int n = 1; n <= m.nnp; ++n)
    if (corner[static_cast<std::size_t>(n - 1)] != 0) {
      EXPECT_NEAR(m.PRESS(n), U[static_cast<std::size_t>(3 * m.nnp + n - 1)], 1e-11 * pmax) << n;
      EXPECT_EQ(m.PPHYS(n), m.PRESS(n));
    }
  // The other nodes' pressure: the brick's trilinear pressure there.
  element::Hex8Shape P;
  for (int e = 1; e <= m.nel; ++e)
    for (int a = kTaylorHoodCorners; a < kTaylorHoodNodes; ++a) {
      const auto& xi = element::kHex27Natural[static_cast<std::size_t>(a)];
      element::hex27_corner_shape(xi[0], xi[1], xi[2], P);
      double p = 0.0;
      for (int k = 0; k < kTaylorHoodCorners; ++k) p += P.N[k] * m.PRESS(m.NODE(e, k + 1));
      EXPECT_NEAR(m.PRESS(m.NODE(e, a + 1)), p, 1e-14 * pmax) << e << " " << a;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaylorHoodSteady,
    ::testing::Values(DenseCase{"newtonian_frontal", 1.0, SolverChoice::Frontal, false},
                      DenseCase{"power_law_frontal", 0.5, SolverChoice::Frontal, false},
                      DenseCase{"power_law_sparse", 0.5, SolverChoice::Sparse, false},
                      DenseCase{"newtonian_outlet_pressure", 1.0, SolverChoice::Frontal, true},
                      DenseCase{"power_law_outlet_pressure_sparse", 0.5, SolverChoice::Sparse, true}),
    [](const ::testing::TestParamInfo<DenseCase>& info) { return std::string(info.param.name); });

// The coordinate of lattice point l of a direction whose element
// boundaries are `breaks`: a boundary, or half way between two.
double on_breaks(const std::vector<double>& breaks, int l) {
  const std::size_t e = static_cast<std::size_t>(l / 2);
  return l % 2 == 0 ? breaks[e] : 0.5 * (breaks[e] + breaks[e + 1]);
}

// Poiseuille flows on aligned bricks of uneven sizes, which the quadratic
// velocity and the linear pressure hold exactly: the developed profile held
// on the inlet, no slip on the wall, the outlet open to the flow (where the
// pressure comes out 0) with the cross velocity held 0 there, which is free
// inside; w = 0 in the layer. Gravity drives the same profile through two
// open ends, and the pressures of the two ends' corners, as tractions, with
// the velocity along the flow free on both. Closed: the profile held on both
// ends and the pressure pinned at one corner of the outlet, at z = 0 only
// (with icoord = 1 nothing else holds a pressure that varies across the
// layer, the angle).
struct ExactFlow {
  const char* name;
  int icoord;
  double G;          // the pressure's gradient along the flow (per unit density), p = p_out + G·(L - s)
  double g;          // gravity along the flow
  bool by_pressure;  // the ends' corners carry p_out + G·L and p_out, p_out = 0.7
  bool closed = false;
};

void PrintTo(const ExactFlow& f, std::ostream* os) { *os << f.name; }

class TaylorHoodExact : public ::testing::TestWithParam<ExactFlow> {};

TEST_P(TaylorHoodExact, PoiseuilleFlowIsReproducedAtEveryNode) {
  const ExactFlow& f = GetParam();
  const bool pipe = f.icoord == 1;
  // Across: the slit's gap y in [-1, 1] or the pipe's radius x in [0, 1];
  // along: x in [0, 3] or y in [0, 3]; one layer of 0.25 in z.
  const std::vector<double> across =
      pipe ? std::vector<double>{0.0, 0.3, 0.75, 1.0} : std::vector<double>{-1.0, -0.4, 0.1, 0.55, 1.0};
  const std::vector<double> along = {0.0, 1.2, 3.0}, layer = {0.0, 0.25};
  const double nu = 0.5, R = 1.0, L = 3.0, p_out = f.by_pressure || f.closed ? 0.7 : 0.0;
  // u along the flow at the distance d from the middle (slit) or the axis (pipe).
  const double drive = f.G + f.g;
  const auto exact_u = [&](double d) { return drive / ((pipe ? 4.0 : 2.0) * nu) * (R * R - d * d); };
  FlowCase c;
  BoxMesh& m = c.mesh;
  m.order = 2;
  m.nx = static_cast<int>((pipe ? across : along).size()) - 1;
  m.ny = static_cast<int>((pipe ? along : across).size()) - 1;
  m.nz = 1;
  m.map = [=](int i, int j, int k, double& x, double& y, double& z) {
    x = on_breaks(pipe ? across : along, i);
    y = on_breaks(pipe ? along : across, j);
    z = on_breaks(layer, k);
  };
  c.ngaus = 3;
  c.icoord = f.icoord;
  c.material = {nu, 1.0, 1.0};
  c.grav[pipe ? 1 : 0] = f.g;
  const int flow = pipe ? 2 : 1, cross = pipe ? 1 : 2;  // velocity codes
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2 * m.ny; ++j)
      for (int i = 0; i <= 2 * m.nx; ++i) {
        const int n = m.node(i, j, k);
        const int a = pipe ? i : j, s = pipe ? j : i;  // lattice across and along
        const double d = on_breaks(across, a);
        const bool wall = pipe ? a == 2 * m.nx : (a == 0 || a == 2 * m.ny);
        // The cross velocity is free inside; the open outlet holds it, as a
        // developed flow has it there.
        if (wall || s == 0 || s == 2 * (pipe ? m.ny : m.nx)) c.constraints.push_back({n, cross, 0.0});
        if (!pipe) c.constraints.push_back({n, 3, 0.0});
        if (wall) c.constraints.push_back({n, flow, 0.0});
        const bool corner = i % 2 == 0 && j % 2 == 0 && k % 2 == 0,
                   end = s == 0 || s == 2 * (pipe ? m.ny : m.nx);
        if (!wall && (s == 0 || (f.closed && end)) && f.G != 0.0 && !f.by_pressure)
          c.constraints.push_back({n, flow, exact_u(d)});
        if (f.by_pressure && corner && end) c.constraints.push_back({n, 4, s == 0 ? p_out + f.G * L : p_out});
        if (f.closed && a == 0 && s == 2 * (pipe ? m.ny : m.nx) && k == 0)
          c.constraints.push_back({n, 4, p_out});
      }
  InProcessRun run(c, 3, 10.0, 1.0, SolverChoice::Frontal, 1);
  run.run(200, 1e-28);
  ASSERT_LT(run.last_change().du, 1e-28);
  const Model& model = run.model();
  for (int n = 1; n <= model.nnp; ++n) {
    const double d = model.CORD(n, pipe ? 1 : 2), s = model.CORD(n, pipe ? 2 : 1);
    EXPECT_NEAR(run.vel(flow, n), exact_u(d), 1e-11 * exact_u(0.0)) << n;
    EXPECT_NEAR(run.vel(cross, n), 0.0, 1e-11 * exact_u(0.0)) << n;
    EXPECT_NEAR(run.press(n), p_out + f.G * (L - s), 1e-10 * std::max(f.G * L, 1.0)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TaylorHoodExact,
    ::testing::Values(ExactFlow{"slit", 0, 0.2, 0.0, false}, ExactFlow{"slit_by_gravity", 0, 0.0, 0.2, false},
                      ExactFlow{"slit_by_pressure", 0, 0.2, 0.0, true}, ExactFlow{"pipe", 1, 0.2, 0.0, false},
                      ExactFlow{"pipe_by_pressure", 1, 0.2, 0.0, true},
                      ExactFlow{"pipe_closed", 1, 0.2, 0.0, false, true}),
    [](const ::testing::TestParamInfo<ExactFlow>& info) { return std::string(info.param.name); });

struct OutletCase {
  const char* name;
  double n;
};

void PrintTo(const OutletCase& c, std::ostream* os) { *os << c.name; }

class TaylorHoodOutlet : public ::testing::TestWithParam<OutletCase> {};

// The boundary report of a duct whose outlet, short of the developed flow,
// takes the traction of its pressure records: the outlet passes what the
// inlet takes in, to round-off; the groups' forces and the body force
// balance; the outlet's force is the traction's; its mean pressure is that of
// the solved pressure on its faces, no longer the prescribed one.
TEST_P(TaylorHoodOutlet, PassesTheInflowAndItsForcesBalance) {
  InProcessRun run(hex27_duct_with_outlet_pressure(GetParam().n), 3, 10.0, 1.0, SolverChoice::Frontal, 1);
  run.run(300, 1e-22);
  ASSERT_LT(run.last_change().du, 1e-22);
  Model& m = run.model();
  const post::SteadyResidual residual = post::steady_residual(m, m, m, m, run.cache(), schemes::SCHEME3);
  const auto groups = post::groups_from_conditions(m, post::boundary_faces(m));
  std::map<std::string, post::GroupResult> rows;
  double sum[3], largest = 0.0;
  for (int c = 0; c < 3; ++c) sum[c] = residual.body_force[c];
  for (const post::GroupResult& g :
       post::report_groups(m, post::recover_nodal_fields(m, m, m, run.cache()), groups, residual)) {
    rows[g.name] = g;
    for (int c = 0; c < 3; ++c) {
      sum[c] += g.force[c];
      largest = std::max(largest, std::abs(g.force[c]));
    }
  }
  ASSERT_EQ(rows.count("outlet"), 1u);
  const post::GroupResult& in = rows.at("inlet");
  const post::GroupResult& out = rows.at("outlet");
  EXPECT_NEAR(out.flow_rate, -in.flow_rate, 1e-9 * std::abs(in.flow_rate));
  EXPECT_NEAR(out.continuity_flux, out.flow_rate, 1e-12 * std::abs(in.flow_rate));
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(sum[c]), 1e-6 * largest) << "component " << c;
  // ρ·∫ p dA / A over the outlet's faces, of the corners' solved pressure,
  // and the traction's force −ρ·∫ P·n dA of the prescribed one.
  double pressure = 0.0, area = 0.0, prescribed = 0.0, traction[3] = {0.0, 0.0, 0.0};
  const std::map<int, double> records = pressure_records(m);
  for (const BrickFace& f : pressure_faces(m))
    for (const FaceGaussPoint& q : face_points(m, f)) {
      const double dA = std::hypot(q.wdA[0], q.wdA[1], q.wdA[2]);
      double p = 0.0, given = 0.0;
      for (int k = 0; k < kTaylorHoodCorners; ++k) {
        const int node = m.NODE(f.e, k + 1);
        p += q.P.N[k] * m.PRESS(node);
        if (const auto it = records.find(node); it != records.end()) given += q.P.N[k] * it->second;
      }
      pressure += p * dA;
      prescribed += given * dA;
      area += dA;
      for (int c = 0; c < 3; ++c) traction[c] -= m.MATERIAL(1).density * given * q.wdA[c];
    }
  const double rho = m.MATERIAL(1).density;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.force[c], traction[c], 1e-9 * largest) << "component " << c;
  EXPECT_NEAR(out.mean_pressure, rho * pressure / area, 1e-12 * rho * std::abs(prescribed / area));
  EXPECT_GT(std::abs(pressure - prescribed), 1e-3 * std::abs(prescribed));
}

INSTANTIATE_TEST_SUITE_P(Cases, TaylorHoodOutlet,
                         ::testing::Values(OutletCase{"newtonian", 1.0}, OutletCase{"power_law", 0.5}),
                         [](const ::testing::TestParamInfo<OutletCase>& info) {
                           return std::string(info.param.name);
                         });

struct PinCase {
  const char* name;
  bool whole_face;  // every corner of the face x = 0 carries its pressure, else one corner of it
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class TaylorHoodPin : public ::testing::TestWithParam<PinCase> {};

// A closed box of 2 × 2 × 2 bricks at rest under gravity, no slip on every
// wall: a pressure record on a face whose velocity is held everywhere is no
// traction (it would do nothing), so its corners' pressures stay prescribed
// values and hold the pressure's level: p = 0.3 + g·x at every node.
TEST_P(TaylorHoodPin, AClosedCavityKeepsItsPinnedPressure) {
  const double g[3] = {0.5, -1.0, 0.3};
  FlowCase c;
  c.mesh.order = 2;
  c.mesh.nx = c.mesh.ny = c.mesh.nz = 2;
  c.mesh.map = [](int i, int j, int k, double& x, double& y, double& z) {
    x = 0.25 * i;
    y = 0.3 * j;
    z = 0.2 * k;
  };
  c.ngaus = 3;
  c.material = {1.0, 1.0, 1.0};
  for (int a = 0; a < 3; ++a) c.grav[a] = g[a];
  const auto p = [&](double x, double y, double z) { return 0.3 + g[0] * x + g[1] * y + g[2] * z; };
  for (int k = 0; k <= 4; ++k)
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 4; ++i) {
        const int n = c.mesh.node(i, j, k);
        if (i == 0 || i == 4 || j == 0 || j == 4 || k == 0 || k == 4)
          for (int code = 1; code <= 3; ++code) c.constraints.push_back({n, code, 0.0});
        const bool pinned = GetParam().whole_face ? i == 0 && j % 2 == 0 && k % 2 == 0 : i + j + k == 0;
        if (pinned) c.constraints.push_back({n, 4, p(0.0, 0.3 * j, 0.2 * k)});
      }
  InProcessRun run(c, 3, 10.0, 1.0, SolverChoice::Frontal, 1);
  run.stepper().prepare();
  run.run(20, 1e-14);
  const Model& m = run.model();
  EXPECT_NE(run.listing().find(
                "prescribed pressures: 0 boundary faces take the traction of their pressure, " +
                std::to_string(GetParam().whole_face ? 9 : 1) + " pressure values stay prescribed\n"),
            std::string::npos);
  for (int n = 1; n <= m.nnp; ++n) {
    EXPECT_NEAR(run.press(n), p(m.CORD(n, 1), m.CORD(n, 2), m.CORD(n, 3)), 1e-10) << n;
    for (int a = 1; a <= 3; ++a) EXPECT_NEAR(run.vel(a, n), 0.0, 1e-10) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TaylorHoodPin,
                         ::testing::Values(PinCase{"one_node", false}, PinCase{"a_held_face", true}),
                         [](const ::testing::TestParamInfo<PinCase>& info) {
                           return std::string(info.param.name);
                         });

// The element systems are built on several threads into slots of their own
// and taken in the solver's order: runs of the program with 1 and 4 threads
// write the same files, the restart file's unknowns and shear rates among
// them, with the frontal and the sparse solver.
TEST(TaylorHoodThreads, OneAndFourThreadsWriteTheSameFiles) {
  for (const char* solver : {"frontal", "sparse"}) {
    TempDir one, four;
    for (const auto& [dir, threads] : {std::pair<const TempDir*, int>{&one, 1}, {&four, 4}}) {
      write_file(*dir / "brick.msh", kOneBrickMeshgen);
      write_file(*dir / "case.dat", data_file_text(hex27_duct(0.5)));
      const RunResult r =
          run_program(dir->path(), "",
                      "--mesh brick.msh --scale 1 --data case.dat --dt 10 --alpha 1 --scheme 3 "
                      "--steps 4 --solver=" +
                          std::string(solver) + " --threads=" + std::to_string(threads));
      ASSERT_EQ(r.status, 0) << r.out;
    }
    for (const char* name : {"restart.uvwp", "tecpGraph.dat", "cosmGraph"})
      EXPECT_TRUE(read_file(one / name) == read_file(four / name)) << solver << ": " << name << " differs";
    EXPECT_EQ(without_thread_count(read_file(one / "res.txt")),
              without_thread_count(read_file(four / "res.txt")))
        << solver;
  }
}

// A run of the program stopped after 3 steps and restarted from its
// restart file for 3 more writes, with exact factorisations, the files of a
// run of 6 steps bit for bit; its listing says that the element takes its
// own step.
TEST(TaylorHoodRestart, GoesOnBitForBit) {
  TempDir whole, parts;
  for (const TempDir* d : {&whole, &parts}) {
    write_file(*d / "brick.msh", kOneBrickMeshgen);
    write_file(*d / "case.dat", data_file_text(hex27_duct(0.5)));
  }
  const std::string run =
      "--mesh brick.msh --scale 1 --data case.dat --dt 10 --alpha 1 --scheme 3 --reuse=exact ";
  ASSERT_EQ(run_program(whole.path(), "", run + "--steps 6").status, 0);
  ASSERT_EQ(run_program(parts.path(), "", run + "--steps 3").status, 0);
  const RunResult restarted = run_program(parts.path(), "", run + "--steps 3 --restart=restart.uvwp");
  ASSERT_EQ(restarted.status, 0) << restarted.out;
  for (const char* name : {"restart.uvwp", "tecpGraph.dat", "cosmGraph"})
    EXPECT_TRUE(read_file(whole / name) == read_file(parts / name)) << name << " differs";
  EXPECT_NE(read_file(whole / "res.txt").find("27-node Taylor-Hood bricks: each step is the element's own"),
            std::string::npos);
}

}  // namespace
}  // namespace uvwp::testing
