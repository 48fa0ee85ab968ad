// The residual check around a solver: a solution that satisfies the
// assembled system passes; a wrong one, and the huge one of a singular
// matrix, are refused with the norms the driver reports, measured here on
// the dense matrix.
#include "solver/checked_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dense_system.hpp"
#include "solver/failure.hpp"

namespace uvwp::solver::test {
namespace {

// A solver that gives the solution it is told to.
class Told final : public LinearSystem {
 public:
  void set_pattern(const ElementPattern& pattern) override {
    order_.resize(static_cast<std::size_t>(pattern.nel()));
    for (int e = 1; e <= pattern.nel(); ++e) order_[static_cast<std::size_t>(e - 1)] = e;
  }
  const std::vector<int>& element_order() const override { return order_; }
  void start(const Table1<int>&, const Table1<double>&) override {}
  bool add_element(int, const Table2<double>&, const Table1<double>&) override { return true; }
  void finish(Table1<double>& x) override {
    for (std::size_t i = 0; i < answer.size(); ++i) x(static_cast<int>(i) + 1) = answer[i];
  }
  std::vector<double> answer;

 private:
  std::vector<int> order_;
};

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (const double e : v) m = std::max(m, std::fabs(e));
  return m;
}

// ‖A‖∞ of the dense matrix.
double row_norm(const Dense& a) {
  double most = 0.0;
  for (int i = 0; i < a.n; ++i) {
    double s = 0.0;
    for (int j = 0; j < a.n; ++j) s += std::fabs(a(i, j));
    most = std::max(most, s);
  }
  return most;
}

class CheckedSolveTest : public ::testing::Test {
 protected:
  CheckedSolveTest() : form(ElementForm::chain(4, 4, 2, 3.0, 7)) {
    form.prescribe(1, 0.5);
    form.prescribe(6, -2.0);
    checked.set_pattern(form.pattern);
  }
  // The failure of the check on the told solution, or nothing.
  std::optional<Failure> check(const std::vector<double>& x) {
    told.answer = x;
    try {
      solve_through(checked, form);
    } catch (const SolveFailed& f) {
      return f.failure();
    }
    return std::nullopt;
  }
  ElementForm form;
  Told told;
  CheckedSolve checked{told};
};

TEST_F(CheckedSolveTest, TakesTheSolutionAndRefusesAWrongOne) {
  std::vector<double> x = form.solution();
  EXPECT_FALSE(check(x));
  EXPECT_LT(checked.backward_error(), 1e-14);
  // One free unknown off by 1e-6 of the largest: refused, with the norms of
  // the dense system.
  x[2] += 1e-6 * max_abs(x);
  const std::optional<Failure> f = check(x);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, Failure::Kind::ResidualCheck);
  const Dense a = form.matrix_assembled();
  const std::vector<double> b = form.rhs_assembled(), ax = a.times(x);
  std::vector<double> r(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) r[i] = b[i] - ax[i];
  EXPECT_NEAR(f->residual, max_abs(r), 1e-14 * f->scale);
  EXPECT_DOUBLE_EQ(f->x_norm, max_abs(x));
  EXPECT_DOUBLE_EQ(f->b_norm, max_abs(b));
  // The element-wise row sums are at least the assembled ones.
  EXPECT_GE(f->a_norm, row_norm(a) * (1.0 - 1e-15));
  EXPECT_DOUBLE_EQ(f->scale, f->a_norm * f->x_norm + f->b_norm);
  // A prescribed value not kept is wrong too.
  x = form.solution();
  x[5] = 0.0;
  ASSERT_TRUE(check(x));
  // A solution that is not finite is left to the divergence check.
  for (const double bad :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    x = form.solution();
    x[3] = bad;
    EXPECT_FALSE(check(x)) << bad;
  }
}

TEST_F(CheckedSolveTest, RefusesTheHugeSolutionOfASingularMatrix) {
  // Element 4's last two columns made equal, on equations (9, 10) that only
  // it holds: (… , t, −t) is a null vector, exactly, of the assembled matrix.
  auto& a4 = form.matrix[3];
  for (int i = 0; i < 4; ++i)
    a4[static_cast<std::size_t>(i + 3 * 4)] = a4[static_cast<std::size_t>(i + 2 * 4)];
  std::vector<double> x(10, 0.0);
  x[0] = 0.5;
  x[5] = -2.0;
  const Dense a = form.matrix_assembled();
  std::vector<double> null(10, 0.0);
  null[8] = 1e25;
  null[9] = -1e25;
  ASSERT_EQ(max_abs(a.times(null)), 0.0);
  // The prescribed values and the null vector: whatever its residual, a
  // solution of that size is the round-off of a singular matrix.
  for (int i = 0; i < 10; ++i) x[static_cast<std::size_t>(i)] += null[static_cast<std::size_t>(i)];
  const std::optional<Failure> f = check(x);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, Failure::Kind::SingularSolution);
  EXPECT_GT(f->a_norm * f->x_norm, CheckedSolve::kSingularBound * f->b_norm);
}

}  // namespace
}  // namespace uvwp::solver::test
