/*
 * Forwards the pattern, the elements and the solve to the wrapped system, then measures the
 * solution against the element systems it was built from. With its own store, each element is
 * copied on its way through; otherwise the store given at construction is read. start() has to
 * come before finish(), because the check reads the prescribed equations and values through
 * pointers set there.
 */
#include "solver/checked_solve.hpp"

#include <cmath>

#include "solver/failure.hpp"

namespace uvwp::solver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

}  // namespace

CheckedSolve::CheckedSolve(LinearSystem& inner) : inner_(&inner), systems_(&own_), keeps_(true) {}

CheckedSolve::CheckedSolve(LinearSystem& inner, const ElementSystems& systems)
    : inner_(&inner), systems_(&systems), keeps_(false) {}

void CheckedSolve::set_pattern(const ElementPattern& pattern) {
  inner_->set_pattern(pattern);
  adopt_pattern(pattern);
}

void CheckedSolve::adopt_pattern(const ElementPattern& pattern) {
  if (keeps_) own_.set_pattern(pattern);
}

void CheckedSolve::start(const Table1<int>& fixed, const Table1<double>& value) {
  // Only the addresses are kept, so both tables must live, unchanged, until finish() has run its
  // check.
  fixed_ = &fixed;
  value_ = &value;
  inner_->start(fixed, value);
}

bool CheckedSolve::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  if (keeps_) own_.put(e, A, r);
  return inner_->add_element(e, A, r);
}

bool CheckedSolve::add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) {
  if (keeps_) own_.put_unchanged(e, r);
  return inner_->add_unchanged_element(e, A, r);
}

void CheckedSolve::finish(Table1<double>& x) {
  inner_->finish(x);
  check(x);
}

void CheckedSolve::check(const Table1<double>& x) {
  const ElementSystems& systems = *systems_;
  const int n = systems.neq();
  // This return and the next leave backward_error_ at its earlier value.
  if (n == 0 || systems.pattern().nel() == 0) return;
  std::vector<double> b(z(n)), ax(z(n));
  const std::span<const double> xs(x.data(), z(n));
  if (!std::isfinite(max_norm(xs))) return;
  const double a_norm = systems.residual_terms(*fixed_, *value_, xs, b, ax);
  // From here ax holds the residual b − A·x, no longer the product.
  for (int i = 0; i < n; ++i) ax[z(i)] = b[z(i)] - ax[z(i)];
  const double residual = max_norm(ax);
  const double scale = a_norm * max_norm(xs) + max_norm(b);
  backward_error_ = scale > 0.0 ? residual / scale : 0.0;
  // ‖A‖‖x‖/‖b‖ is at most the condition number: beyond kSingularBound the
  // solution is the round-off of a singular matrix, whatever its residual.
  const double growth = a_norm * max_norm(xs), rhs = max_norm(b);
  // With b = 0 any positive growth counts as singular, while x = 0 gives 0 > 0 and passes.
  const bool singular = growth > kSingularBound * rhs;
  if (std::isfinite(backward_error_) && backward_error_ <= kResidualBound && !singular) return;
  Failure f;
  f.kind = singular ? Failure::Kind::SingularSolution : Failure::Kind::ResidualCheck;
  f.residual = residual;
  f.scale = scale;
  f.x_norm = max_norm(xs);
  f.b_norm = rhs;
  f.a_norm = a_norm;
  throw SolveFailed(f);
}

}  // namespace uvwp::solver
