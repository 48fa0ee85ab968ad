// The reference elimination kernel against the row-by-row description of one
// elimination, and the one-scan marking against the scan per variable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frontal/kernel.hpp"
#include "frontal/marking.hpp"

namespace uvwp::frontal {
namespace {

// One elimination exactly as described: rows in ascending order, each row's
// columns in ascending order, in place.
void eliminate_row_by_row(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ) {
  for (int L = 1; L <= nfront; ++L) QQ(L) = EQ(p, L) / pivot;
  for (int K = 1; K <= nfront; ++K) {
    if (K == p) continue;
    const double f = EQ(K, p);
    for (int L = 1; L <= nfront; ++L) {
      if (L == p) continue;
      if (K < p && f == 0.0 && L < p) continue;
      EQ(K < p ? K : K - 1, L < p ? L : L - 1) = EQ(K, L) - f * QQ(L);
    }
  }
  for (int L = 1; L <= nfront; ++L) {
    EQ(L, nfront) = 0.0;
    EQ(nfront, L) = 0.0;
  }
}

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
  const Case cases[] = {{1, 1, false, false},  {7, 1, false, false},  {7, 7, false, false},
                        {12, 5, true, false},  {30, 18, true, true},  {40, 40, true, false},
                        {40, 1, true, true},   {23, 11, false, true}};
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
      A(c.p, c.p == 1 ? 2 : 1) = 1e300;  // QQ holds an infinity
    }
    B = A;
    Table1<double> QA(nmax), QB(nmax), F(nmax);
    ReferenceKernel().eliminate(A, c.nfront, c.p, pivot, QA, F);
    eliminate_row_by_row(B, c.nfront, c.p, pivot, QB);
    for (int L = 1; L <= c.nfront; ++L) ASSERT_TRUE(same_bits(QA(L), QB(L))) << "QQ " << L;
    for (int j = 1; j <= nmax; ++j)
      for (int i = 1; i <= nmax; ++i) ASSERT_TRUE(same_bits(A(i, j), B(i, j))) << i << ", " << j;
  }
}

TEST(Marking, OneBackwardScanGivesTheMarksOfTheScanPerVariable) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int nel = 1 + static_cast<int>(rng() % 30), neq = 1 + static_cast<int>(rng() % 60);
    Table2<int> A(40, 12), B(40, 12);
    Table1<int> NDN(40), SEEN(80);
    for (int e = 1; e <= nel; ++e) {
      NDN(e) = static_cast<int>(rng() % 13);
      for (int i = 1; i <= NDN(e); ++i) {
        // Variables in range, repeated within an element, already marked
        // (negative), zero, or above neq.
        int v = 1 + static_cast<int>(rng() % static_cast<unsigned>(neq + 8));
        if (rng() % 7 == 0) v = -v;
        if (rng() % 19 == 0) v = 0;
        A(e, i) = v;
      }
    }
    B = A;
    mark_last_appearances(A, NDN, nel, neq, SEEN);
    mark_last_appearances_direct(B, NDN, nel, neq);
    for (int e = 1; e <= nel; ++e)
      for (int i = 1; i <= NDN(e); ++i) ASSERT_EQ(A(e, i), B(e, i)) << "element " << e << " position " << i;
  }
}

}  // namespace
}  // namespace uvwp::frontal
