// Pivot choice, delayed pivots, the small-pivot warning and the solver's
// errors, on small systems given by abstract variable lists.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <sstream>
#include <string>

#include "driver/solver_failure.hpp"
#include "front_fixture.hpp"
#include "frontal/equation_buffer.hpp"
#include "support/model_suite.hpp"

namespace uvwp::frontal::test {
namespace {

const std::string kError2 =
    "\n  nerror=    2\n\n"
    "  the difference nmax-ncrit is not sufficiently large\n"
    "  to permit the assembly of the next element---\n"
    "  either increase nmax or lower ncrit\n\n";
const std::string kError3 =
    "\n  nerror=    3\n\n"
    "  there are no more rows fully summed,this may be due to---\n"
    "  (1)incorrect coding of nop or nk arrays\n"
    "  (2)incorrect value of ncrit. increase ncrit to permit\n"
    "     whole front to be assembled\n\n";
const std::string kError4 =
    "\n  nerror=    4\n\n"
    "  no usable pivot is left among the fully summed equations:\n"
    "  the matrix is singular and this step cannot be solved\n\n";
const std::string kWarning = "  warning-matrix singular or ill conditioned\n";

class FrontRules : public uvwp::testing::ModelSuite {};

std::vector<int> range(int first, int last) {
  std::vector<int> v(static_cast<std::size_t>(last - first + 1));
  std::iota(v.begin(), v.end(), first);
  return v;
}

// An element with the given variables, a dominant random matrix and rhs.
void add_dominant(Problem& pb, const std::vector<int>& vars, unsigned seed) {
  pb.add_element(vars);
  const int e = pb.nel(), n = static_cast<int>(vars.size());
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int j = 1; j <= n; ++j) {
    pb.rhs[e - 1][j - 1] = U(rng);
    for (int i = 1; i <= n; ++i) pb.a(e, i, j) = U(rng) + (i == j ? n : 0.0);
  }
}

// One element holding the whole n x n system, given by rows.
Problem one_element(const std::vector<std::vector<double>>& rows, const std::vector<double>& rhs) {
  Problem pb;
  const int n = static_cast<int>(rows.size());
  pb.neq = n;
  pb.add_element(range(1, n));
  for (int i = 1; i <= n; ++i) {
    pb.rhs[0][i - 1] = rhs[i - 1];
    for (int j = 1; j <= n; ++j) pb.a(1, i, j) = rows[i - 1][j - 1];
  }
  return pb;
}

// Solves and returns the element at which the solve failed (0: no failure),
// with the words the run writes for the failure added to `res`.
int solve_until_stop(FrontalSolver& solver, Model& m, const Problem& pb, std::ostream& res) {
  int at = 0;
  try {
    // A refusal of the pattern comes before the first element (0 + 1).
    solve(solver, m, pb, [&](int e) { at = e; });
  } catch (const solver::SolveFailed& failed) {
    const solver::Failure& f = failed.failure();
    // The element being added, or none when the last equation fails after
    // every element is in.
    if (f.kind != solver::Failure::Kind::FrontBeyondCapacity) {
      EXPECT_TRUE(f.element == at + 1 || (f.element == 0 && at + 1 == pb.nel())) << f.element;
    }
    driver::write_failure(res, f);
    return at + 1;
  }
  return 0;
}

TEST_F(FrontRules, EqualMagnitudesPickTheLaterPosition) {
  const Problem pb = one_element({{2, 1}, {1, -2}}, {1, 1});
  std::ostringstream res;
  FrontalSolver solver(30, res);
  solve(solver, m(), pb);
  const auto records = records_backwards(solver);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.back().p, 2);  // the first elimination
  EXPECT_EQ(records.back().n, 2);
  EXPECT_LT(relative_difference(solution(m(), 2), dense_solve(pb)), 1e-15);
}

TEST_F(FrontRules, ZeroDiagonalIsNotChosenWhileAnotherCandidateIsNonzero) {
  const Problem pb = one_element({{0, 1, 2}, {1, 0.5, 1}, {3, 1, 0}}, {1, 2, 3});
  std::ostringstream res;
  FrontalSolver solver(30, res);
  solve(solver, m(), pb);
  const auto records = records_backwards(solver);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.back().p, 2);
  EXPECT_LT(relative_difference(solution(m(), 3), dense_solve(pb)), 1e-14);
  EXPECT_EQ(res.str(), "");
}

TEST_F(FrontRules, ZeroDiagonalCandidateWaitsForFillIn) {
  // Variable 1 is fully summed after element 1 with a zero diagonal; the
  // front does not eliminate it then, and its diagonal fills in later.
  Problem pb;
  pb.neq = 21;
  add_dominant(pb, range(1, 20), 1);
  for (int i = 1; i <= 20; ++i) pb.a(1, 1, i) = pb.a(1, i, 1) = 0.0;
  pb.a(1, 1, 2) = pb.a(1, 2, 1) = 1.0;
  add_dominant(pb, range(2, 21), 2);
  std::ostringstream res;
  FrontalSolver solver(30, res);
  solve(solver, m(), pb, [&](int e) {
    if (e == 1) {
      EXPECT_EQ(solver.front_width(), 20);
      EXPECT_EQ(solver.buffer().records(), 0);
    }
  });
  EXPECT_LT(relative_difference(solution(m(), 21), dense_solve(pb)), 1e-12);
  EXPECT_EQ(res.str(), "");
}

TEST_F(FrontRules, TinyPivotWarnsAndIsUsed) {
  // After element 1 the front holds 20 equations, and variable 1, the only
  // fully summed one, has the diagonal 1e-30.
  Problem pb;
  pb.neq = 21;
  add_dominant(pb, range(1, 20), 3);
  for (int j = 1; j <= 20; ++j) pb.a(1, 1, j) = 0.0;
  pb.a(1, 1, 1) = 1e-30;
  pb.rhs[0][0] = 2e-30;
  add_dominant(pb, range(2, 21), 4);
  std::ostringstream res;
  FrontalSolver solver(30, res);
  solve(solver, m(), pb, [&](int e) {
    if (e == 1) {
      EXPECT_EQ(solver.buffer().records(), 1);
    }
  });
  EXPECT_EQ(res.str(), kWarning);
  EXPECT_NEAR(m().VEL(1), 2.0, 1e-15);
  EXPECT_LT(relative_difference(solution(m(), 21), dense_solve(pb)), 1e-12);
}

TEST_F(FrontRules, FrontCapacity) {
  // Element 1 leaves 19 equations waiting; element 2 adds `fresh` more. A
  // front the element order makes too wide is refused before any element,
  // naming the element and the width; one that only a zero pivot widens (the
  // first equation of element 1 is fully summed there, with a zero diagonal)
  // stops when the element arrives.
  const std::string refusal =
      "  the front of the element order reaches 31 equations at element 2, beyond the frontal solver's "
      "capacity "
      "of 30 equations: use --solver=sparse\n";
  struct Case {
    int fresh;
    bool zero_pivot;
    int stops_at;  // 0: solved
    const std::string* words;
  };
  const std::string none;
  for (const Case c :
       {Case{11, false, 0, &none}, Case{12, false, 1, &refusal}, Case{11, true, 2, &kError2}}) {
    SCOPED_TRACE(c.fresh);
    SetUp();
    Problem pb;
    pb.neq = 19 + c.fresh;
    if (c.zero_pivot) {
      pb.neq += 1;
      std::vector<int> first = range(1, 20);
      add_dominant(pb, first, 5);
      for (int i = 1; i <= 20; ++i) pb.a(1, i, 1) = pb.a(1, 1, i) = 0.0;
      pb.a(1, 1, 2) = pb.a(1, 2, 1) = 1.0;
      std::vector<int> second = range(2, 20 + c.fresh);
      add_dominant(pb, second, 6);
    } else {
      add_dominant(pb, range(1, 19), 5);
      add_dominant(pb, range(1, 19 + c.fresh), 6);
    }
    std::ostringstream res;
    FrontalSolver solver(30, res);
    EXPECT_EQ(solve_until_stop(solver, m(), pb, res), c.stops_at);
    EXPECT_EQ(res.str(), *c.words);
    if (c.stops_at == 0) {
      EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-12);
    }
  }
}

TEST_F(FrontRules, NoFullySummedEquationInAFullFront) {
  // After element 1 the 20 equations of the front all wait for element 2:
  // raising ncrit needs room for ten more.
  for (int nmax : {30, 40}) {
    SCOPED_TRACE(nmax);
    SetUp();
    Problem pb;
    pb.neq = 20;
    add_dominant(pb, range(1, 20), 7);
    add_dominant(pb, range(1, 20), 8);
    std::ostringstream res;
    FrontalSolver solver(nmax, res);
    const int stopped = solve_until_stop(solver, m(), pb, res);
    if (nmax == 30) {
      EXPECT_EQ(stopped, 1);
      EXPECT_EQ(res.str(), kError3);
    } else {
      EXPECT_EQ(stopped, 0);
      EXPECT_LT(relative_difference(solution(m(), 20), dense_solve(pb)), 1e-12);
    }
  }
}

TEST_F(FrontRules, EquationOutsideTheSystemIsRefusedWithThePattern) {
  // An equation above neq could never become fully summed.
  Problem pb;
  add_dominant(pb, range(1, 4), 9);
  pb.neq = 3;
  std::ostringstream res;
  FrontalSolver solver(30, res);
  EXPECT_THROW(solver.set_pattern(load(m(), pb)), std::invalid_argument);
}

TEST_F(FrontRules, SingularSystemStopsInsteadOfKeepingTheOldSolution) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rows;
  };
  const Case cases[] = {
      {"every candidate diagonal is zero", {{0, 1}, {1, 0}}},
      {"last pivot below 1e-28", {{1, 0}, {0, 1e-29}}},
      {"exactly singular", {{1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const Problem pb = one_element(c.rows, {1, 1});
    std::ostringstream res;
    FrontalSolver solver(30, res);
    EXPECT_EQ(solve_until_stop(solver, m(), pb, res), 1);
    EXPECT_EQ(res.str(), kError4);
  }
}

}  // namespace
}  // namespace uvwp::frontal::test
