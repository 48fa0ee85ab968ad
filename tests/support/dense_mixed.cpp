/*
 * Solves small linear systems held as full matrices, for tests to compare against. Element systems
 * are first summed into a DenseSystem; solve_fixed then strikes out the prescribed unknowns,
 * passes the smaller system to dense_solve and scatters the answer back among the prescribed
 * values.
 */
#include "support/dense_mixed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace uvwp::testing {

std::vector<double> dense_solve(std::vector<double> A, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(A[i * n + k]) > std::abs(A[p * n + k])) p = i;
    // The check does not stop the elimination: after a zero pivot the divisions below give
    // infinities or NaN, in a test already marked as failed.
    EXPECT_NE(A[p * n + k], 0.0) << "singular at column " << k;
    if (p != k) {
      for (std::size_t j = 0; j < n; ++j) std::swap(A[k * n + j], A[p * n + j]);
      std::swap(b[k], b[p]);
    }
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = A[i * n + k] / A[k * n + k];
      if (f == 0.0) continue;
      for (std::size_t j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  // The test comes before the decrement, so the unsigned k runs from n − 1 down to 0 without
  // wrapping, and n = 0 skips the loop.
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= A[k * n + j] * x[j];
    x[k] = s / A[k * n + k];
  }
  return x;
}

void DenseSystem::add(const std::array<std::size_t, schemes::TaylorHoodIndex::kSize>& eq,
                      const schemes::TaylorHoodSystem& sys) {
  using Index = schemes::TaylorHoodIndex;
  for (int r = 0; r < Index::kSize; ++r) {
    const std::size_t row = eq[static_cast<std::size_t>(r)];
    // Entries accumulate, so an unknown shared by several elements gets the sum of their shares.
    F[row] += sys.F[static_cast<std::size_t>(r)];
    for (int c = 0; c < Index::kSize; ++c) A[row * n + eq[static_cast<std::size_t>(c)]] += sys(r, c);
  }
}

std::vector<double> solve_fixed(const DenseSystem& g, const std::map<std::size_t, double>& fixed) {
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < g.n; ++i)
    if (fixed.count(i) == 0) free.push_back(i);
  const std::size_t nf = free.size();
  std::vector<double> A(nf * nf), b(nf);
  for (std::size_t r = 0; r < nf; ++r) {
    const std::size_t row = free[r] * g.n;
    b[r] = g.F[free[r]];
    // Known values move to the right-hand side before their columns are dropped: from 2·U0 + 3·U1
    // = 12 with U0 = 3 fixed, b becomes 6 and U1 = 2.
    for (const auto& [c, value] : fixed) b[r] -= g.A[row + c] * value;
    for (std::size_t c = 0; c < nf; ++c) A[r * nf + c] = g.A[row + free[c]];
  }
  const std::vector<double> xf = dense_solve(std::move(A), std::move(b));
  std::vector<double> U(g.n, 0.0);
  for (const auto& [i, value] : fixed) U[i] = value;
  for (std::size_t r = 0; r < nf; ++r) U[free[r]] = xf[r];
  return U;
}

}  // namespace uvwp::testing
