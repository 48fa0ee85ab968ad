/*
 * Holds the dense front in one table addressed from 1 and adds element matrices into it, leaving
 * elimination to the kernel.
 */
#include "frontal/front_store.hpp"

namespace uvwp::frontal {

ReferenceStore::ReferenceStore(int nmax, std::unique_ptr<EliminationKernel> kernel)
    : EQ_(nmax, nmax), kernel_(std::move(kernel)) {}

void ReferenceStore::reset() { EQ_.zero(); }

void ReferenceStore::assemble(int k, const Table1<int>& LDEST, const Table2<double>& A) {
  // Equations sharing a destination accumulate there.
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) EQ_(LDEST(i), LDEST(j)) = EQ_(LDEST(i), LDEST(j)) + A(i, j);
}

void ReferenceStore::unit_row(int L, int nfront) {
  for (int I = 1; I <= nfront; ++I) EQ_(L, I) = 0.0;
  // Set last, since the loop also zeroes the diagonal.
  EQ_(L, L) = 1.0;
}

}  // namespace uvwp::frontal
