// The kept element systems' products (A·x, the right-hand side, the row sums
// of magnitudes) split over threads by equation: every value the same bits
// as the element-order pass that sums element after element into the
// equations, for any number of threads, elements that hold an equation more
// than once included; and an unchanged matrix's put the same sums as a put.
#include "solver/element_systems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dense_system.hpp"
#include "platform/parallel_ranges.hpp"

namespace uvwp::solver::test {
namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The pass in element order: y(eq) += A(i, j)·x(j) element after element,
// column after column, the prescribed rows set at the end.
struct ElementOrder {
  const ElementForm& f;
  std::vector<double> apply(const std::vector<double>& x) const {
    std::vector<double> y(z(f.pattern.neq), 0.0);
    for (int e = 1; e <= f.pattern.nel(); ++e) {
      const auto eqs = f.pattern.of(e);
      const std::size_t k = eqs.size();
      for (std::size_t j = 0; j < k; ++j) {
        if (f.fixed(eqs[j]) != 0) continue;
        for (std::size_t i = 0; i < k; ++i)
          y[z(eqs[i] - 1)] += f.matrix[z(e - 1)][i + j * k] * x[z(eqs[j] - 1)];
      }
    }
    for (int i = 1; i <= f.pattern.neq; ++i)
      if (f.fixed(i) != 0) y[z(i - 1)] = x[z(i - 1)];
    return y;
  }
  std::vector<double> rhs() const {
    std::vector<double> b(z(f.pattern.neq), 0.0);
    for (int e = 1; e <= f.pattern.nel(); ++e) {
      const auto eqs = f.pattern.of(e);
      const std::size_t k = eqs.size();
      for (std::size_t i = 0; i < k; ++i) b[z(eqs[i] - 1)] += f.rhs[z(e - 1)][i];
      for (std::size_t j = 0; j < k; ++j) {
        if (f.fixed(eqs[j]) == 0) continue;
        for (std::size_t i = 0; i < k; ++i)
          b[z(eqs[i] - 1)] -= f.matrix[z(e - 1)][i + j * k] * f.value(eqs[j]);
      }
    }
    for (int i = 1; i <= f.pattern.neq; ++i)
      if (f.fixed(i) != 0) b[z(i - 1)] = f.value(i);
    return b;
  }
  double norm_inf() const {
    std::vector<double> s(z(f.pattern.neq), 0.0);
    for (int e = 1; e <= f.pattern.nel(); ++e) {
      const auto eqs = f.pattern.of(e);
      const std::size_t k = eqs.size();
      for (std::size_t j = 0; j < k; ++j) {
        if (f.fixed(eqs[j]) != 0) continue;
        for (std::size_t i = 0; i < k; ++i) s[z(eqs[i] - 1)] += std::fabs(f.matrix[z(e - 1)][i + j * k]);
      }
    }
    double most = 0.0;
    for (int i = 1; i <= f.pattern.neq; ++i) most = std::max(most, f.fixed(i) != 0 ? 1.0 : s[z(i - 1)]);
    return most;
  }
};

// A chain of 1000 elements of 6 equations, 3 shared with the next (ranges
// for 15 threads), three prescribed; element 7 holds its second equation
// twice (a collapsed element's), and an equation lies in no element.
ElementForm collapsed_chain() {
  ElementForm f = ElementForm::chain(1000, 6, 3, 1.0, 5);
  f.pattern.equations[z(f.pattern.start[6] + 4)] = f.pattern.equations[z(f.pattern.start[6] + 1)];
  ++f.pattern.neq;
  f.fixed = Table1<int>(f.pattern.neq);
  f.value = Table1<double>(f.pattern.neq);
  f.prescribe(1, 0.25);
  f.prescribe(20, -2.0);
  f.prescribe(22, 1.5);
  return f;
}

class PassThreads : public ::testing::Test {
 protected:
  void TearDown() override { platform::set_pass_threads(1); }
};

TEST_F(PassThreads, ProductsAreThoseOfTheElementOrderPassOnAnyThreads) {
  const ElementForm f = collapsed_chain();
  ElementSystems systems;
  systems.set_pattern(f.pattern);
  for (int e = 1; e <= f.pattern.nel(); ++e) {
    Table2<double> A;
    Table1<double> r;
    f.element(e, A, r);
    systems.put(e, A, r);
  }
  std::vector<double> x(z(f.pattern.neq));
  for (int i = 0; i < f.pattern.neq; ++i) x[z(i)] = std::sin(1.0 + i);
  const ElementOrder want{f};
  for (const int threads : {1, 2, 5, 16}) {
    SCOPED_TRACE(threads);
    platform::set_pass_threads(threads);
    std::vector<double> y(x.size()), b(x.size());
    systems.apply(f.fixed, x, y);
    systems.rhs(f.fixed, f.value, b);
    EXPECT_TRUE(same_bits(y, want.apply(x)));
    EXPECT_TRUE(same_bits(b, want.rhs()));
    const double norm = systems.norm_inf(f.fixed), want_norm = want.norm_inf();
    EXPECT_EQ(std::memcmp(&norm, &want_norm, sizeof norm), 0);
    // The residual check's three in one pass: the same values.
    std::vector<double> b1(x.size()), y1(x.size());
    const double norm1 = systems.residual_terms(f.fixed, f.value, x, b1, y1);
    EXPECT_TRUE(same_bits(y1, y));
    EXPECT_TRUE(same_bits(b1, b));
    EXPECT_EQ(std::memcmp(&norm1, &want_norm, sizeof norm), 0);
  }
}

TEST(ElementSystems, AnUnchangedPutSumsAsAPutOfTheSameMatrix) {
  const ElementForm f = ElementForm::chain(8, 4, 2, 2.0, 3), changed = f.scaled(0.1, 4);
  ElementSystems put, vouched;
  put.set_pattern(f.pattern);
  vouched.set_pattern(f.pattern);
  Table2<double> A;
  Table1<double> r;
  for (int e = 1; e <= f.pattern.nel(); ++e) {
    f.element(e, A, r);
    put.put(e, A, r);
    vouched.put(e, A, r);
  }
  // The next solve: odd elements changed, even ones the same matrices with
  // new right-hand sides, given as unchanged to one of the two.
  put.start_change();
  vouched.start_change();
  for (int e = 1; e <= f.pattern.nel(); ++e) {
    const ElementForm& now = e % 2 == 1 ? changed : f;
    now.element(e, A, r);
    for (int i = 1; i <= r.size(); ++i) r(i) += e;
    EXPECT_EQ(put.put(e, A, r), e % 2 == 0);
    if (e % 2 == 1)
      vouched.put(e, A, r);
    else
      vouched.put_unchanged(e, r);
  }
  const double a = put.change(), b = vouched.change();
  EXPECT_GT(a, 0.0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  std::vector<double> ba(z(f.pattern.neq)), bb(ba.size());
  put.rhs(f.fixed, f.value, ba);
  vouched.rhs(f.fixed, f.value, bb);
  EXPECT_TRUE(same_bits(ba, bb));
  Table2<double> got;
  Table1<double> got_r;
  vouched.get(2, got, got_r);
  f.element(2, A, r);
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(got(i, j), A(i, j));
}

}  // namespace
}  // namespace uvwp::solver::test
