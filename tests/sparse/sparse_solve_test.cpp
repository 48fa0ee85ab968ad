// The sparse solver on the frontal solver's table of problems: against a
// dense solve and against the frontal solver, with prescribed rows,
// zero-pressure blocks, equations that no element holds, singular matrices
// and the reuse of the factor when the element matrices do not change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/solver_failure.hpp"
#include "frontal/front_fixture.hpp"
#include "sparse/sparse_solver.hpp"
#include "support/model_suite.hpp"
#include "support/test_support.hpp"

namespace uvwp::sparse {
namespace {

using namespace uvwp::frontal::test;

const std::string kError4 =
    "\n  nerror=    4\n\n"
    "  no usable pivot is left among the fully summed equations:\n"
    "  the matrix is singular and this step cannot be solved\n\n";

// One solve of a problem whose pattern the solver has: the elements in the
// solver's order.
void solve_again(solver::LinearSystem& s, Model& m, const Problem& pb) {
  load(m, pb);  // the prescribed values; the pattern is the solver's already
  s.start(m.NCOD, m.BC);
  ElementTables t;
  for (const int e : s.element_order()) {
    load_element(t, pb, e);
    s.add_element(e, t.A, t.r);
  }
  s.finish(m.VEL);
}

void solve_with(solver::LinearSystem& s, Model& m, const Problem& pb) {
  s.set_pattern(load(m, pb));
  solve_again(s, m, pb);
}

class SparseSolve : public uvwp::testing::ModelSuite {
 protected:
  uvwp::testing::TempDir dir_;
  std::string log() const { return (dir_ / "mumps.log").string(); }
};

TEST_F(SparseSolve, AgreesWithDenseAndFrontalSolvesOnBrickMeshes) {
  struct Case {
    const char* name;
    int nx, ny, nz;
    Numbering numbering;
    bool shuffle_elements;
    Kind kind;
    int every;  // prescribed velocities at every n-th node
    double tol;
  };
  const Case cases[] = {
      {"natural, dominant", 3, 2, 2, Numbering::Natural, false, Kind::Dominant, 5, 1e-12},
      {"shuffled nodes, random", 3, 2, 2, Numbering::Shuffled, false, Kind::Random, 4, 1e-10},
      {"reversed nodes, flow blocks", 2, 3, 2, Numbering::Reversed, false, Kind::Flow, 3, 1e-10},
      {"shuffled elements, zero pressure block", 2, 2, 3, Numbering::Natural, true, Kind::Saddle, 2, 1e-9},
      {"wide mesh, zero pressure block", 4, 4, 4, Numbering::Shuffled, true, Kind::Saddle, 4, 1e-9},
      {"one element, flow blocks", 1, 1, 1, Numbering::Natural, false, Kind::Flow, 3, 1e-12},
      {"long column, shuffled nodes, dominant", 1, 1, 9, Numbering::Shuffled, false, Kind::Dominant, 6,
       1e-12},
  };
  unsigned seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Mesh mesh = brick_mesh(c.nx, c.ny, c.nz, c.numbering, c.shuffle_elements, seed);
    Problem pb = flow_problem(mesh, c.kind, seed + 1);
    prescribe_velocities(pb, mesh.nnp, c.every, seed + 2);
    seed += 3;
    const std::vector<double> dense = dense_solve(pb);

    std::ostringstream res;
    frontal::FrontalSolver front(600, res);
    solve_with(front, m(), pb);
    const std::vector<double> frontal = solution(m(), pb.neq);

    SparseSolver sparse(res, log());
    solve_with(sparse, m(), pb);
    const std::vector<double> got = solution(m(), pb.neq);
    EXPECT_LT(relative_difference(got, dense), c.tol);
    EXPECT_LT(relative_difference(got, frontal), c.tol);
    for (const auto& [eq, value] : pb.prescribed) EXPECT_EQ(m().VEL(eq), value) << "equation " << eq;
    EXPECT_EQ(sparse.factorisations(), 1);
    EXPECT_EQ(sparse.statistics().equations, pb.neq);
    EXPECT_GE(sparse.statistics().entries, static_cast<double>(pb.neq));
    EXPECT_NE(res.str().find("  sparse direct solver MUMPS 5."), std::string::npos) << res.str();
  }
}

TEST_F(SparseSolve, EquationsNoElementHoldsKeepTheirStartValue) {
  // Two equations beyond the mesh's: one prescribed, one free. The frontal
  // solver leaves them at the value and at 0.
  const Mesh mesh = brick_mesh(2, 2, 1, Numbering::Natural, false, 41);
  Problem pb = flow_problem(mesh, Kind::Flow, 42);
  prescribe_velocities(pb, mesh.nnp, 3, 43);
  const std::vector<double> dense = dense_solve(pb);
  pb.neq += 2;
  pb.prescribed[pb.neq - 1] = 2.5;

  std::ostringstream res;
  SparseSolver sparse(res, log());
  solve_with(sparse, m(), pb);
  std::vector<double> got = solution(m(), pb.neq);
  EXPECT_EQ(got[pb.neq - 2], 2.5);
  EXPECT_EQ(got[pb.neq - 1], 0.0);
  got.resize(dense.size());
  EXPECT_LT(relative_difference(got, dense), 1e-10);

  frontal::FrontalSolver front(300, res);
  solve_with(front, m(), pb);
  EXPECT_EQ(m().VEL(pb.neq - 1), 2.5);
  EXPECT_EQ(m().VEL(pb.neq), 0.0);
}

// One element holding the whole n x n system, given by rows.
Problem one_element(const std::vector<std::vector<double>>& rows) {
  Problem pb;
  const int n = static_cast<int>(rows.size());
  pb.neq = n;
  std::vector<int> vars;
  for (int i = 1; i <= n; ++i) vars.push_back(i);
  pb.add_element(vars);
  for (int i = 1; i <= n; ++i) {
    pb.rhs[0][i - 1] = 1.0;
    for (int j = 1; j <= n; ++j) pb.a(1, i, j) = rows[i - 1][j - 1];
  }
  return pb;
}

TEST_F(SparseSolve, SingularMatrixFailsAsTheFrontalSolverDoes) {
  // Equation 7 of a brick problem coupled to nothing: a zero row and column.
  Problem decoupled = flow_problem(brick_mesh(2, 1, 1, Numbering::Natural, false, 51), Kind::Dominant, 52);
  for (int e = 1; e <= decoupled.nel(); ++e) {
    const auto& v = decoupled.vars[e - 1];
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == 7)
        for (std::size_t j = 1; j <= v.size(); ++j)
          decoupled.a(e, static_cast<int>(i) + 1, static_cast<int>(j)) =
              decoupled.a(e, static_cast<int>(j), static_cast<int>(i) + 1) = 0.0;
  }
  struct Case {
    const char* name;
    Problem pb;
  };
  const Case cases[] = {
      {"exactly singular", one_element({{1, 1}, {1, 1}})},
      {"dependent rows of three", one_element({{1, 2, 3}, {2, 4, 6}, {0, 1, 1}})},
      {"pivot of 1e-29 against entries of 1", one_element({{1, 0}, {0, 1e-29}})},
      {"an equation coupled to nothing", decoupled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::ostringstream res;
    SparseSolver sparse(res, log());
    try {
      solve_with(sparse, m(), c.pb);
      ADD_FAILURE() << "no stop";
    } catch (const solver::SolveFailed& failed) {
      EXPECT_EQ(failed.failure().kind, solver::Failure::Kind::Singular);
      EXPECT_EQ(res.str(), "");  // the solver writes no words: the driver does
      driver::write_failure(res, failed.failure());
    }
    EXPECT_EQ(res.str(), kError4);
  }
}

TEST_F(SparseSolve, PivotsOffTheDiagonalWhereTheFrontalSolverCannot) {
  // Regular, with both diagonals zero: the frontal solver stops with error 4.
  const Problem pb = one_element({{0, 1}, {1, 0}});
  std::ostringstream res;
  SparseSolver sparse(res, log());
  solve_with(sparse, m(), pb);
  EXPECT_EQ(m().VEL(1), 1.0);
  EXPECT_EQ(m().VEL(2), 1.0);
}

TEST_F(SparseSolve, FactorIsReusedExactlyWhenEveryElementMatrixIsUnchanged) {
  const Mesh mesh = brick_mesh(3, 2, 2, Numbering::Shuffled, true, 61);
  Problem pb = flow_problem(mesh, Kind::Flow, 62);
  prescribe_velocities(pb, mesh.nnp, 3, 63);
  std::ostringstream res;
  SparseSolver sparse(res, log());
  solve_with(sparse, m(), pb);
  const std::vector<double> first = solution(m(), pb.neq);
  ASSERT_TRUE(sparse.factorised_last());

  // The same matrices: the factor is reused, with the same bits.
  for (int eq = 1; eq <= pb.neq; ++eq) m().VEL(eq) = -1.0;
  solve_again(sparse, m(), pb);
  EXPECT_FALSE(sparse.factorised_last());
  const std::vector<double> second = solution(m(), pb.neq);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  EXPECT_NE(res.str().find("the factor is reused"), std::string::npos);

  // New right-hand sides and prescribed values alone keep the factor.
  for (auto& [eq, value] : pb.prescribed) value = value * 3.0 - 1.0;
  pb.rhs[4][7] += 1.0;
  solve_again(sparse, m(), pb);
  EXPECT_FALSE(sparse.factorised_last());
  EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-10);

  struct Change {
    const char* name;
    void (*apply)(Problem&);
  };
  const Change changes[] = {
      {"one entry by one unit in the last place",
       [](Problem& p) { p.a(5, 3, 9) = std::nextafter(p.a(5, 3, 9), 1e300); }},
      {"zero turned into minus zero",
       [](Problem& p) {
         for (double& x : p.matrix[2])
           if (x == 0.0) {
             x = -0.0;
             return;
           }
         FAIL() << "no zero entry";
       }},
      {"one more prescribed equation", [](Problem& p) { p.prescribed[2] = 0.5; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply(pb);
    const int before = sparse.factorisations();
    solve_again(sparse, m(), pb);
    EXPECT_TRUE(sparse.factorised_last());
    EXPECT_EQ(sparse.factorisations(), before + 1);
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-10);
  }
}

TEST_F(SparseSolve, FactorsKeptOnDiskGiveTheSameSolutionAndLeaveNoFile) {
  const Mesh mesh = brick_mesh(3, 3, 2, Numbering::Shuffled, false, 81);
  Problem pb = flow_problem(mesh, Kind::Saddle, 82);
  prescribe_velocities(pb, mesh.nnp, 3, 83);
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  std::ostringstream res;
  {
    SparseSolver sparse(res, "mumps.log", 0, FactorStore::Disk);
    solve_with(sparse, m(), pb);
    EXPECT_TRUE(sparse.statistics().on_disk);
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);
    pb.prescribed[3 * mesh.nnp + 1] += 1.0;  // a new right-hand side, the same factor
    solve_again(sparse, m(), pb);
    EXPECT_FALSE(sparse.factorised_last());
    EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);
    int factor_files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
      factor_files += f.path().filename().string().rfind("uvwp-factor", 0) == 0;
    EXPECT_GE(factor_files, 1);
  }
  std::vector<std::string> left;
  for (const auto& f : std::filesystem::directory_iterator(dir_.path())) left.push_back(f.path().filename());
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(left, std::vector<std::string>{"mumps.log"});
  EXPECT_NE(res.str().find(" entries on disk, "), std::string::npos) << res.str();
}

TEST_F(SparseSolve, MumpsMessagesGoToTheLogFile) {
  const Problem pb = flow_problem(brick_mesh(1, 1, 2, Numbering::Natural, false, 71), Kind::Dominant, 72);
  std::ostringstream res;
  {
    SparseSolver sparse(res, log());
    solve_with(sparse, m(), pb);
  }
  const std::string text = uvwp::testing::read_file(dir_ / "mumps.log");
  EXPECT_NE(text.find("ANALYSIS STEP"), std::string::npos);
  EXPECT_NE(text.find("FACTORIZATION STEP"), std::string::npos);
  EXPECT_NE(text.find("SOLVE"), std::string::npos);
}

}  // namespace
}  // namespace uvwp::sparse
