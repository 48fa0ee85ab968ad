// The fast store (slots, panels, blocked and threaded updates) against the
// reference kernel bit for bit: the solution and every record of the equation
// buffer, for 1, 2 and 7 threads, on matrices that exercise the elimination's
// special cases. Then the front-reducing order against a dense solve, and
// factor reuse against a fresh factorisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "front_fixture.hpp"
#include "frontal/block_update.hpp"
#include "frontal/element_order.hpp"
#include "model/stop.hpp"
#include "support/model_suite.hpp"

namespace uvwp::frontal::test {
namespace {

class FastStore : public uvwp::testing::ModelSuite {};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every record compared byte for byte: widths, positions, headers, coefficients.
void expect_same_records(FrontalSolver& want, FrontalSolver& got) {
  const std::vector<Record> a = records_backwards(want), b = records_backwards(got);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].n, b[r].n) << "record " << r;
    ASSERT_EQ(a[r].w, b[r].w) << "record " << r;
    ASSERT_EQ(a[r].p, b[r].p) << "record " << r;
    ASSERT_EQ(a[r].header, b[r].header) << "record " << r;
    ASSERT_TRUE(same_bits(a[r].coef, b[r].coef)) << "record " << r;
  }
}

FrontalSettings fast(int threads, bool reorder = false, bool reuse = false, int panel = 0) {
  FrontalSettings s;
  s.fast = true;
  s.threads = threads;
  s.reorder = reorder;
  s.reuse = reuse;
  s.panel = panel;
  return s;
}

// Entries that are +0 become -0: a multiplier of 0 then meets a -0 entry,
// where subtracting 0 * q would give +0 (q > 0) and the elimination must leave
// the entry as it is.
void negate_zeros(Problem& pb) {
  for (auto& m : pb.matrix)
    for (double& x : m)
      if (x == 0.0) x = -0.0;
}

// Entries on a coarse grid and equal diagonals: pivots tie in magnitude.
void make_ties(Problem& pb) {
  for (int e = 1; e <= pb.nel(); ++e) {
    const int n = static_cast<int>(pb.vars[e - 1].size());
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) pb.a(e, i, j) = i == j ? 8.0 : std::round(pb.a(e, i, j) * 2.0) / 8.0;
  }
}

// The versions of the update this processor runs.
std::vector<std::pair<UpdateIsa, bool>> versions() {
  std::vector<std::pair<UpdateIsa, bool>> v;
  for (const UpdateIsa isa : {UpdateIsa::plain, UpdateIsa::avx2, UpdateIsa::avx512})
    if (isa <= best_update_isa())
      for (const bool dense : {true, false}) v.emplace_back(isa, dense);
  return v;
}

struct Case {
  const char* name;
  int nx, ny, nz;
  Numbering numbering;
  bool shuffle;
  Kind kind;
  int every;  // prescribed velocities at every n-th node, 0 for none
  void (*touch)(Problem&);
};

const Case kCases[] = {
    {"random", 3, 2, 2, Numbering::Shuffled, false, Kind::Random, 0, nullptr},
    {"flow blocks, prescribed rows", 3, 3, 2, Numbering::Natural, false, Kind::Flow, 3, nullptr},
    {"zero pivots (saddle point)", 2, 2, 3, Numbering::Natural, true, Kind::Saddle, 2, nullptr},
    {"ties", 3, 2, 2, Numbering::Reversed, false, Kind::Dominant, 4, make_ties},
    {"negative zeros", 2, 3, 2, Numbering::Natural, false, Kind::Flow, 5, negate_zeros},
    {"fronts past one panel and block", 4, 4, 4, Numbering::Shuffled, true, Kind::Flow, 4, nullptr},
    {"one element", 1, 1, 1, Numbering::Natural, false, Kind::Flow, 3, nullptr},
    // A front of about 300 equations: the flushes of full panels are shared
    // by the threads, and the assembled entries settled beside the update.
    {"fronts wide enough for threaded flushes", 8, 8, 2, Numbering::Natural, false, Kind::Flow, 4, nullptr},
};

Problem make(const Case& c, unsigned seed) {
  const Mesh mesh = brick_mesh(c.nx, c.ny, c.nz, c.numbering, c.shuffle, seed);
  Problem pb = flow_problem(mesh, c.kind, seed + 1);
  if (c.every > 0) prescribe_velocities(pb, mesh.nnp, c.every, seed + 2);
  if (c.touch != nullptr) c.touch(pb);
  return pb;
}

TEST_F(FastStore, SameBitsAsTheReferenceForAnyNumberOfThreads) {
  unsigned seed = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Problem pb = make(c, seed += 3);
    std::ostringstream res_want;
    FrontalSolver reference(700, res_want);
    SetUp();
    solve(reference, m(), pb);
    const std::vector<double> want = solution(m(), pb.neq);
    ASSERT_LT(relative_difference(want, dense_solve(pb)), 1e-8);
    for (const int threads : {1, 2, 7}) {
      SCOPED_TRACE(threads);
      // Every version of the update the processor runs, dense panels taken
      // as such and as the others.
      // Panels of the default size and panels of 5 eliminations, which
      // fill and flush in the middle of elements and passes.
      for (const auto& [isa, dense] : versions())
        for (const int panel : {0, 5}) {
          SCOPED_TRACE(isa_name(isa));
          SCOPED_TRACE(dense ? "dense panels" : "every panel with the zero rule");
          SCOPED_TRACE(panel);
          use_update(isa, dense);
          const bool reuse = threads == 2;
          std::ostringstream res;
          FrontalSolver solver(700, res, fast(threads, false, reuse, panel));
          SetUp();
          solve(solver, m(), pb);
          EXPECT_TRUE(same_bits(solution(m(), pb.neq), want));
          expect_same_records(reference, solver);
          EXPECT_EQ(res.str(), res_want.str());
        }
      use_update(best_update_isa(), true);
    }
  }
}

TEST_F(FastStore, EntriesLeftAloneWhereTheMultiplierIsZero) {
  // One element of 80 equations, diagonal but for an infinite entry in the
  // last row, first column. The last equation is the first pivot: its row
  // normalised holds an infinity in column 1, and every other row has the
  // multiplier 0. Before the pivot the elimination leaves those rows alone;
  // subtracting 0 * inf would turn column 1 into NaNs. Panels of 64: the
  // first 64 eliminations fill one, so the rows eliminated last receive it
  // through the blocked update; panels of 5: the panels after the first are
  // dense.
  Problem pb;
  pb.neq = 80;
  std::vector<int> vars(80);
  for (int i = 0; i < 80; ++i) vars[static_cast<std::size_t>(i)] = i + 1;
  pb.add_element(vars);
  for (int i = 1; i <= 80; ++i) {
    pb.a(1, i, i) = 1.0 + i;
    pb.rhs[0][static_cast<std::size_t>(i - 1)] = 0.5 * i;
  }
  pb.a(1, 80, 1) = std::numeric_limits<double>::infinity();
  std::ostringstream r1;
  FrontalSolver reference(100, r1);
  SetUp();
  solve(reference, m(), pb);
  const std::vector<double> want = solution(m(), pb.neq);
  EXPECT_TRUE(std::isfinite(want[0]));  // column 1 stayed finite
  for (const auto& [isa, dense] : versions())
    for (const int panel : {64, 5}) {
      SCOPED_TRACE(isa_name(isa));
      SCOPED_TRACE(panel);
      use_update(isa, dense);
      std::ostringstream r2;
      FrontalSolver solver(100, r2, fast(1, false, false, panel));
      SetUp();
      solve(solver, m(), pb);
      EXPECT_TRUE(same_bits(solution(m(), pb.neq), want));
      expect_same_records(reference, solver);
    }
  use_update(best_update_isa(), true);
}

TEST_F(FastStore, ReorderedSolveAgreesWithDenseSolve) {
  // Elements numbered across a long mesh: the front-reducing order takes them
  // along it, with a narrower front and fewer operations.
  const Mesh mesh = brick_mesh(8, 2, 2, Numbering::Natural, true, 7);
  Problem pb = flow_problem(mesh, Kind::Flow, 8);
  prescribe_velocities(pb, mesh.nnp, 3, 9);
  std::ostringstream res;
  FrontalSolver solver(700, res, fast(2, true));
  SetUp();
  solve(solver, m(), pb);
  EXPECT_LT(solver.profile().operations, solver.given_profile().operations);
  EXPECT_LT(relative_difference(solution(m(), pb.neq), dense_solve(pb)), 1e-9);
  for (const auto& [eq, value] : pb.prescribed) EXPECT_EQ(m().VEL(eq), value);
  // The widest record is the profile's largest front.
  int widest = 0;
  for (const Record& r : records_backwards(solver)) widest = std::max(widest, r.w);
  EXPECT_EQ(widest, solver.profile().largest);
  std::vector<int> sorted = solver.element_order();
  std::sort(sorted.begin(), sorted.end());
  for (int e = 1; e <= pb.nel(); ++e) ASSERT_EQ(sorted[static_cast<std::size_t>(e - 1)], e);
}

TEST(FrontProfile, CountsTheFrontOfAChain) {
  // Three elements in a chain, sharing one equation with the next: 3, 4, 4
  // equations. In order 1 2 3 each element finds one equation waiting and
  // brings two: the front is 3 at every element.
  solver::ElementPattern p;
  p.neq = 7;
  p.add(std::vector<int>{1, 2, 3});
  p.add(std::vector<int>{3, 4, 5});
  p.add(std::vector<int>{5, 6, 7});
  const FrontProfile f = front_profile(p, {1, 2, 3});
  EXPECT_EQ(f.largest, 3);
  EXPECT_EQ(f.largest_at, 1);
  // Widths at the eliminations: 3, 2 | 3, 2 | 3, 2, 1.
  EXPECT_EQ(f.operations, 2.0 * (4 + 1 + 4 + 1 + 4 + 1 + 0));
  // Taking the ends first leaves equations 3 and 5 waiting: 2 + 2 new at element 3.
  const FrontProfile g = front_profile(p, {1, 3, 2});
  EXPECT_EQ(g.largest, 4);
  EXPECT_EQ(g.largest_at, 3);
}

// Solves the problem with the right-hand sides and prescribed values scaled
// by `s`, through the given solver; the pattern is given at the first solve
// only, as in a run. `vouched`: every element given as unchanged.
std::vector<double> solve_scaled(FrontalSolver& solver, Model& m, Problem pb, double s,
                                 bool vouched = false) {
  for (auto& r : pb.rhs)
    for (double& x : r) x *= s;
  for (auto& [eq, v] : pb.prescribed) v *= s;
  const solver::ElementPattern pattern = load(m, pb);
  if (solver.element_order().empty()) solver.set_pattern(pattern);
  solver.start(m.NCOD, m.BC);
  const std::vector<int> order = solver.element_order();
  ElementTables tables;
  int passes = 1;
  for (std::size_t t = 0; t < order.size(); ++t) {
    load_element(tables, pb, order[t]);
    if (!(vouched ? solver.add_unchanged_element(order[t], tables.A, tables.r)
                  : solver.add_element(order[t], tables.A, tables.r))) {
      t = static_cast<std::size_t>(-1);  // every element again, from the first
      ++passes;
    }
  }
  EXPECT_LE(passes, 2) << "the solver asked for the elements more than twice";
  solver.finish(m.VEL);
  return solution(m, pb.neq);
}

TEST_F(FastStore, ReusedFactorsGiveTheBitsOfAFreshFactorisation) {
  for (const bool fast_store : {false, true}) {
    SCOPED_TRACE(fast_store);
    Problem pb = make(kCases[1], 60);
    // One tiny pivot: its warning must come with the replay as well.
    pb.a(1, 1, 1) = 1e-31;
    for (int i = 2; i <= 32; ++i) pb.a(1, 1, i) = pb.a(1, i, 1) = 0.0;
    FrontalSettings reuse = fast(3, true, true);
    reuse.fast = fast_store;
    FrontalSettings fresh = reuse;
    fresh.reuse = false;
    std::ostringstream res, res_fresh;
    FrontalSolver solver(700, res, reuse);

    SetUp();
    solve_scaled(solver, m(), pb, 1.0);
    EXPECT_FALSE(solver.reused());
    for (const double s : {-3.0, 0.5}) {
      SCOPED_TRACE(s);
      res.str("");
      res_fresh.str("");
      SetUp();
      const std::vector<double> got = solve_scaled(solver, m(), pb, s);
      EXPECT_TRUE(solver.reused());
      FrontalSolver again(700, res_fresh, fresh);
      SetUp();
      EXPECT_TRUE(same_bits(got, solve_scaled(again, m(), pb, s)));
      EXPECT_EQ(res.str(), res_fresh.str());
      EXPECT_NE(res.str(), "");
      // The elements given as unchanged: the same replay, without their hashes.
      res.str("");
      SetUp();
      EXPECT_TRUE(same_bits(got, solve_scaled(solver, m(), pb, s, true)));
      EXPECT_TRUE(solver.reused());
      EXPECT_EQ(res.str(), res_fresh.str());
    }

    // A matrix that changes half-way through: factorised after all.
    Problem changed = pb;
    changed.a(changed.nel() / 2, 3, 3) += 1.0;
    res.str("");
    res_fresh.str("");
    SetUp();
    const std::vector<double> got = solve_scaled(solver, m(), changed, 2.0);
    EXPECT_FALSE(solver.reused());
    FrontalSolver again(700, res_fresh, fresh);
    SetUp();
    EXPECT_TRUE(same_bits(got, solve_scaled(again, m(), changed, 2.0)));
    // The tiny pivot's warning once, as in the fresh factorisation.
    EXPECT_EQ(res.str(), res_fresh.str());
    // Unchanged since: reused again, as long as the multipliers were kept.
    SetUp();
    const std::vector<double> next = solve_scaled(solver, m(), changed, 1.5);
    FrontalSolver third(700, res_fresh, fresh);
    SetUp();
    EXPECT_TRUE(same_bits(next, solve_scaled(third, m(), changed, 1.5)));
  }
}

}  // namespace
}  // namespace uvwp::frontal::test
