// The lagged solve's policy on a small system with a dense direct solver:
// the same matrices reuse the factors, changed ones are iterated on them (or
// factorised again when the iteration does not converge), matrices that
// stopped changing after an iterated step factorise, and so does the step
// after one that needed many iterations; after a failed iteration, smaller
// changes are iterated again. Every solution is the dense one.
#include "solver/lagged_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "dense_system.hpp"
#include "solver/checked_solve.hpp"

namespace uvwp::solver::test {
namespace {

double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, most = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    most = std::max(most, std::fabs(b[i]));
  }
  return d / most;
}

// Element matrices unrelated to base's, with its prescribed equations.
ElementForm unrelated_to(const ElementForm& base, unsigned seed) {
  ElementForm other = ElementForm::chain(12, 4, 2, 0.0, seed);
  other.fixed = base.fixed;
  other.value = base.value;
  return other;
}

class LaggedPolicy : public ::testing::Test {
 protected:
  explicit LaggedPolicy(LaggedSettings settings = {})
      : base(ElementForm::chain(12, 4, 2, 2.0, 11)), lagged(direct, res, settings) {
    base.prescribe(1, 1.0);
    base.prescribe(8, -0.5);
    checked.emplace(lagged, lagged.systems());
    checked->set_pattern(base.pattern);
  }
  // One step through the checked lagged solve, its solution against the dense one.
  // `vouched`: every element given as unchanged since the step before.
  void step(const ElementForm& form, const char* what, bool iterated, int factorisations,
            bool vouched = false) {
    SCOPED_TRACE(what);
    const std::vector<double> x = vouched ? solve_vouched(form) : solve_through(*checked, form);
    EXPECT_EQ(lagged.iterated(), iterated) << res.str();
    EXPECT_EQ(direct.factorisations, factorisations) << res.str();
    EXPECT_LT(relative_difference(x, form.solution()), 1e-10);
    EXPECT_LT(checked->backward_error(), 1e-13);
  }
  std::vector<double> solve_vouched(const ElementForm& form) {
    checked->start(form.fixed, form.value);
    Table2<double> A;
    Table1<double> r;
    for (int e = 1; e <= form.pattern.nel(); ++e) {
      form.element(e, A, r);
      EXPECT_TRUE(checked->add_unchanged_element(e, A, r));
    }
    Table1<double> x(form.pattern.neq);
    checked->finish(x);
    return {x.data(), x.data() + form.pattern.neq};
  }
  ElementForm base;
  DenseDirect direct;
  std::ostringstream res;
  LaggedSolve lagged;
  std::optional<CheckedSolve> checked;
};

TEST_F(LaggedPolicy, ReusesIteratesAndFactorisesAgain) {
  const ElementForm changed = base.scaled(0.02, 12);
  step(base, "the first step factorises", false, 1);
  step(base, "the same matrices reuse the factors", false, 1);
  EXPECT_EQ(direct.kept_solves, 0);  // the round-off is not measured yet
  step(changed, "changed matrices are iterated on the kept factors", true, 1);
  EXPECT_GT(lagged.iterations(), 0);
  EXPECT_NE(res.str().find("solved with the kept factors in "), std::string::npos);
  // The round-off, the first residual, the iterations and the last residual.
  EXPECT_EQ(direct.kept_solves, lagged.iterations() + 3);
  step(changed.scaled(0.02, 13), "changed again: iterated on the same factors", true, 1);
  const ElementForm settled = changed.scaled(0.02, 13);
  step(settled, "the matrices of the iterated step again: factorised", false, 2);
  step(settled, "and the factors reused after it", false, 2);
  // Matrices the factors cannot precondition within the bound of iterations.
  step(unrelated_to(base, 14), "unrelated matrices: factorised again", false, 3);
  EXPECT_NE(res.str().find("do not solve this step within 20 iterations: factorised again"),
            std::string::npos);
}

// A failed iteration does not end the iterations: the factors made at the
// failure serve the smaller changes after it, and a change as large as the
// failed one's half factorises without trying.
TEST_F(LaggedPolicy, ElementsGivenAsUnchangedTakeTheCourseOfComparedOnes) {
  const ElementForm changed = base.scaled(0.02, 12);
  step(base, "the first step factorises", false, 1);
  step(base, "the same matrices, vouched for: the factors reused", false, 1, true);
  step(changed, "changed matrices are iterated on the kept factors", true, 1);
  step(changed, "the iterated step's matrices, vouched for: factorised", false, 2, true);
  step(changed, "and the factors reused after it", false, 2, true);
  EXPECT_EQ(lagged.drift(), 0.0);
}

TEST_F(LaggedPolicy, AFailureIsTriedAgainOnSmallerChanges) {
  step(base, "the first step factorises", false, 1);
  const ElementForm jump = unrelated_to(base, 14);
  step(jump, "a jump the factors cannot take: factorised again", false, 2);
  EXPECT_NE(res.str().find("factorised again"), std::string::npos);
  EXPECT_TRUE(std::isfinite(lagged.drift_limit()));
  step(jump.scaled(0.02, 19), "a small change after it: iterated on the jump's factors", true, 2);
  step(jump.scaled(0.02, 19).scaled(0.02, 20), "and the next one", true, 2);
  const int solves = direct.kept_solves;
  const std::string said = res.str();
  step(unrelated_to(base, 21), "another jump: factorised without an iteration", false, 3);
  EXPECT_EQ(direct.kept_solves, solves);
  EXPECT_EQ(res.str(), said);
  step(unrelated_to(base, 21).scaled(0.02, 22), "a small change after it: iterated again", true, 3);
}

TEST_F(LaggedPolicy, OtherPrescribedEquationsFactorise) {
  step(base, "the first step factorises", false, 1);
  ElementForm moved = base.scaled(0.02, 15);
  moved.fixed(8) = 0;
  moved.prescribe(9, 0.25);
  step(moved, "another equation prescribed", false, 2);
}

class LaggedPolicyRefreshing : public LaggedPolicy {
 protected:
  static LaggedSettings refresh_at_once() {
    LaggedSettings s;
    s.refresh_after = 0;
    return s;
  }
  LaggedPolicyRefreshing() : LaggedPolicy(refresh_at_once()) {}
};

TEST_F(LaggedPolicyRefreshing, AStepAfterOneThatIteratedMoreThanAllowedFactorises) {
  step(base, "the first step factorises", false, 1);
  step(base.scaled(0.02, 16), "iterated", true, 1);
  step(base.scaled(0.02, 17), "the next step factorises", false, 2);
  step(base.scaled(0.02, 18), "and the one after it iterates again", true, 2);
}

}  // namespace
}  // namespace uvwp::solver::test
