// Where the front matrix lives. The frontal solver decides everything in
// logical front positions 1..nfront (assembly targets, candidates, pivots,
// buffer records); a store holds the matrix those positions address and does
// the arithmetic of an elimination. Every store gives every entry the same
// sequence of operations, so all stores give the same bits.
#pragma once

#include <memory>

#include "frontal/kernel.hpp"
#include "model/table.hpp"

namespace uvwp::frontal {

class FrontStore {
 public:
  virtual ~FrontStore() = default;

  // A new solve: the front is empty.
  virtual void reset() = 0;
  // Position L (= the new width) receives an equation; its row and column are zero.
  virtual void open(int L) = 0;
  // EQ(LDEST(i), LDEST(j)) += A(i, j) for i, j = 1..k, column by column.
  virtual void assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) = 0;
  // The current value of the diagonal entry at position L.
  virtual double diagonal(int L) = 0;
  // Row L becomes the unit row over positions 1..nfront.
  virtual void unit_row(int L, int nfront) = 0;
  // Eliminates position p with the value `pivot` = its diagonal, as
  // EliminationKernel::eliminate describes: QQ and PVKOL receive the
  // normalised pivot row and the multipliers in positions 1..nfront, and
  // position p is removed, the positions behind it moving up by one.
  virtual void eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) = 0;
  // The equations of the front will be read or assembled next: every delayed
  // update is applied.
  virtual void settle() = 0;
  // The widest front the element order should make (the store may size
  // itself for it; a wider one still works).
  virtual void expect_width(int) {}
};

// The dense front EQ(1..nmax, 1..nmax), compacted by the given kernel at every
// elimination.
class ReferenceStore final : public FrontStore {
 public:
  ReferenceStore(int nmax, std::unique_ptr<EliminationKernel> kernel);
  void reset() override;
  void open(int) override {}
  void assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) override;
  double diagonal(int L) override { return EQ_(L, L); }
  void unit_row(int L, int nfront) override;
  void eliminate(int nfront, int p, double pivot, Table1<double>& QQ, Table1<double>& PVKOL) override {
    kernel_->eliminate(EQ_, nfront, p, pivot, QQ, PVKOL);
  }
  void settle() override {}

 private:
  Table2<double> EQ_;
  std::unique_ptr<EliminationKernel> kernel_;
};

}  // namespace uvwp::frontal
