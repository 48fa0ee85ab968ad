#include "frontal/bacsub.hpp"

#include <cstdlib>

namespace uvwp::frontal {

void back_substitute(int neq, const Table1<int>& IFIX, const Table1<double>& VFIX, const Table1<double>& RHS,
                     Table1<double>& SOLN, Table1<double>& RWORK, Table1<int>& IWORK,
                     EquationBuffer& buffer) {
  // Prescribed values first; every other unknown starts at 0.
  for (int I = 1; I <= neq; ++I) SOLN(I) = IFIX(I) != 0 ? VFIX(I) : 0.0;

  // One record per equation, the last written first. An equation that no
  // element holds has no record: the buffer then runs out early and the
  // unknown keeps its start value.
  for (int rec = 1; rec <= neq; ++rec) {
    int n = 0, w = 0, p = 0;
    if (!buffer.read_previous(n, w, p, IWORK, RWORK)) break;
    if (IFIX(n) != 0) continue;  // keeps its prescribed value
    RWORK(p) = 0.0;
    double s = 0.0;
    for (int L = 1; L <= w; ++L) s = s - RWORK(L) * SOLN(std::abs(IWORK(L)));
    SOLN(n) = RHS(n) + s;
  }
  buffer.rewind();
}

}  // namespace uvwp::frontal
