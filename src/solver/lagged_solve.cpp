#include "solver/lagged_solve.hpp"

#include <algorithm>
#include <cmath>

#include "solver/failure.hpp"

namespace uvwp::solver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

double dot(const std::vector<double>& a, const double* b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

LaggedSolve::LaggedSolve(LinearSystem& direct, std::ostream& res, LaggedSettings settings)
    : direct_(&direct), res_(res), settings_(settings) {}

void LaggedSolve::set_pattern(const ElementPattern& pattern) {
  direct_->set_pattern(pattern);
  adopt_pattern(pattern);
}

void LaggedSolve::adopt_pattern(const ElementPattern& pattern) {
  systems_.set_pattern(pattern);
  systems_are_factors_ = false;
  factors_fixed_.clear();
}

void LaggedSolve::start(const Table1<int>& fixed, const Table1<double>& value) {
  fixed_ = &fixed;
  value_ = &value;
  taken_ = 0;
  iterations_ = 0;
  bool same_fixed = static_cast<int>(factors_fixed_.size()) == systems_.neq();
  for (int i = 1; i <= systems_.neq() && same_fixed; ++i) same_fixed = factors_fixed_[z(i - 1)] == fixed(i);
  // Factors whose own round-off is beyond the loosest tolerance cannot give
  // a step the factorisation's solution: such steps factorise.
  if (settings_.lagged && !factorise_next_ && same_fixed && direct_->has_kept_factors() &&
      (!floor_residual_.empty() || 2.0 * floor_ <= settings_.loosest)) {
    // The direct solver starts once the first element is known to be the
    // kept factors' own.
    mode_ = systems_are_factors_ ? Mode::Probe : Mode::Iterate;
    unchanged_ = !systems_are_factors_;
    direct_started_ = false;
  } else {
    mode_ = Mode::Direct;
    direct_->start(fixed, value);
    direct_started_ = true;
  }
  factorise_next_ = false;
}

bool LaggedSolve::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  const bool same = systems_.put(e, A, r);
  unchanged_ = unchanged_ && same;
  ++taken_;
  if (mode_ == Mode::Probe && !same) mode_ = Mode::Iterate;
  if (mode_ == Mode::Iterate) return true;
  if (!direct_started_) {
    direct_->start(*fixed_, *value_);
    direct_started_ = true;
  }
  if (direct_->add_element(e, A, r)) return true;
  taken_ = 0;
  return false;
}

void LaggedSolve::finish(Table1<double>& x) {
  if (mode_ != Mode::Iterate) {
    // Probe to the end: the direct solver reused its factors; else it factorised.
    const bool factorised = mode_ == Mode::Direct;
    if (!direct_started_) direct_->start(*fixed_, *value_);
    direct_->finish(x);
    systems_are_factors_ = true;
    factors_fixed_.assign(fixed_->data(), fixed_->data() + systems_.neq());
    if (factorised) measure_floor(x);
    check_residual(x);
    return;
  }
  // The matrices are those of the step before, which iterated: they have
  // stopped changing (a Newtonian fluid after its second step), and a
  // factorisation now makes the steps after it reuse its factors. Factors
  // whose own round-off is beyond the loosest tolerance cannot give this step
  // the factorisation's solution either.
  if (unchanged_ || 2.0 * floor() > settings_.loosest) {
    factorise(x);
    check_residual(x);
    return;
  }
  std::vector<double> xv(z(systems_.neq()));
  if (iterate(xv)) {
    for (int i = 1; i <= systems_.neq(); ++i) x(i) = xv[z(i - 1)];
    res_ << "  solved with the kept factors in " << iterations_ << " iterations\n";
    systems_are_factors_ = false;
    // The kept factors are losing their grip: the next step factorises
    // rather than risk the bound.
    if (iterations_ > settings_.refresh_after) factorise_next_ = true;
  } else {
    res_ << "  the kept factors do not solve this step within " << settings_.most_iterations
         << " iterations: factorised again\n";
    factorise(x);
  }
  check_residual(x);
}

void LaggedSolve::factorise(Table1<double>& x) {
  mode_ = Mode::Direct;
  Table2<double> A;
  Table1<double> r;
  const std::vector<int>& order = direct_->element_order();
  direct_->start(*fixed_, *value_);
  for (std::size_t t = 0; t < order.size(); ++t) {
    systems_.get(order[t], A, r);
    if (!direct_->add_element(order[t], A, r)) t = static_cast<std::size_t>(-1);  // from the first again
  }
  direct_->finish(x);
  systems_are_factors_ = true;
  factors_fixed_.assign(fixed_->data(), fixed_->data() + systems_.neq());
  measure_floor(x);
}

// The residual of the factorised solution itself, kept: its preconditioned
// norm against the solution's is the round-off of these factors, below which
// no iteration on them gets. It costs a solve with the factors, made only
// when a step first iterates on them (floor()): a step that reuses or
// factorises them again never needs it.
void LaggedSolve::measure_floor(const Table1<double>& x) {
  floor_ = 0.0;
  floor_residual_.clear();
  if (!settings_.lagged || !direct_->has_kept_factors() || systems_.neq() == 0) return;
  const int n = systems_.neq();
  const std::span<const double> xs(x.data(), z(n));
  std::vector<double> b(z(n));
  floor_residual_.resize(z(n));
  systems_.rhs(*fixed_, *value_, b);
  systems_.apply(*fixed_, xs, floor_residual_);
  for (int i = 0; i < n; ++i) floor_residual_[z(i)] = b[z(i)] - floor_residual_[z(i)];
  floor_x_norm_ = two_norm(xs);
}

double LaggedSolve::floor() {
  if (floor_residual_.empty()) return floor_;
  std::vector<double> w(floor_residual_.size());
  direct_->solve_with_kept_factors(floor_residual_, w);
  floor_ = floor_x_norm_ > 0.0 ? two_norm(w) / floor_x_norm_ : 0.0;
  floor_residual_ = {};
  return floor_;
}

// Left-preconditioned restarted GMRES: the Krylov space of M⁻¹A, M the kept
// factors' matrix, from x = 0 (its first vector is M⁻¹b). Each restart
// recomputes the preconditioned residual z = M⁻¹(b − A·x) from x; the solve
// ends when ‖z‖ ≤ tolerance·‖x‖. With M close to A, z is close to the error
// of x.
bool LaggedSolve::iterate(std::vector<double>& x) {
  const int n = systems_.neq(), m = settings_.restart;
  const Table1<int>& fixed = *fixed_;
  std::vector<double> b(z(n)), t(z(n)), w(z(n));
  systems_.rhs(fixed, *value_, b);
  std::fill(x.begin(), x.end(), 0.0);
  std::vector<double> V(z(n) * z(m + 1));
  std::vector<double> H(z(m + 1) * z(m)), cs(z(m)), sn(z(m)), g(z(m + 1)), y(z(m));
  auto h = [&](int i, int j) -> double& { return H[z(i) + z(j) * z(m + 1)]; };
  int total = 0;
  double last_beta = 0.0, x_norm = 0.0;
  for (;;) {
    systems_.apply(fixed, x, t);
    for (int i = 0; i < n; ++i) t[z(i)] = b[z(i)] - t[z(i)];
    direct_->solve_with_kept_factors(t, w);
    const double beta = two_norm(w);
    // The first z is the solution as the kept factors give it: its norm
    // stands for the solution's until x has one.
    x_norm = total == 0 ? beta : two_norm(x);
    const double goal = std::max(settings_.tolerance, 2.0 * floor()) * x_norm;
    if (beta <= goal) {
      iterations_ = total;
      return true;
    }
    // No more iterations, or a restart that did not halve the residual: it
    // stagnates at the round-off of the kept factors.
    if (total >= settings_.most_iterations || (total > 0 && beta > 0.5 * last_beta)) return false;
    last_beta = beta;
    for (int i = 0; i < n; ++i) V[z(i)] = w[z(i)] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int k = 0;
    while (k < m && total < settings_.most_iterations) {
      double* v = V.data() + z(k) * z(n);
      systems_.apply(fixed, std::span<const double>(v, z(n)), t);
      direct_->solve_with_kept_factors(t, w);
      ++total;
      // Modified Gram-Schmidt against the basis so far.
      for (int i = 0; i <= k; ++i) {
        const double* vi = V.data() + z(i) * z(n);
        h(i, k) = dot(w, vi);
        for (int q = 0; q < n; ++q) w[z(q)] -= h(i, k) * vi[q];
      }
      h(k + 1, k) = two_norm(w);
      double* next = V.data() + z(k + 1) * z(n);
      for (int q = 0; q < n; ++q) next[q] = h(k + 1, k) > 0.0 ? w[z(q)] / h(k + 1, k) : 0.0;
      // The column's earlier rotations, then its own.
      for (int i = 0; i < k; ++i) {
        const double a = h(i, k), c = h(i + 1, k);
        h(i, k) = cs[z(i)] * a + sn[z(i)] * c;
        h(i + 1, k) = -sn[z(i)] * a + cs[z(i)] * c;
      }
      const double a = h(k, k), c = h(k + 1, k), r = std::hypot(a, c);
      cs[z(k)] = r > 0.0 ? a / r : 1.0;
      sn[z(k)] = r > 0.0 ? c / r : 0.0;
      h(k, k) = r;
      h(k + 1, k) = 0.0;
      g[z(k + 1)] = -sn[z(k)] * g[z(k)];
      g[z(k)] = cs[z(k)] * g[z(k)];
      ++k;
      if (std::fabs(g[z(k)]) <= goal || r == 0.0) break;
    }
    // x += V·y, H·y = g on the k columns.
    for (int i = k - 1; i >= 0; --i) {
      double s = g[z(i)];
      for (int j = i + 1; j < k; ++j) s -= h(i, j) * y[z(j)];
      y[z(i)] = h(i, i) != 0.0 ? s / h(i, i) : 0.0;
    }
    for (int j = 0; j < k; ++j) {
      const double* vj = V.data() + z(j) * z(n);
      for (int q = 0; q < n; ++q) x[z(q)] += y[z(j)] * vj[q];
    }
  }
}

void LaggedSolve::check_residual(const Table1<double>& x) {
  const int n = systems_.neq();
  if (n == 0 || systems_.pattern().nel() == 0) return;
  std::vector<double> b(z(n)), ax(z(n));
  const std::span<const double> xs(x.data(), z(n));
  // A solution that is not finite is the divergence check's to report.
  if (!std::isfinite(max_norm(xs))) return;
  systems_.rhs(*fixed_, *value_, b);
  systems_.apply(*fixed_, xs, ax);
  for (int i = 0; i < n; ++i) ax[z(i)] = b[z(i)] - ax[z(i)];
  const double residual = max_norm(ax);
  const double scale = systems_.norm_inf(*fixed_) * max_norm(xs) + max_norm(b);
  backward_error_ = scale > 0.0 ? residual / scale : 0.0;
  // ‖A‖‖x‖/‖b‖ is at most the condition number: beyond kSingularBound the
  // solution is the round-off of a singular matrix, whatever its residual.
  const double growth = systems_.norm_inf(*fixed_) * max_norm(xs), rhs = max_norm(b);
  const bool singular = growth > kSingularBound * rhs;
  if (std::isfinite(backward_error_) && backward_error_ <= kResidualBound && !singular) return;
  Failure f;
  f.kind = singular ? Failure::Kind::SingularSolution : Failure::Kind::ResidualCheck;
  f.residual = residual;
  f.scale = scale;
  f.x_norm = max_norm(xs);
  f.b_norm = rhs;
  f.a_norm = systems_.norm_inf(*fixed_);
  throw SolveFailed(f);
}

}  // namespace uvwp::solver
