#include "frontal/kernel.hpp"

namespace uvwp::frontal {

void ReferenceKernel::eliminate(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ,
                                Table1<double>& PVKOL) {
  // Normalised pivot row; QQ(p) = 1.
  for (int L = 1; L <= nfront; ++L) QQ(L) = EQ(p, L) / pivot;
  // Multipliers: the pivot column before it is overwritten.
  for (int K = 1; K <= nfront; ++K) PVKOL(K) = EQ(K, p);

  // Reduce and close the gap. Each new entry depends only on its own old
  // value, its row's multiplier and its column's QQ, so sweeping column by
  // column gives the same values as sweeping row by row. The target (K or
  // K - 1, L or L - 1) has always been read before it is written.
  for (int L = 1; L <= nfront; ++L) {
    if (L == p) continue;
    const int Lto = L < p ? L : L - 1;
    const double q = QQ(L);
    for (int K = 1; K <= nfront; ++K) {
      if (K == p) continue;
      const double f = PVKOL(K);
      if (K < p && L < p && f == 0.0) continue;  // left as it is
      const int Kto = K < p ? K : K - 1;
      EQ(Kto, Lto) = EQ(K, L) - f * q;
    }
  }

  // The last row and column are vacated.
  for (int L = 1; L <= nfront; ++L) {
    EQ(L, nfront) = 0.0;
    EQ(nfront, L) = 0.0;
  }
}

}  // namespace uvwp::frontal
