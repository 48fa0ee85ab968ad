#include "solver/lagged_solve.hpp"

#include <algorithm>

#include "solver/gmres.hpp"

namespace uvwp::solver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The assembled system of the kept element systems, applied element by element.
class AssembledOperator {
 public:
  AssembledOperator(const ElementSystems& systems, const Table1<int>& fixed)
      : systems_(systems), fixed_(fixed) {}
  int size() const { return systems_.neq(); }
  void apply(std::span<const double> x, std::span<double> y) const { systems_.apply(fixed_, x, y); }

 private:
  const ElementSystems& systems_;
  const Table1<int>& fixed_;
};

// M z = r by the direct solver's kept factors, without factorising.
class KeptFactors {
 public:
  explicit KeptFactors(LinearSystem& direct) : direct_(&direct) {}
  void solve(std::span<const double> r, std::span<double> z) { direct_->solve_with_kept_factors(r, z); }

 private:
  LinearSystem* direct_;
};

}  // namespace

LaggedSolve::LaggedSolve(LinearSystem& direct, std::ostream& res, LaggedSettings settings)
    : direct_(&direct), res_(res), settings_(settings) {}

void LaggedSolve::set_pattern(const ElementPattern& pattern) {
  direct_->set_pattern(pattern);
  adopt_pattern(pattern);
}

void LaggedSolve::adopt_pattern(const ElementPattern& pattern) {
  systems_.set_pattern(pattern);
  kept_ = Kept::Nothing;
  factors_fixed_.clear();
  drift_ = 0.0;
  drift_limit_ = std::numeric_limits<double>::infinity();
}

void LaggedSolve::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  iterations_ = 0;
  systems_.start_change();
  bool same_fixed = static_cast<int>(factors_fixed_.size()) == systems_.neq();
  for (int i = 1; i <= systems_.neq() && same_fixed; ++i) same_fixed = factors_fixed_[z(i - 1)] == fixed(i);
  const bool round_off_allows = !round_off_measured() || 2.0 * round_off_ <= settings_.loosest;
  if (kept_ != Kept::Nothing && kept_ != Kept::Worn && same_fixed && direct_->has_kept_factors() &&
      round_off_allows) {
    // The direct solver starts once the first element is known to be the
    // kept factors' own.
    course_ = kept_ == Kept::Factors ? Course::Probe : Course::Repeat;
  } else {
    course_ = Course::Factorise;
    direct_->start(fixed, value);
  }
}

bool LaggedSolve::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  return add(e, A, r, systems_.put(e, A, r), false);
}

bool LaggedSolve::add_unchanged_element(int e, const Table2<double>& A, const Table1<double>& r) {
  systems_.put_unchanged(e, r);
  return add(e, A, r, true, true);
}

// In the reuse courses the kept systems are the kept factors' own, so an
// element the caller vouches for is unchanged for the direct solver too.
bool LaggedSolve::add(int e, const Table2<double>& A, const Table1<double>& r, bool same, bool promised) {
  switch (course_) {
    case Course::Probe:
      if (!same) {
        course_ = Course::Iterate;
        return true;
      }
      direct_->start(*fixed_, *value_);
      course_ = Course::Reuse;
      break;
    case Course::Reuse:
      if (!same) {
        course_ = Course::Iterate;
        return true;
      }
      break;
    case Course::Repeat:
      if (!same) course_ = Course::Iterate;
      return true;
    case Course::Iterate:
      return true;
    case Course::Factorise:
      return direct_->add_element(e, A, r);
  }
  return promised ? direct_->add_unchanged_element(e, A, r) : direct_->add_element(e, A, r);
}

void LaggedSolve::finish(Table1<double>& x) {
  switch (course_) {
    case Course::Factorise:
      direct_->finish(x);
      keep_factors(x, true);
      return;
    case Course::Probe:  // a solve without elements
      direct_->start(*fixed_, *value_);
      [[fallthrough]];
    case Course::Reuse:
      direct_->finish(x);
      keep_factors(x, false);
      return;
    case Course::Repeat:
      // The matrices have stopped changing (a Newtonian fluid after its
      // second step): a factorisation now makes the steps after it reuse
      // its factors.
      factorise(x);
      return;
    case Course::Iterate:
      break;
  }
  // Matrices as far from the factors' as at the latest failure, or further:
  // the factors would fail again.
  drift_ += systems_.change();
  if (drift_ >= drift_limit_) {
    factorise(x);
    return;
  }
  // Factors whose own round-off is beyond the loosest tolerance cannot give
  // this step the factorisation's solution.
  measure_round_off();
  if (2.0 * round_off_ > settings_.loosest) {
    factorise(x);
    return;
  }
  std::vector<double> xv(z(systems_.neq()));
  if (iterate(xv)) {
    for (int i = 1; i <= systems_.neq(); ++i) x(i) = xv[z(i - 1)];
    res_ << "  solved with the kept factors in " << iterations_ << " iterations\n";
    // Factors that needed many iterations are losing their grip: the next
    // step factorises rather than risk the bound.
    kept_ = iterations_ > settings_.refresh_after ? Kept::Worn : Kept::Later;
  } else {
    // The factors are tried again once the matrices move less from the
    // factorisation this step makes.
    drift_limit_ = settings_.retry_fraction * drift_;
    res_ << "  the kept factors do not solve this step within " << settings_.most_iterations
         << " iterations: factorised again\n";
    factorise(x);
  }
}

void LaggedSolve::factorise(Table1<double>& x) {
  course_ = Course::Factorise;
  Table2<double> A;
  Table1<double> r;
  const std::vector<int>& order = direct_->element_order();
  direct_->start(*fixed_, *value_);
  for (std::size_t t = 0; t < order.size(); ++t) {
    systems_.get(order[t], A, r);
    if (!direct_->add_element(order[t], A, r)) t = static_cast<std::size_t>(-1);  // from the first again
  }
  direct_->finish(x);
  keep_factors(x, true);
}

void LaggedSolve::keep_factors(const Table1<double>& x, bool factorised) {
  kept_ = Kept::Factors;
  factors_fixed_.assign(fixed_->data(), fixed_->data() + systems_.neq());
  if (!factorised) return;
  drift_ = 0.0;
  round_off_ = 0.0;
  round_off_residual_.clear();
  if (!direct_->has_kept_factors() || systems_.neq() == 0) return;
  const int n = systems_.neq();
  const std::span<const double> xs(x.data(), z(n));
  std::vector<double> b(z(n));
  round_off_residual_.resize(z(n));
  systems_.rhs(*fixed_, *value_, b);
  systems_.apply(*fixed_, xs, round_off_residual_);
  for (int i = 0; i < n; ++i) round_off_residual_[z(i)] = b[z(i)] - round_off_residual_[z(i)];
  round_off_x_norm_ = two_norm(xs);
}

void LaggedSolve::measure_round_off() {
  if (round_off_measured()) return;
  std::vector<double> w(round_off_residual_.size());
  direct_->solve_with_kept_factors(round_off_residual_, w);
  round_off_ = round_off_x_norm_ > 0.0 ? two_norm(w) / round_off_x_norm_ : 0.0;
  round_off_residual_ = {};
}

bool LaggedSolve::iterate(std::vector<double>& x) {
  std::vector<double> b(z(systems_.neq()));
  systems_.rhs(*fixed_, *value_, b);
  const AssembledOperator a(systems_, *fixed_);
  Gmres<AssembledOperator, KeptFactors> gmres(a, KeptFactors(*direct_));
  gmres.set_tolerance(std::max(settings_.tolerance, 2.0 * round_off_))
      .set_restart(settings_.restart)
      .set_max_iterations(settings_.most_iterations);
  const bool converged = gmres.solve(b, x) == GmresInfo::Converged;
  iterations_ = converged ? gmres.iterations() : 0;
  return converged;
}

}  // namespace uvwp::solver
