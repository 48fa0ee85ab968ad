// The equation buffer (records back in reverse order, across blocks) and the
// back-substitution on hand-made records.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "frontal/bacsub.hpp"
#include "frontal/equation_buffer.hpp"

namespace uvwp::frontal {
namespace {

// Record r of a reproducible sequence: width, pivot, headers, coefficients.
struct Synthetic {
  int n, w, p;
  Table1<int> LHED;
  Table1<double> QQ;
  Synthetic(int r, int nmax) : LHED(nmax), QQ(nmax) {
    std::mt19937 rng(static_cast<unsigned>(r));
    w = 1 + static_cast<int>(rng() % static_cast<unsigned>(nmax));
    p = 1 + static_cast<int>(rng() % static_cast<unsigned>(w));
    n = r;
    for (int L = 1; L <= w; ++L) {
      LHED(L) = static_cast<int>(rng() % 200000) - 100000;
      QQ(L) = std::ldexp(static_cast<double>(rng()), -20) - 2048.0;
    }
  }
};

void write_synthetic(EquationBuffer& buffer, int first, int last, int nmax) {
  for (int r = first; r <= last; ++r) {
    const Synthetic s(r, nmax);
    buffer.write(s.n, s.w, s.p, s.LHED, s.QQ);
  }
}

// Reads records backwards and checks they are last..first of the sequence.
void expect_backwards(EquationBuffer& buffer, int first, int last, int nmax) {
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  for (int r = last; r >= first; --r) {
    int n = 0, w = 0, p = 0;
    ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK)) << "record " << r;
    const Synthetic s(r, nmax);
    ASSERT_EQ(n, s.n);
    ASSERT_EQ(w, s.w);
    ASSERT_EQ(p, s.p);
    for (int L = 1; L <= w; ++L) {
      ASSERT_EQ(IWORK(L), s.LHED(L)) << "record " << r << " pair " << L;
      ASSERT_EQ(RWORK(L), s.QQ(L)) << "record " << r << " pair " << L;
    }
  }
  int n, w, p;
  EXPECT_FALSE(buffer.read_previous(n, w, p, IWORK, RWORK));
}

TEST(EquationBuffer, RecordsComeBackLastFirstAcrossManyBlocks) {
  const int nmax = 3000;
  EquationBuffer buffer(nmax);
  write_synthetic(buffer, 1, 1200, nmax);  // about 22 MB: several blocks
  EXPECT_EQ(buffer.records(), 1200);
  expect_backwards(buffer, 1, 1200, nmax);
  EXPECT_EQ(buffer.position(), 0);
  // The contents stay until written over: read them again.
  buffer.seek_end();
  expect_backwards(buffer, 1, 1200, nmax);
}

TEST(EquationBuffer, RewindStartsAfreshAndWritingAfterReadingCutsTheRest) {
  const int nmax = 2000;
  EquationBuffer buffer(nmax);
  write_synthetic(buffer, 1, 900, nmax);
  buffer.rewind();
  write_synthetic(buffer, 1, 30, nmax);  // a second, shorter solve
  EXPECT_EQ(buffer.records(), 30);
  buffer.seek_end();
  expect_backwards(buffer, 1, 30, nmax);

  // Read back 10 of 30 records, then write: records 21..30 are replaced.
  buffer.seek_end();
  Table1<int> IWORK(nmax);
  Table1<double> RWORK(nmax);
  int n, w, p;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(buffer.read_previous(n, w, p, IWORK, RWORK));
  write_synthetic(buffer, 21, 25, nmax);
  EXPECT_EQ(buffer.records(), 25);
  expect_backwards(buffer, 1, 25, nmax);
}

// ------------------------------------------------------------- back-substitution

struct Back {
  int neq;
  Table1<int> IFIX, IWORK;
  Table1<double> VFIX, RHS, SOLN, RWORK;
  EquationBuffer buffer{10};
  explicit Back(int n) : neq(n), IFIX(n), IWORK(10), VFIX(n), RHS(n), SOLN(n), RWORK(10) {}
  // A record: equation n at position p of the given headers and coefficients.
  void record(int n, int p, const std::vector<int>& heads, const std::vector<double>& coefs) {
    Table1<int> h(10);
    Table1<double> c(10);
    for (std::size_t L = 0; L < heads.size(); ++L) {
      h(static_cast<int>(L) + 1) = heads[L];
      c(static_cast<int>(L) + 1) = coefs[L];
    }
    buffer.write(n, static_cast<int>(heads.size()), p, h, c);
  }
  void run() { back_substitute(neq, IFIX, VFIX, RHS, SOLN, RWORK, IWORK, buffer); }
};

TEST(Bacsub, SolvesEachRecordForItsPivotFromTheLaterOnes) {
  // x1 + 2 x3 - x4 = 1, x2 + 0 x3 = 4, x3 - 3 x4 = 2, x4 = 5: records in
  // elimination order 1, 2, 3, 4.
  Back b(4);
  b.RHS(1) = 1;
  b.RHS(2) = 4;
  b.RHS(3) = 2;
  b.RHS(4) = 5;
  b.record(1, 2, {-3, -1, 4}, {2.0, 1.0, -1.0});
  b.record(2, 1, {-2, 3}, {1.0, 0.0});
  b.record(3, 1, {-3, 4}, {1.0, -3.0});
  b.record(4, 1, {-4}, {1.0});  // width 1: x4 = RHS(4)
  for (int i = 1; i <= 4; ++i) b.SOLN(i) = 99.0;
  b.run();
  const double x4 = 5, x3 = 2 + 3 * x4, x1 = 1 - 2 * x3 + x4;
  EXPECT_EQ(b.SOLN(4), x4);
  EXPECT_EQ(b.SOLN(3), x3);
  EXPECT_EQ(b.SOLN(1), x1);
  EXPECT_EQ(b.SOLN(2), 4.0);
  EXPECT_EQ(b.buffer.position(), 0);
}

TEST(Bacsub, PrescribedValueStandsWhateverItsRecordSays) {
  Back b(2);
  b.IFIX(2) = 2;
  b.VFIX(2) = -1.5;
  b.RHS(1) = 3;
  b.RHS(2) = 1000;
  b.record(1, 1, {-1, -2}, {1.0, 2.0});
  b.record(2, 1, {-2}, {1.0});
  b.run();
  EXPECT_EQ(b.SOLN(2), -1.5);
  EXPECT_EQ(b.SOLN(1), 3 + 3.0);
}

TEST(Bacsub, EquationWithoutRecordKeepsItsStartValue) {
  // Equation 2 occurs in no element: the buffer holds 2 of 3 records.
  Back b(3);
  b.RHS(1) = 1;
  b.RHS(2) = 7;
  b.RHS(3) = 2;
  b.record(1, 1, {-1, -3}, {1.0, 1.0});
  b.record(3, 1, {-3}, {1.0});
  for (int i = 1; i <= 3; ++i) b.SOLN(i) = 99.0;
  b.run();
  EXPECT_EQ(b.SOLN(3), 2.0);
  EXPECT_EQ(b.SOLN(1), -1.0);
  EXPECT_EQ(b.SOLN(2), 0.0);
}

}  // namespace
}  // namespace uvwp::frontal
