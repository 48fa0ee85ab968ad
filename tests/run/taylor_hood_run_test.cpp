// Runs of the 27-node Taylor-Hood brick through the data-file reader and the
// driver's time steps: the steady fields against a dense solve of the mixed
// saddle-point system assembled here from the element's steady matrices
// (schemes/taylor_hood.hpp), exact plane and pipe Poiseuille flows, the
// frontal and sparse solvers, and the same bits on any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "element/hex27.hpp"
#include "element/power_law.hpp"
#include "model/element_kind.hpp"
#include "schemes/taylor_hood.hpp"
#include "schemes/taylor_hood_step.hpp"
#include "support/flow_harness.hpp"

namespace uvwp::testing {
namespace {

using driver::SolverChoice;

// Solves A·x = b (A n×n, row by row) by Gaussian elimination with partial pivoting.
std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(A[i * n + k]) > std::abs(A[p * n + k])) p = i;
    if (p != k) {
      for (std::size_t j = 0; j < n; ++j) std::swap(A[k * n + j], A[p * n + j]);
      std::swap(b[k], b[p]);
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = A[i * n + k] / A[k * n + k];
      if (f == 0.0) continue;
      for (std::size_t j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= A[k * n + j] * x[j];
    x[k] = s / A[k * n + k];
  }
  return x;
}

// The steady mixed solution on the model's mesh and prescribed equations
// (NCOD, BC as the run set them up), in the model's equation numbering: the
// element's steady matrices assembled densely and solved, the viscosity
// from the previous solution's shear rates until the velocity no longer
// changes (Picard's iteration, from the shear rates 0 as a run starts).
std::vector<double> dense_steady_solution(const Model& m) {
  const int neq = 4 * m.nnp;
  std::vector<int> free_of(static_cast<std::size_t>(neq), -1);
  std::vector<int> free;
  for (int i = 1; i <= neq; ++i)
    if (m.NCOD(i) == 0) {
      free_of[static_cast<std::size_t>(i - 1)] = static_cast<int>(free.size());
      free.push_back(i);
    }
  const std::size_t nf = free.size();
  std::vector<double> U(static_cast<std::size_t>(neq), 0.0);
  for (int i = 1; i <= neq; ++i)
    if (m.NCOD(i) != 0) U[static_cast<std::size_t>(i - 1)] = m.BC(i);
  std::vector<schemes::PointValues> II(static_cast<std::size_t>(m.nel));
  for (auto& v : II) v.fill(0.0);
  std::ostringstream res;
  schemes::TaylorHoodSystem sys;
  for (int iteration = 0; iteration < 400; ++iteration) {
    std::vector<double> A(nf * nf, 0.0), b(nf, 0.0);
    for (int e = 1; e <= m.nel; ++e) {
      element::Hex27Coordinates x = schemes::element_coordinates(m, e);
      const schemes::PointValues nu =
          schemes::point_viscosities(element::PowerLaw(m.MATERIAL(e)), II[static_cast<std::size_t>(e - 1)]);
      schemes::taylor_hood_system(e, {x, nu, {m.grav1, m.grav2, m.grav3}, m.icoord == 1}, sys, res);
      std::array<int, schemes::TaylorHoodIndex::kSize> eq{};
      for (int a = 0; a < kTaylorHoodNodes; ++a)
        for (int c = 0; c < 3; ++c)
          eq[schemes::TaylorHoodIndex::velocity(c, a)] = c * m.nnp + m.NODE(e, a + 1);
      for (int k = 0; k < kTaylorHoodCorners; ++k)
        eq[schemes::TaylorHoodIndex::pressure(k)] = 3 * m.nnp + m.NODE(e, k + 1);
      for (int r = 0; r < schemes::TaylorHoodIndex::kSize; ++r) {
        const int fr = free_of[static_cast<std::size_t>(eq[r] - 1)];
        if (fr < 0) continue;
        b[static_cast<std::size_t>(fr)] += sys.F[static_cast<std::size_t>(r)];
        for (int c = 0; c < schemes::TaylorHoodIndex::kSize; ++c) {
          const int fc = free_of[static_cast<std::size_t>(eq[c] - 1)];
          if (fc < 0)
            b[static_cast<std::size_t>(fr)] -= sys(r, c) * U[static_cast<std::size_t>(eq[c] - 1)];
          else
            A[static_cast<std::size_t>(fr) * nf + static_cast<std::size_t>(fc)] += sys(r, c);
        }
      }
    }
    const std::vector<double> x = dense_solve(std::move(A), std::move(b));
    double change = 0.0, size = 0.0;
    for (std::size_t r = 0; r < nf; ++r) {
      double& u = U[static_cast<std::size_t>(free[r] - 1)];
      if (free[r] <= 3 * m.nnp) {
        change = std::max(change, std::abs(x[r] - u));
        size = std::max(size, std::abs(x[r]));
      }
      u = x[r];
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
};

void PrintTo(const DenseCase& c, std::ostream* os) { *os << c.name; }

class TaylorHoodSteady : public ::testing::TestWithParam<DenseCase> {};

// The steady state of the time steps is the mixed Galerkin solution: every
// velocity and every corner pressure equal the dense solve's to round-off,
// and every other node's pressure is the mean of its edge's, face's or
// brick's corners.
TEST_P(TaylorHoodSteady, EqualsTheDenseSolveOfTheMixedSystem) {
  const DenseCase& dc = GetParam();
  InProcessRun run(hex27_duct(dc.n), 3, 10.0, 1.0, dc.solver, 1);
  const int steps = run.run(300, 1e-26);
  ASSERT_LT(run.last_change().du, 1e-26) << "not steady after " << steps << " steps";
  const Model& m = run.model();
  const std::vector<double> U = dense_steady_solution(m);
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

INSTANTIATE_TEST_SUITE_P(Cases, TaylorHoodSteady,
                         ::testing::Values(DenseCase{"newtonian_frontal", 1.0, SolverChoice::Frontal},
                                           DenseCase{"power_law_frontal", 0.5, SolverChoice::Frontal},
                                           DenseCase{"power_law_sparse", 0.5, SolverChoice::Sparse}),
                         [](const ::testing::TestParamInfo<DenseCase>& info) {
                           return std::string(info.param.name);
                         });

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
// open ends.
struct ExactFlow {
  const char* name;
  int icoord;
  double G;  // the pressure's gradient along the flow (per unit density), p = G·(L - s)
  double g;  // gravity along the flow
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
  const double nu = 0.5, R = 1.0, L = 3.0;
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
        if (!wall && s == 0 && f.G != 0.0) c.constraints.push_back({n, flow, exact_u(d)});
      }
  InProcessRun run(c, 3, 10.0, 1.0, SolverChoice::Frontal, 1);
  run.run(200, 1e-28);
  ASSERT_LT(run.last_change().du, 1e-28);
  const Model& model = run.model();
  for (int n = 1; n <= model.nnp; ++n) {
    const double d = model.CORD(n, pipe ? 1 : 2), s = model.CORD(n, pipe ? 2 : 1);
    EXPECT_NEAR(run.vel(flow, n), exact_u(d), 1e-11 * exact_u(0.0)) << n;
    EXPECT_NEAR(run.vel(cross, n), 0.0, 1e-11 * exact_u(0.0)) << n;
    EXPECT_NEAR(run.press(n), f.G * (L - s), 1e-10 * std::max(f.G * L, 1.0)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Flows, TaylorHoodExact,
                         ::testing::Values(ExactFlow{"slit", 0, 0.2, 0.0},
                                           ExactFlow{"slit_by_gravity", 0, 0.0, 0.2},
                                           ExactFlow{"pipe", 1, 0.2, 0.0}),
                         [](const ::testing::TestParamInfo<ExactFlow>& info) {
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
