// Solves with kept factors: the frontal solver's solve with the multipliers
// and records of its last factorisation against a dense solve of that
// matrix; the lagged solve (GMRES on the kept factors, the element systems as
// the operator) against a fresh factorisation on a table of changed matrices;
// the residual check of a singular system and of the element systems' product.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "front_fixture.hpp"
#include "frontal/equation_buffer.hpp"
#include "model/stop.hpp"
#include "solver/element_systems.hpp"
#include "solver/lagged_solve.hpp"
#include "support/flow_harness.hpp"
#include "support/model_suite.hpp"

namespace uvwp::frontal::test {
namespace {

using uvwp::testing::duct;

class KeptFactors : public uvwp::testing::ModelSuite {};

FrontalSettings lagged_settings(int threads) {
  FrontalSettings s;
  s.threads = threads;
  s.keep_factors = true;
  return s;
}

// One solve of the problem through the system, whose pattern is set.
std::vector<double> solve_step(solver::LinearSystem& system, Model& m, const Problem& pb) {
  load(m, pb);
  system.start(m.NCOD, m.BC);
  const std::vector<int>& order = system.element_order();
  ElementTables tables;
  for (int t = 1; t <= pb.nel(); ++t) {
    const int e = order[static_cast<std::size_t>(t - 1)];
    load_element(tables, pb, e);
    if (!system.add_element(e, tables.A, tables.r)) t = 0;
  }
  system.finish(m.VEL);
  return solution(m, pb.neq);
}

// The dense solve of M z = r, M the problem's matrix with the prescribed
// equations' rows and columns those of the unit matrix: the problem with the
// assembled right-hand side r (at each equation's first element) and zero
// prescribed values, then z = r at the prescribed equations.
std::vector<double> dense_kept_solve(Problem pb, const std::vector<double>& r) {
  std::vector<char> met(static_cast<std::size_t>(pb.neq) + 1, 0);
  for (int e = 1; e <= pb.nel(); ++e)
    for (std::size_t i = 0; i < pb.vars[e - 1].size(); ++i) {
      const int eq = pb.vars[e - 1][i];
      pb.rhs[e - 1][i] = met[eq] ? 0.0 : r[eq - 1];
      met[eq] = 1;
    }
  for (auto& [eq, value] : pb.prescribed) value = 0.0;
  std::vector<double> z = dense_solve(pb);
  for (const auto& [eq, value] : pb.prescribed) z[eq - 1] = r[eq - 1];
  return z;
}

// Every element matrix scaled by 1 + amount·u, u uniform in [0, 1), one u per element.
Problem scaled(Problem pb, double amount, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  for (auto& a : pb.matrix) {
    const double f = 1.0 + amount * U(rng);
    for (double& v : a) v *= f;
  }
  return pb;
}

TEST_F(KeptFactors, FrontalSolveWithKeptFactorsIsTheDenseSolveOfTheLastMatrix) {
  const Mesh mesh = brick_mesh(3, 3, 2, Numbering::Shuffled, true, 3);
  Problem first = flow_problem(mesh, Kind::Flow, 11);
  prescribe_velocities(first, mesh.nnp, 3, 12);
  Problem second = scaled(first, 0.5, 13);
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::vector<double> r(static_cast<std::size_t>(first.neq));
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    std::ostringstream res;
    FrontalSolver solver(400, res, lagged_settings(threads));
    EXPECT_FALSE(solver.has_kept_factors());
    solver.set_pattern(load(m(), first));
    // After a factorisation, after a solve with its factors, after the next factorisation.
    for (const Problem* pb : {&first, &first, &second}) {
      solve_step(solver, m(), *pb);
      ASSERT_TRUE(solver.has_kept_factors());
      for (int k = 0; k < 2; ++k) {
        for (double& v : r) v = U(rng);
        std::vector<double> z(r.size());
        solver.solve_with_kept_factors(r, z);
        EXPECT_LT(relative_difference(z, dense_kept_solve(*pb, r)), 1e-10);
      }
    }
  }
}

TEST_F(KeptFactors, RecordsInScratchFilesGiveTheSameBits) {
  // Every record in the scratch files, written behind the solve and read
  // ahead of the passes by the buffers' threads (or, on one thread, by the
  // solver itself), against every record in memory: the same bits from the
  // factorisations, the solves with their kept factors and a replay.
  const Mesh mesh = brick_mesh(10, 9, 8, Numbering::Natural, true, 31);
  Problem first = flow_problem(mesh, Kind::Flow, 32);
  prescribe_velocities(first, mesh.nnp, 5, 33);
  Problem second = scaled(first, 0.5, 34);
  std::mt19937 rng(35);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::vector<std::vector<double>> rs(3, std::vector<double>(static_cast<std::size_t>(first.neq)));
  for (auto& r : rs)
    for (double& v : r) v = U(rng);
  struct Where {
    bool in_file;
    int threads;
  };
  std::vector<std::vector<double>> got[3];
  const Where wheres[3] = {{false, 3}, {true, 3}, {true, 1}};
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    FrontalSettings settings = lagged_settings(wheres[c].threads);
    if (wheres[c].in_file) settings.buffer_memory = settings.keep_memory = 0;
    std::ostringstream res;
    FrontalSolver solver(1200, res, settings);
    solver.set_pattern(load(m(), first));
    for (const Problem* pb : {&first, &second, &second}) {
      got[c].push_back(solve_step(solver, m(), *pb));
      for (const auto& r : rs) {
        std::vector<double> z(r.size());
        solver.solve_with_kept_factors(r, z);
        got[c].push_back(z);
      }
    }
    EXPECT_TRUE(solver.reused());
    if (wheres[c].in_file) {
      EXPECT_EQ(solver.buffer().bytes_in_memory(), 0);
      EXPECT_GT(solver.buffer().bytes(), 3 * (std::int64_t{4} << 20));  // several blocks
    }
  }
  for (int c = 1; c < 3; ++c) {
    ASSERT_EQ(got[0].size(), got[c].size());
    for (std::size_t k = 0; k < got[0].size(); ++k)
      EXPECT_TRUE(got[0][k] == got[c][k]) << "configuration " << c << ", solve " << k;
  }
}

TEST_F(KeptFactors, LaggedSolveOfChangedMatricesIsTheFreshFactorisation) {
  const Mesh mesh = brick_mesh(4, 3, 2, Numbering::Natural, false, 5);
  Problem base = flow_problem(mesh, Kind::Flow, 21);
  prescribe_velocities(base, mesh.nnp, 4, 22);
  Problem local = base;
  for (double& v : local.matrix[7]) v *= 1.5;
  Problem other = flow_problem(mesh, Kind::Flow, 23);
  other.prescribed = base.prescribed;
  struct Case {
    const char* name;
    Problem changed;
    bool iterated;  // else factorised again
  };
  const Case cases[] = {
      {"every matrix a little (a shear-thinning step)", scaled(base, 0.02, 24), true},
      {"one element's matrix (a local change of viscosity)", local, true},
      {"matrices the kept factors cannot precondition", other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream res, fresh_res;
    FrontalSolver frontal(400, res, lagged_settings(2));
    solver::LaggedSolve lagged(frontal, res);
    lagged.set_pattern(load(m(), base));
    solve_step(lagged, m(), base);
    const std::vector<double> x = solve_step(lagged, m(), c.changed);
    EXPECT_EQ(lagged.iterated(), c.iterated) << res.str();
    EXPECT_EQ(res.str().find("factorised again") != std::string::npos, !c.iterated) << res.str();
    FrontalSolver fresh(400, fresh_res, lagged_settings(1));
    fresh.set_pattern(load(m(), c.changed));
    EXPECT_LT(relative_difference(x, solve_step(fresh, m(), c.changed)), 1e-10);
    // The same matrices again: the kept factors' own, reused by the frontal
    // solver; or, after an iterated step, factorised so that the next one reuses.
    if (c.iterated) {
      EXPECT_LT(relative_difference(solve_step(lagged, m(), c.changed), x), 1e-10);
      EXPECT_FALSE(lagged.iterated());
      EXPECT_FALSE(frontal.reused());
    }
    solve_step(lagged, m(), c.changed);
    EXPECT_FALSE(lagged.iterated());
    EXPECT_TRUE(frontal.reused());
  }
}

// The direct solver as the lagged solve sees it, counting its solves with
// the kept factors.
class CountingSolves final : public solver::LinearSystem {
 public:
  explicit CountingSolves(solver::LinearSystem& s) : s_(s) {}
  void set_pattern(const solver::ElementPattern& p) override { s_.set_pattern(p); }
  const std::vector<int>& element_order() const override { return s_.element_order(); }
  void start(const Table1<int>& f, const Table1<double>& v) override { s_.start(f, v); }
  bool add_element(int e, const Table2<double>& A, const Table1<double>& r) override {
    return s_.add_element(e, A, r);
  }
  void finish(Table1<double>& x) override { s_.finish(x); }
  bool has_kept_factors() const override { return s_.has_kept_factors(); }
  void solve_with_kept_factors(std::span<const double> r, std::span<double> z) override {
    ++solves;
    s_.solve_with_kept_factors(r, z);
  }
  int solves = 0;

 private:
  solver::LinearSystem& s_;
};

// The kept factors' own round-off costs a solve with them, made only when a
// step iterates on them: a factorised step and the steps that reuse its
// factors make none.
TEST_F(KeptFactors, OnlyAnIteratedStepSolvesWithTheKeptFactors) {
  const Mesh mesh = brick_mesh(4, 3, 2, Numbering::Natural, false, 5);
  Problem base = flow_problem(mesh, Kind::Flow, 31);
  prescribe_velocities(base, mesh.nnp, 4, 32);
  std::ostringstream res;
  FrontalSolver frontal(400, res, lagged_settings(1));
  CountingSolves counted(frontal);
  solver::LaggedSolve lagged(counted, res);
  lagged.set_pattern(load(m(), base));
  for (int step = 1; step <= 3; ++step) solve_step(lagged, m(), base);
  EXPECT_TRUE(frontal.reused());
  EXPECT_EQ(counted.solves, 0);
  solve_step(lagged, m(), scaled(base, 0.02, 33));
  ASSERT_TRUE(lagged.iterated()) << res.str();
  // The round-off, the first residual, the iterations and the last residual.
  EXPECT_EQ(counted.solves, lagged.iterations() + 3);
}

TEST_F(KeptFactors, ElementSystemsProductAndNormsAreThoseOfTheAssembledMatrix) {
  const Mesh mesh = brick_mesh(2, 2, 1, Numbering::Shuffled, true, 7);
  Problem pb = flow_problem(mesh, Kind::Random, 31);
  prescribe_velocities(pb, mesh.nnp, 3, 32);
  const solver::ElementPattern pattern = load(m(), pb);
  solver::ElementSystems systems;
  systems.set_pattern(pattern);
  ElementTables tables;
  for (int e = 1; e <= pb.nel(); ++e) {
    load_element(tables, pb, e);
    EXPECT_FALSE(systems.put(e, tables.A, tables.r) && e == 1 && pb.matrix[0][0] != 0.0);
  }
  // The dense solution satisfies A x = b to round-off, a perturbed one does not.
  std::vector<double> x = dense_solve(pb), b(x.size()), ax(x.size());
  systems.rhs(m().NCOD, m().BC, b);
  systems.apply(m().NCOD, x, ax);
  double r = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) r = std::max(r, std::fabs(b[i] - ax[i]));
  const double scale = systems.norm_inf(m().NCOD) * solver::max_norm(x) + solver::max_norm(b);
  EXPECT_LT(r / scale, 1e-14);
  // The dense matrix's largest row sum of magnitudes, free columns only.
  std::vector<double> rows(x.size(), 0.0);
  for (int e = 1; e <= pb.nel(); ++e) {
    const auto& v = pb.vars[e - 1];
    for (std::size_t j = 0; j < v.size(); ++j)
      for (std::size_t i = 0; i < v.size(); ++i)
        if (m().NCOD(v[j]) == 0) rows[v[i] - 1] += std::fabs(pb.matrix[e - 1][i + j * v.size()]);
  }
  double most = 0.0;
  for (std::size_t i = 0; i < rows.size(); ++i) most = std::max(most, m().NCOD(int(i) + 1) ? 1.0 : rows[i]);
  EXPECT_DOUBLE_EQ(systems.norm_inf(m().NCOD), most);
  // One unknown off by 1e-6 of the largest: the residual shows it.
  x[5] += 1e-6 * solver::max_norm(x);
  systems.apply(m().NCOD, x, ax);
  r = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) r = std::max(r, std::fabs(b[i] - ax[i]));
  EXPECT_GT(r / scale, 1e-9);
}

uvwp::testing::FlowCase cavity(int n, double index) {
  uvwp::testing::FlowCase c = uvwp::testing::lid_driven_cavity(n);
  c.material.n = index;
  c.material.K = 1.0;
  c.material.rho = 1.0;
  return c;
}

// Lines of `listing` that hold `words`.
int lines_with(const std::string& listing, const std::string& words) {
  int count = 0;
  for (std::size_t at = listing.find(words); at != std::string::npos; at = listing.find(words, at + 1))
    ++count;
  return count;
}

// A power-law run to its steady state with lagged factors: the steps and the
// steady fields of a run that factorises every changed matrix, and at least
// half of its later steps solved on the kept factors, said in res.txt, also
// where the second step's change from the Newtonian first one fails on them.
TEST(LaggedRun, PowerLawRunReachesTheSteadyFieldsOfAFactorisingRun) {
  using uvwp::driver::Reuse;
  using uvwp::testing::InProcessRun;
  struct Case {
    const char* name;
    uvwp::testing::FlowCase flow;
    double tolerance;  // of the steady velocities against the largest
    int failures;      // iterations that did not converge
  };
  // The cavity's factors of a power law keep a round-off near 1e-8, and its
  // second step fails on the first step's Newtonian factors.
  const Case cases[] = {
      {"a duct", duct(6, 4, 3, 0.5), 1e-8, 0},
      {"a lid-driven cavity", cavity(6, 0.5), 1e-6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun exact(c.flow, 3.0, 10.0, 1.0, uvwp::driver::SolverChoice::Frontal, 3, Reuse::Exact);
    InProcessRun lagged(c.flow, 3.0, 10.0, 1.0, uvwp::driver::SolverChoice::Frontal, 3, Reuse::Lagged);
    const int steps = exact.run(60, 1e-10);
    ASSERT_LT(steps, 60);
    EXPECT_EQ(lagged.run(60, 1e-10), steps);
    const Model& a = exact.model();
    const Model& b = lagged.model();
    double d = 0.0, most = 0.0;
    for (int i = 1; i <= a.neq; ++i) {
      d = std::max(d, std::fabs(a.VEL(i) - b.VEL(i)));
      most = std::max(most, std::fabs(a.VEL(i)));
    }
    EXPECT_LT(d, c.tolerance * most);
    const std::string listing = lagged.listing();
    const int iterated = lines_with(listing, "solved with the kept factors in ");
    EXPECT_GE(2 * iterated, steps - 1) << listing;
    EXPECT_EQ(lines_with(listing, "factorised again"), c.failures) << listing;
    EXPECT_EQ(exact.listing().find("kept factors"), std::string::npos);
  }
}

// A power law of index 50 makes the matrix singular to round-off: neither
// solver may give its solution as a result.
TEST(LaggedRun, ASingularMatrixStopsTheRunWithEitherSolver) {
  using uvwp::testing::InProcessRun;
  for (const auto solver : {uvwp::driver::SolverChoice::Frontal, uvwp::driver::SolverChoice::Sparse}) {
    SCOPED_TRACE(solver == uvwp::driver::SolverChoice::Frontal ? "frontal" : "sparse");
    InProcessRun run(duct(8, 6, 4, 50.0), 3.0, 10.0, 1.0, solver, 2);
    EXPECT_THROW(run.run(3), RunStop);
    EXPECT_NE(run.listing().find("singular"), std::string::npos) << run.listing();
  }
}

}  // namespace
}  // namespace uvwp::frontal::test
