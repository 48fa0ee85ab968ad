// Whole solves by FRONT and BACSUB against a dense solve of the assembled
// system, with the bookkeeping a solve leaves behind: the last-appearance
// marks, the buffer records and the front-position index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "front_fixture.hpp"
#include "frontal/equation_buffer.hpp"
#include "frontal/front_work.hpp"
#include "frontal/marking.hpp"
#include "support/model_suite.hpp"

namespace uvwp::frontal::test {
namespace {

class FrontSolve : public uvwp::testing::ModelSuite {};

// After every element but the last, the index gives the position the plain
// search of the front header finds.
void expect_index_matches_search(const FrontalSolver& solver, int neq) {
  const auto& w = solver.work();
  for (int eq = 1; eq <= neq; ++eq)
    ASSERT_EQ(solver.front_position(eq), search_front(w.LHED, solver.front_width(), eq)) << "equation " << eq;
}

// Exactly the last appearance of each variable, in element then position
// order, carries the negative mark.
void expect_last_appearances_marked(const FrontalSolver& solver, const Problem& pb) {
  std::set<int> seen;
  for (int e = pb.nel(); e >= 1; --e) {
    const std::vector<int> marked = solver.marked_equations(e);
    for (int i = static_cast<int>(pb.vars[e - 1].size()); i >= 1; --i) {
      const int v = pb.vars[e - 1][i - 1];
      const bool last = seen.insert(v).second;
      ASSERT_EQ(marked[static_cast<std::size_t>(i - 1)], last ? -v : v)
          << "element " << e << " position " << i;
    }
  }
}

// One record per equation; each record holds its pivot as (-n, 1); the last
// record written has width 1 at position 1.
void expect_records(FrontalSolver& solver, int neq) {
  const auto records = records_backwards(solver);
  ASSERT_EQ(static_cast<int>(records.size()), neq);
  EXPECT_EQ(records.front().w, 1);
  EXPECT_EQ(records.front().p, 1);
  std::set<int> eliminated;
  for (const Record& r : records) {
    ASSERT_GE(r.p, 1);
    ASSERT_LE(r.p, r.w);
    EXPECT_EQ(r.header[r.p - 1], -r.n);
    EXPECT_EQ(r.coef[r.p - 1], 1.0);
    eliminated.insert(r.n);
  }
  EXPECT_EQ(static_cast<int>(eliminated.size()), neq);
  EXPECT_EQ(*eliminated.begin(), 1);
  EXPECT_EQ(*eliminated.rbegin(), neq);
}

TEST_F(FrontSolve, AgreesWithDenseSolveOnBrickMeshes) {
  for (std::size_t i = 0; i < brick_cases().size(); ++i) {
    const BrickCase& c = brick_cases()[i];
    SCOPED_TRACE(c.name);
    SetUp();
    const Problem pb = brick_problem(i);
    const std::vector<double> want = dense_solve(pb);

    std::ostringstream res;
    FrontalSolver solver(600, res);
    solve(solver, m(), pb, [&](int e) {
      if (e < pb.nel()) expect_index_matches_search(solver, pb.neq);
    });

    EXPECT_LT(relative_difference(solution(m(), pb.neq), want), c.tol);
    for (const auto& [eq, value] : pb.prescribed) EXPECT_EQ(m().VEL(eq), value) << "equation " << eq;
    expect_last_appearances_marked(solver, pb);
    expect_records(solver, pb.neq);
    EXPECT_EQ(res.str(), "");
  }
}

TEST_F(FrontSolve, WideFrontOfShuffledElements) {
  const Mesh mesh = brick_mesh(4, 4, 4, Numbering::Shuffled, true, 5);
  Problem pb = flow_problem(mesh, Kind::Flow, 6);
  prescribe_velocities(pb, mesh.nnp, 4, 7);
  std::ostringstream res;
  FrontalSolver solver(600, res);
  solve(solver, m(), pb);
  EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);

  int widest = 0;
  for (const Record& r : records_backwards(solver)) widest = std::max(widest, r.w);
  EXPECT_GT(widest, 250);  // far beyond ncrit: the front really is wide
  expect_records(solver, pb.neq);
}

TEST_F(FrontSolve, FrontBelowTwentyIsEliminatedOnlyAtTheLastElement) {
  // A chain of 8 elements of 3 variables each: 10 equations in all.
  Problem pb;
  pb.neq = 10;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  for (int e = 1; e <= 8; ++e) {
    pb.add_element({e, e + 1, e + 2});
    for (int j = 1; j <= 3; ++j) {
      pb.rhs[e - 1][j - 1] = U(rng);
      for (int i = 1; i <= 3; ++i) pb.a(e, i, j) = U(rng) + (i == j ? 4.0 : 0.0);
    }
  }
  pb.prescribed[4] = 0.75;
  std::ostringstream res;
  FrontalSolver solver(40, res);
  solve(solver, m(), pb, [&](int e) {
    if (e < 8) {
      EXPECT_EQ(solver.buffer().records(), 0) << "element " << e;
      EXPECT_EQ(solver.front_width(), e + 2);
      expect_index_matches_search(solver, pb.neq);
    }
  });
  EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-12);
  EXPECT_EQ(m().VEL(4), 0.75);
  expect_records(solver, pb.neq);
}

TEST_F(FrontSolve, SingleEquation) {
  Problem pb;
  pb.neq = 1;
  pb.add_element({1});
  pb.a(1, 1, 1) = 4.0;
  pb.rhs[0][0] = 2.0;
  std::ostringstream res;
  FrontalSolver solver(30, res);
  solve(solver, m(), pb);
  EXPECT_EQ(m().VEL(1), 0.5);
  expect_records(solver, 1);
}

TEST_F(FrontSolve, NextStepOnTheSameSolverGivesTheSameBits) {
  const Mesh mesh = brick_mesh(3, 2, 2, Numbering::Shuffled, true, 21);
  Problem pb = flow_problem(mesh, Kind::Flow, 22);
  prescribe_velocities(pb, mesh.nnp, 3, 23);
  std::ostringstream res;
  FrontalSolver solver(300, res);
  solve(solver, m(), pb);
  const std::vector<double> first = solution(m(), pb.neq);

  // As at the next step: a new solve on the same solver, from an empty front
  // and buffer.
  for (int eq = 1; eq <= pb.neq; ++eq) m().VEL(eq) = -1.0;
  solve(solver, m(), pb);
  const std::vector<double> second = solution(m(), pb.neq);
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  expect_records(solver, pb.neq);
}

TEST_F(FrontSolve, EliminationsGoThroughTheGivenKernel) {
  class Counting : public EliminationKernel {
   public:
    explicit Counting(int& calls) : calls_(calls) {}
    void eliminate(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ,
                   Table1<double>& PVKOL) override {
      ++calls_;
      reference_.eliminate(EQ, nfront, p, pivot, QQ, PVKOL);
    }

   private:
    int& calls_;
    ReferenceKernel reference_;
  };
  const Mesh mesh = brick_mesh(2, 2, 1, Numbering::Natural, false, 31);
  const Problem pb = flow_problem(mesh, Kind::Dominant, 32);
  std::ostringstream res;

  FrontalSolver reference(200, res);
  solve(reference, m(), pb);
  const std::vector<double> want = solution(m(), pb.neq);

  int calls = 0;
  FrontalSolver counted(200, res, std::make_unique<Counting>(calls));
  solve(counted, m(), pb);
  EXPECT_EQ(calls, pb.neq - 1);  // the last equation needs no reduction
  const std::vector<double> got = solution(m(), pb.neq);
  EXPECT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace uvwp::frontal::test
