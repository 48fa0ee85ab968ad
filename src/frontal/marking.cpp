#include "frontal/marking.hpp"

#include <cstdlib>

namespace uvwp::frontal {

void mark_last_appearances(Table2<int>& NODE, const Table1<int>& NDN, int nel, int neq, Table1<int>& SEEN) {
  for (int v = 1; v <= neq; ++v) SEEN(v) = 0;
  // From the end, the first positive appearance of a variable is its last.
  for (int e = nel; e >= 1; --e) {
    for (int i = NDN(e); i >= 1; --i) {
      const int v = NODE(e, i);
      if (v < 1 || v > neq || SEEN(v) != 0) continue;
      SEEN(v) = 1;
      NODE(e, i) = -v;
    }
  }
}

void mark_last_appearances_direct(Table2<int>& NODE, const Table1<int>& NDN, int nel, int neq) {
  for (int v = 1; v <= neq; ++v) {
    int last_e = 0, last_i = 0;
    for (int e = 1; e <= nel; ++e)
      for (int i = 1; i <= NDN(e); ++i)
        if (NODE(e, i) == v) {
          last_e = e;
          last_i = i;
        }
    if (last_e != 0) NODE(last_e, last_i) = -NODE(last_e, last_i);
  }
}

int search_front(const Table1<int>& LHED, int nfront, int eq) {
  for (int L = 1; L <= nfront; ++L)
    if (std::abs(LHED(L)) == eq) return L;
  return 0;
}

}  // namespace uvwp::frontal
