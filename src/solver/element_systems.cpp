#include "solver/element_systems.hpp"

#include <cmath>
#include <cstring>

#include "platform/parallel_ranges.hpp"

namespace uvwp::solver {

namespace {
std::size_t z(std::int64_t i) { return static_cast<std::size_t>(i); }
// The most rows one equation takes in one element (an element that holds an
// equation more than once, a collapsed brick's, holds it at most at each of
// its rows).
constexpr int kMostRowsOfOneEquation = 128;
}  // namespace

void ElementSystems::set_pattern(const ElementPattern& pattern) {
  pattern_ = pattern;
  at_.assign(z(pattern.nel()) + 1, 0);
  for (int e = 1; e <= pattern.nel(); ++e) {
    const auto k = static_cast<std::int64_t>(pattern.of(e).size());
    at_[z(e)] = at_[z(e - 1)] + k * k;
  }
  matrices_.assign(z(at_.back()), 0.0);
  rhs_.assign(pattern.equations.size(), 0.0);
  norms_.assign(z(pattern.nel()), 0.0);
  // Each equation's places, by element and by index in the element.
  first_.assign(z(pattern.neq) + 1, 0);
  for (const int eq : pattern.equations)
    if (eq >= 1 && eq <= pattern.neq) ++first_[z(eq)];
  for (std::size_t q = 1; q < first_.size(); ++q) first_[q] += first_[q - 1];
  std::vector<int> fill(first_.begin(), first_.end() - 1);
  places_.assign(z(first_.back()), Place{0, 0});
  for (int e = 1; e <= pattern.nel(); ++e) {
    const auto eqs = pattern.of(e);
    for (std::size_t i = 0; i < eqs.size(); ++i)
      if (eqs[i] >= 1 && eqs[i] <= pattern.neq)
        places_[z(fill[z(eqs[i] - 1)]++)] = Place{e, static_cast<int>(i)};
  }
}

bool ElementSystems::put(int e, const Table2<double>& A, const Table1<double>& r) {
  const int k = static_cast<int>(pattern_.of(e).size());
  double* a = matrices_.data() + at_[z(e - 1)];
  bool same = true;
  double change = 0.0, norm = 0.0;
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i, ++a) {
      const double v = A(i, j), d = v - *a;
      same = same && std::memcmp(a, &v, sizeof v) == 0;
      change += d * d;
      norm += v * v;
      *a = v;
    }
  change_squared_ += change;
  norm_squared_ += norm;
  norms_[z(e - 1)] = norm;
  double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) b[i - 1] = r(i);
  return same;
}

void ElementSystems::put_unchanged(int e, const Table1<double>& r) {
  // put's sums for an unchanged matrix: every difference 0, the kept norm.
  change_squared_ += 0.0;
  norm_squared_ += norms_[z(e - 1)];
  const int k = static_cast<int>(pattern_.of(e).size());
  double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) b[i - 1] = r(i);
}

double ElementSystems::change() const {
  return norm_squared_ > 0.0 ? std::sqrt(change_squared_ / norm_squared_) : 0.0;
}

void ElementSystems::get(int e, Table2<double>& A, Table1<double>& r) const {
  const int k = static_cast<int>(pattern_.of(e).size());
  if (A.lead() != k || A.cols() != k) A = Table2<double>(k, k);
  if (r.size() != k) r = Table1<double>(k);
  const double* a = matrices_.data() + at_[z(e - 1)];
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) A(i, j) = *a++;
  const double* b = rhs_.data() + pattern_.start[z(e - 1)];
  for (int i = 1; i <= k; ++i) r(i) = b[i - 1];
}

template <class Row>
void ElementSystems::for_each_place(int eq, Row row) const {
  int rows[kMostRowsOfOneEquation];
  const int end = first_[z(eq)];
  for (int p = first_[z(eq - 1)]; p < end;) {
    const int e = places_[z(p)].e;
    int count = 0;
    for (; p < end && places_[z(p)].e == e; ++p)
      if (count < kMostRowsOfOneEquation) rows[count++] = places_[z(p)].i;
    row(e, matrices_.data() + at_[z(e - 1)], std::span<const int>(rows, z(count)));
  }
}

void ElementSystems::apply(const Table1<int>& fixed, std::span<const double> x, std::span<double> y) const {
  platform::for_each_range(pattern_.neq, [&](int first, int last) {
    for (int eq = first; eq <= last; ++eq) {
      if (fixed(eq) != 0) {
        y[z(eq - 1)] = x[z(eq - 1)];
        continue;
      }
      double s = 0.0;
      for_each_place(eq, [&](int e, const double* a, std::span<const int> rows) {
        const auto eqs = pattern_.of(e);
        const std::size_t k = eqs.size();
        for (std::size_t j = 0; j < k; ++j, a += k) {
          const int cj = eqs[j];
          if (fixed(cj) != 0) continue;
          const double xj = x[z(cj - 1)];
          for (const int i : rows) s += a[i] * xj;
        }
      });
      y[z(eq - 1)] = s;
    }
  });
}

void ElementSystems::rhs(const Table1<int>& fixed, const Table1<double>& value, std::span<double> b) const {
  platform::for_each_range(pattern_.neq, [&](int first, int last) {
    for (int eq = first; eq <= last; ++eq) {
      if (fixed(eq) != 0) {
        b[z(eq - 1)] = value(eq);
        continue;
      }
      double s = 0.0;
      for_each_place(eq, [&](int e, const double* a, std::span<const int> rows) {
        const auto eqs = pattern_.of(e);
        const std::size_t k = eqs.size();
        const double* r = rhs_.data() + pattern_.start[z(e - 1)];
        for (const int i : rows) s += r[i];
        for (std::size_t j = 0; j < k; ++j, a += k) {
          const int cj = eqs[j];
          if (fixed(cj) == 0) continue;
          const double vj = value(cj);
          for (const int i : rows) s -= a[i] * vj;
        }
      });
      b[z(eq - 1)] = s;
    }
  });
}

double ElementSystems::norm_inf(const Table1<int>& fixed) const {
  std::vector<double> sum(z(pattern_.neq), 0.0);
  platform::for_each_range(pattern_.neq, [&](int first, int last) {
    for (int eq = first; eq <= last; ++eq) {
      double s = 0.0;
      for_each_place(eq, [&](int e, const double* a, std::span<const int> rows) {
        const auto eqs = pattern_.of(e);
        const std::size_t k = eqs.size();
        for (std::size_t j = 0; j < k; ++j, a += k) {
          if (fixed(eqs[j]) != 0) continue;
          for (const int i : rows) s += std::fabs(a[i]);
        }
      });
      sum[z(eq - 1)] = s;
    }
  });
  double norm = 0.0;
  for (int i = 1; i <= pattern_.neq; ++i) norm = std::max(norm, fixed(i) != 0 ? 1.0 : sum[z(i - 1)]);
  return norm;
}

}  // namespace uvwp::solver
