/*
 * Random element matrices are laid out as an overlapping chain, assembled into a dense matrix and
 * solved by LU with partial pivoting, which gives a reference to hold other solvers against. The
 * direct solver builds the same system one element at a time and shares the factorisation and
 * substitution with the reference solve. Its calls go in order: the pattern, then for every solve
 * a start, the elements and a finish. Equations and elements count from 1, dense rows and columns
 * from 0, hence the many shifts by one.
 */
#include "dense_system.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace uvwp::solver::test {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// In place: A = P·L·U, pivot[k] the row swapped with row k at step k.
void factorise(Dense& A, std::vector<int>& pivot) {
  // Whole rows are swapped, multipliers already stored left of the diagonal included, so
  // substitute can apply every swap to b before it eliminates. On equal magnitudes the upper row
  // stays the pivot.
  const int n = A.n;
  pivot.assign(z(n), 0);
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(A(i, k)) > std::fabs(A(p, k))) p = i;
    if (A(p, k) == 0.0) throw std::runtime_error("singular dense matrix");
    pivot[z(k)] = p;
    for (int j = 0; j < n; ++j) std::swap(A(k, j), A(p, j));
    for (int i = k + 1; i < n; ++i) {
      A(i, k) /= A(k, k);
      for (int j = k + 1; j < n; ++j) A(i, j) -= A(i, k) * A(k, j);
    }
  }
}

// Overwrites b with the solution. L has an implied unit diagonal, so the forward pass does not
// divide; the backward pass divides by the diagonal of U.
void substitute(const Dense& LU, const std::vector<int>& pivot, std::vector<double>& b) {
  const int n = LU.n;
  for (int k = 0; k < n; ++k) std::swap(b[z(k)], b[z(pivot[z(k)])]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) b[z(i)] -= LU(i, j) * b[z(j)];
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) b[z(i)] -= LU(i, j) * b[z(j)];
    b[z(i)] /= LU(i, i);
  }
}

// The assembled system of element-form pieces.
void assemble(const ElementPattern& pattern, const std::vector<std::vector<double>>& matrices,
              const std::vector<std::vector<double>>& rhs, const Table1<int>& fixed,
              const Table1<double>& value, Dense& A, std::vector<double>& b) {
  const int n = pattern.neq;
  A = Dense(n);
  b.assign(z(n), 0.0);
  for (int e = 1; e <= pattern.nel(); ++e) {
    const auto eqs = pattern.of(e);
    const std::size_t k = eqs.size();
    for (std::size_t i = 0; i < k; ++i) {
      b[z(eqs[i] - 1)] += rhs[z(e - 1)][i];
      for (std::size_t j = 0; j < k; ++j) {
        const double v = matrices[z(e - 1)][i + j * k];
        // A known unknown moves to the right-hand side: an entry 3 in the column of an equation
        // prescribed to 0.5 takes 1.5 from b.
        if (fixed(eqs[j]) != 0)
          b[z(eqs[i] - 1)] -= v * value(eqs[j]);
        else
          A(eqs[i] - 1, eqs[j] - 1) += v;
      }
    }
  }
  // Prescribed rows are set only after the last element, since neighbours sharing the equation
  // also add to its row and to b.
  for (int i = 1; i <= n; ++i)
    if (fixed(i) != 0) {
      for (int j = 0; j < n; ++j) A(i - 1, j) = 0.0;
      A(i - 1, i - 1) = 1.0;
      b[z(i - 1)] = value(i);
    }
}

}  // namespace

std::vector<double> Dense::times(std::span<const double> x) const {
  std::vector<double> y(z(n), 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) y[z(i)] += (*this)(i, j) * x[z(j)];
  return y;
}

std::vector<double> dense_solve(const Dense& A, std::vector<double> b) {
  Dense LU = A;
  std::vector<int> pivot;
  factorise(LU, pivot);
  substitute(LU, pivot, b);
  return b;
}

ElementForm ElementForm::chain(int nel, int width, int overlap, double diagonal, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  ElementForm f;
  // Each element after the first brings width − overlap new equations: 4 elements of width 4 and
  // overlap 2 give 2 + 4·2 = 10, the last one holding 7 to 10.
  f.pattern.neq = overlap + nel * (width - overlap);
  for (int e = 0; e < nel; ++e) {
    std::vector<int> eqs(z(width));
    for (int i = 0; i < width; ++i) eqs[z(i)] = 1 + e * (width - overlap) + i;
    f.pattern.add(eqs);
    std::vector<double> a(z(width * width)), r(z(width));
    for (double& v : a) v = U(rng);
    for (int i = 0; i < width; ++i) a[z(i + i * width)] += diagonal;
    for (double& v : r) v = U(rng);
    f.matrix.push_back(std::move(a));
    f.rhs.push_back(std::move(r));
  }
  f.fixed = Table1<int>(f.pattern.neq);
  f.value = Table1<double>(f.pattern.neq);
  return f;
}

void ElementForm::prescribe(int eq, double v) {
  fixed(eq) = 1;
  value(eq) = v;
}

ElementForm ElementForm::scaled(double amount, unsigned seed) const {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  ElementForm f = *this;
  for (auto& a : f.matrix) {
    // One factor for the whole element; the right-hand sides and the prescribed values stay as
    // they were.
    const double s = 1.0 + amount * U(rng);
    for (double& v : a) v *= s;
  }
  return f;
}

Dense ElementForm::matrix_assembled() const {
  Dense A;
  std::vector<double> b;
  assemble(pattern, matrix, rhs, fixed, value, A, b);
  return A;
}

std::vector<double> ElementForm::rhs_assembled() const {
  Dense A;
  std::vector<double> b;
  assemble(pattern, matrix, rhs, fixed, value, A, b);
  return b;
}

void ElementForm::element(int e, Table2<double>& A, Table1<double>& r) const {
  const int k = static_cast<int>(pattern.of(e).size());
  A = Table2<double>(k, k);
  r = Table1<double>(k);
  for (int j = 1; j <= k; ++j) {
    r(j) = rhs[z(e - 1)][z(j - 1)];
    for (int i = 1; i <= k; ++i) A(i, j) = matrix[z(e - 1)][z((i - 1) + (j - 1) * k)];
  }
}

std::vector<double> solve_through(LinearSystem& system, const ElementForm& form) {
  system.start(form.fixed, form.value);
  const std::vector<int>& order = system.element_order();
  Table2<double> A;
  Table1<double> r;
  for (std::size_t t = 0; t < order.size(); ++t) {
    form.element(order[t], A, r);
    // A false return asks for all the elements again: the index wraps to 0 at the loop's
    // increment, and start is not called a second time.
    if (!system.add_element(order[t], A, r)) t = static_cast<std::size_t>(-1);
  }
  Table1<double> x(form.pattern.neq);
  system.finish(x);
  return {x.data(), x.data() + form.pattern.neq};
}

void DenseDirect::set_pattern(const ElementPattern& pattern) {
  pattern_ = pattern;
  order_.resize(z(pattern.nel()));
  for (int e = 1; e <= pattern.nel(); ++e) order_[z(e - 1)] = e;
}

void DenseDirect::start(const Table1<int>& fixed, const Table1<double>& value) {
  // Only the addresses are kept, so both tables must outlive the matching finish.
  fixed_ = &fixed;
  value_ = &value;
  a_ = Dense(pattern_.neq);
  b_.assign(z(pattern_.neq), 0.0);
}

bool DenseDirect::add_element(int e, const Table2<double>& A, const Table1<double>& r) {
  const auto eqs = pattern_.of(e);
  const int k = static_cast<int>(eqs.size());
  for (int i = 1; i <= k; ++i) {
    b_[z(eqs[z(i - 1)] - 1)] += r(i);
    for (int j = 1; j <= k; ++j) {
      const int cj = eqs[z(j - 1)];
      if ((*fixed_)(cj) != 0)
        b_[z(eqs[z(i - 1)] - 1)] -= A(i, j) * (*value_)(cj);
      else
        a_(eqs[z(i - 1)] - 1, cj - 1) += A(i, j);
    }
  }
  return true;
}

void DenseDirect::finish(Table1<double>& x) {
  const int n = pattern_.neq;
  for (int i = 1; i <= n; ++i)
    if ((*fixed_)(i) != 0) {
      for (int j = 0; j < n; ++j) a_(i - 1, j) = 0.0;
      a_(i - 1, i - 1) = 1.0;
      b_[z(i - 1)] = (*value_)(i);
    }
  // The comparison is exact, entry by entry. New right-hand sides or new prescribed values alone
  // leave the matrix equal and reuse the factors; a change in which equations are prescribed
  // generally does not.
  if (lu_.a.empty() || a_.a != factored_.a) {
    factored_ = a_;
    lu_ = a_;
    factorise(lu_, pivot_);
    ++factorisations;
  }
  substitute(lu_, pivot_, b_);
  for (int i = 1; i <= n; ++i) x(i) = b_[z(i - 1)];
}

// Needs an earlier finish that factorised. A prescribed equation has a unit row in those factors,
// so its entry of r comes back unchanged. The work is done on a copy, so r itself is not
// overwritten during the substitution.
void DenseDirect::solve_with_kept_factors(std::span<const double> r, std::span<double> zv) {
  ++kept_solves;
  std::vector<double> b(r.begin(), r.end());
  substitute(lu_, pivot_, b);
  std::copy(b.begin(), b.end(), zv.begin());
}

}  // namespace uvwp::solver::test
