// The elimination kernel: the front-matrix work of one elimination, which is
// where a solve spends its time (front width squared per equation).
#pragma once

#include "model/table.hpp"

namespace uvwp::frontal {

class EliminationKernel {
 public:
  virtual ~EliminationKernel() = default;

  // Eliminates the pivot at front position p (value `pivot` = EQ(p, p)) from
  // the front EQ(1..nfront, 1..nfront):
  //  - QQ(L) = EQ(p, L) / pivot for L = 1..nfront (the normalised pivot row);
  //  - PVKOL(K) = EQ(K, p) for K = 1..nfront (each row's multiplier f);
  //  - every row K != p becomes EQ(K, L) - f QQ(L) over the columns L != p and
  //    moves up one row when K > p, each column L > p moving left by one, so
  //    that row and column p disappear; a row above p whose f is 0 keeps the
  //    entries left of column p as they are;
  //  - row and column nfront, vacated by the move, are set to 0.
  virtual void eliminate(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ,
                         Table1<double>& PVKOL) = 0;
};

// The plain version, kept as the reference that faster kernels are compared with.
class ReferenceKernel final : public EliminationKernel {
 public:
  void eliminate(Table2<double>& EQ, int nfront, int p, double pivot, Table1<double>& QQ,
                 Table1<double>& PVKOL) override;
};

}  // namespace uvwp::frontal
