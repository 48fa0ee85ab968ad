// The reference elimination kernel against the row-by-row description of one
// elimination, and the one-scan marking against the scan per variable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "front_fixture.hpp"
#include "frontal/kernel.hpp"
#include "frontal/marking.hpp"

namespace uvwp::frontal {
namespace {

// One elimination exactly as described: rows in ascending order, each row's
// columns in ascending order, in place.
void eliminate_row_by_row(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ) {
  // The whole pivot row is divided and saved before the update, because row p + 1 is later written
  // over row p.
  for (int L = 1; L <= nfront; ++L) QQ(L) = EQ(p, L) / pivot;
  for (int K = 1; K <= nfront; ++K) {
    if (K == p) continue;
    // The multiplier is copied first: the write from column p + 1 lands in column p of this row
    // and destroys it when K < p.
    const double f = EQ(K, p);
    for (int L = 1; L <= nfront; ++L) {
      if (L == p) continue;
      // These entries stay where they are, so skipping them changes nothing for a finite QQ(L).
      // With an infinite one, 0 · inf would turn them into NaN. Entries right of the pivot column
      // must still move, so they are not skipped.
      if (K < p && f == 0.0 && L < p) continue;
      // Closes the gap left by row and column p. With p = 2, entry (3, 3) goes to (2, 2) and (1,
      // 3) to (1, 2). Ascending order makes each target an entry already read or saved.
      EQ(K < p ? K : K - 1, L < p ? L : L - 1) = EQ(K, L) - f * QQ(L);
    }
  }
  // After the shift the last row and column hold stale values; clearing them leaves a front of
  // nfront - 1.
  for (int L = 1; L <= nfront; ++L) {
    EQ(L, nfront) = 0.0;
    EQ(nfront, L) = 0.0;
  }
}

// Unlike ==, this tells -0.0 from 0.0 and accepts two NaNs with equal bits, which the overflow
// cases can produce.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ReferenceKernel, MatchesTheRowByRowEliminationBitForBit) {
  const int nmax = 40;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  struct Case {
    int nfront, p;
    bool zero_multipliers;  // some rows without an entry in the pivot column
    bool huge_row;          // a pivot row entry that overflows when divided
  };
  // The pivot is first, last and inside the front; a front of 1 leaves nothing to update, and 40
  // fills the table.
  const Case cases[] = {{1, 1, false, false}, {7, 1, false, false}, {7, 7, false, false},
                        {12, 5, true, false}, {30, 18, true, true}, {40, 40, true, false},
                        {40, 1, true, true},  {23, 11, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nfront " << c.nfront << " p " << c.p);
    Table2<double> A(nmax, nmax), B(nmax, nmax);
    for (int j = 1; j <= c.nfront; ++j)
      for (int i = 1; i <= c.nfront; ++i) A(i, j) = U(rng);
    if (c.zero_multipliers)
      for (int K = 1; K <= c.nfront; K += 3)
        if (K != c.p) A(K, c.p) = 0.0;
    double pivot = A(c.p, c.p);
    if (c.huge_row && c.nfront > 1) {
      pivot = A(c.p, c.p) = 1e-300;
      // 1e300 / 1e-300 exceeds the double range. The column must differ from p, hence 2 when p is
      // 1.
      A(c.p, c.p == 1 ? 2 : 1) = 1e300;  // QQ holds an infinity
    }
    B = A;
    Table1<double> QA(nmax), QB(nmax), F(nmax);
    ReferenceKernel().eliminate(A, c.nfront, c.p, pivot, QA, F);
    eliminate_row_by_row(B, c.nfront, c.p, pivot, QB);
    for (int L = 1; L <= c.nfront; ++L) ASSERT_TRUE(same_bits(QA(L), QB(L))) << "QQ " << L;
    // Compares the full table, not just the front, so a stray write outside the front fails too.
    for (int j = 1; j <= nmax; ++j)
      for (int i = 1; i <= nmax; ++i) ASSERT_TRUE(same_bits(A(i, j), B(i, j))) << i << ", " << j;
  }
}

TEST(Marking, OneBackwardScanGivesTheMarksOfTheScanPerEquation) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int nel = 1 + static_cast<int>(rng() % 30), neq = 1 + static_cast<int>(rng() % 60);
    // Elements of 0 to 12 equations, repeated within an element too.
    std::vector<std::vector<int>> vars(static_cast<std::size_t>(nel));
    solver::ElementPattern pattern;
    pattern.neq = neq;
    std::vector<int> order;
    for (int e = 1; e <= nel; ++e) {
      auto& v = vars[static_cast<std::size_t>(e - 1)];
      v.resize(rng() % 13);
      for (int& x : v) x = 1 + static_cast<int>(rng() % static_cast<unsigned>(neq));
      pattern.add(v);
      order.push_back(e);
    }
    const auto want = test::marks_direct(vars, neq);
    const solver::ElementPattern marked = mark_last_appearances(pattern, order);
    for (int e = 1; e <= nel; ++e) {
      const auto got = marked.of(e);
      ASSERT_EQ(std::vector<int>(got.begin(), got.end()), want[static_cast<std::size_t>(e - 1)])
          << "element " << e;
    }
  }
}

TEST(Marking, FollowsTheGivenElementOrder) {
  solver::ElementPattern pattern;
  pattern.neq = 3;
  pattern.add(std::vector<int>{1, 2});
  pattern.add(std::vector<int>{2, 3});
  // Element 2 is taken first, so equation 2 appears last in element 1 and is negative there, while
  // 3 is already finished in element 2.
  const auto marked = mark_last_appearances(pattern, {2, 1});
  const auto first = marked.of(1), second = marked.of(2);
  EXPECT_EQ(std::vector<int>(first.begin(), first.end()), (std::vector<int>{2, -3}));
  EXPECT_EQ(std::vector<int>(second.begin(), second.end()), (std::vector<int>{-1, -2}));
  // Equation 4 lies beyond neq = 3, which must be rejected.
  pattern.add(std::vector<int>{4});
  EXPECT_THROW(mark_last_appearances(pattern, {1, 2, 3}), std::invalid_argument);
}

}  // namespace
}  // namespace uvwp::frontal
