#include "frontal/bacsub.hpp"

#include <cstdlib>

namespace uvwp::frontal {

void back_substitute(int neq, const Table1<int>& IFIX, const Table1<double>& VFIX, const Table1<double>& RHS,
                     Table1<double>& SOLN, EquationBuffer& buffer) {
  // Prescribed values first; every other unknown starts at 0.
  for (int I = 1; I <= neq; ++I) SOLN(I) = IFIX(I) != 0 ? VFIX(I) : 0.0;

  // One record per equation, the last written first. An equation that no
  // element holds has no record: the buffer then runs out early and the
  // unknown keeps its start value.
  BufferRecord r;
  for (int rec = 1; rec <= neq; ++rec) {
    if (!buffer.previous(r)) break;
    if (IFIX(r.n) != 0) continue;  // keeps its prescribed value
    // x_n = RHS(n) - sum of coefficient * x over the other positions, in
    // position order. The pivot's own position counts as a zero coefficient;
    // x_n is still 0 there, so leaving it out gives the same bits.
    const double* a = r.coef;
    const std::int32_t* h = r.head;
    double s = 0.0;
    for (int L = 0; L < r.p - 1; ++L) s = s - a[L] * SOLN(std::abs(h[L]));
    for (int L = r.p; L < r.w; ++L) s = s - a[L] * SOLN(std::abs(h[L]));
    SOLN(r.n) = RHS(r.n) + s;
  }
  buffer.rewind();
}

}  // namespace uvwp::frontal
