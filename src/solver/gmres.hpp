// Restarted GMRES with left preconditioning, over two concepts: an operator,
// which applies A (y = A·x), and a preconditioner, which solves M z = r. The
// solver holds the operator by reference and the preconditioner by value:
// set both, set the tolerance, the restart and the bound of iterations, and
// solve, as often as wanted.
//
// The Krylov space is that of M⁻¹A, from x = 0: its first vector is M⁻¹b.
// Each restart recomputes the preconditioned residual z = M⁻¹(b − A·x) from
// x, and the solve has converged when ‖z‖₂ ≤ tolerance·‖x‖₂ (before the first
// restart has an x, ‖M⁻¹b‖₂ stands for ‖x‖₂). With M close to A, z is close
// to the error of x, and the criterion bounds the error relative to x. The
// solve gives up when the bound of iterations is reached, or when a restart
// does not halve the preconditioned residual: it stagnates there, at the
// round-off of M.
//
// Every sum runs in one order on one thread: the same bits on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

#include "solver/norms.hpp"

namespace uvwp::solver {

// y = A·x, A square of size() rows.
template <class A>
concept LinearOperator = requires(const A& a, std::span<const double> x, std::span<double> y) {
  { a.size() } -> std::convertible_to<int>;
  a.apply(x, y);
};

// z = M⁻¹r.
template <class M>
concept Preconditioner = requires(M& m, std::span<const double> r, std::span<double> z) {
  m.solve(r, z);
};

// M = I: GMRES without a preconditioner.
struct IdentityPreconditioner {
  void solve(std::span<const double> r, std::span<double> z) const {
    std::copy(r.begin(), r.end(), z.begin());
  }
};

enum class GmresInfo {
  Converged,       // the criterion is met
  IterationBound,  // the bound of iterations was reached first
  Stagnated,       // a restart did not halve the preconditioned residual
};

template <LinearOperator Operator, Preconditioner Precond = IdentityPreconditioner>
class Gmres {
 public:
  Gmres() = default;
  explicit Gmres(const Operator& a, Precond m = {}) : a_(&a), m_(std::move(m)) {}

  // The operator, which stays the caller's and outlives the solves.
  Gmres& set_operator(const Operator& a) {
    a_ = &a;
    return *this;
  }
  Precond& preconditioner() { return m_; }
  Gmres& set_tolerance(double tolerance) {
    tolerance_ = tolerance;
    return *this;
  }
  Gmres& set_restart(int restart) {
    restart_ = restart;
    return *this;
  }
  Gmres& set_max_iterations(int most) {
    most_iterations_ = most;
    return *this;
  }

  // Solves A x = b from x = 0; x holds the last iterate whatever the outcome.
  GmresInfo solve(std::span<const double> b, std::span<double> x);

  // Of the last solve: its iterations (one per application of the operator
  // in the Krylov space), and its last preconditioned residual against the
  // solution's norm.
  int iterations() const { return iterations_; }
  double error() const { return error_; }

 private:
  static std::size_t z(int i) { return static_cast<std::size_t>(i); }
  static double dot(const std::vector<double>& a, const double* b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
  }

  const Operator* a_ = nullptr;
  Precond m_{};
  double tolerance_ = 1e-12;
  int restart_ = 20;
  int most_iterations_ = 20;
  int iterations_ = 0;
  double error_ = 0.0;
};

template <LinearOperator Operator, Preconditioner Precond>
GmresInfo Gmres<Operator, Precond>::solve(std::span<const double> b, std::span<double> x) {
  if (a_ == nullptr) throw std::logic_error("GMRES has no operator to solve with");
  if (restart_ < 1) throw std::invalid_argument("GMRES needs a restart of at least 1");
  const int n = a_->size(), m = restart_;
  std::vector<double> t(z(n)), w(z(n));
  std::fill(x.begin(), x.end(), 0.0);
  std::vector<double> V(z(n) * z(m + 1));
  std::vector<double> H(z(m + 1) * z(m)), cs(z(m)), sn(z(m)), g(z(m + 1)), y(z(m));
  auto h = [&](int i, int j) -> double& { return H[z(i) + z(j) * z(m + 1)]; };
  int total = 0;
  double last_beta = 0.0;
  for (;;) {
    a_->apply(x, t);
    for (int i = 0; i < n; ++i) t[z(i)] = b[z(i)] - t[z(i)];
    m_.solve(t, w);
    const double beta = two_norm(w);
    // The first z is the solution as the preconditioner gives it: its norm
    // stands for the solution's until x has one.
    const double x_norm = total == 0 ? beta : two_norm(x);
    const double goal = tolerance_ * x_norm;
    iterations_ = total;
    error_ = x_norm > 0.0 ? beta / x_norm : 0.0;
    if (beta <= goal) return GmresInfo::Converged;
    if (total >= most_iterations_) return GmresInfo::IterationBound;
    if (total > 0 && beta > 0.5 * last_beta) return GmresInfo::Stagnated;
    last_beta = beta;
    for (int i = 0; i < n; ++i) V[z(i)] = w[z(i)] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int k = 0;
    while (k < m && total < most_iterations_) {
      double* v = V.data() + z(k) * z(n);
      a_->apply(std::span<const double>(v, z(n)), t);
      m_.solve(t, w);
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

}  // namespace uvwp::solver
