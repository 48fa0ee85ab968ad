// Last-appearance marks of the frontal variables and the lookup of an
// equation's front position.
#pragma once

#include "model/table.hpp"

namespace uvwp::frontal {

// Negates, for every variable v = 1..neq, the entry of NODE(e, 1..NDN(e)),
// e = 1..nel, at its last appearance in element order and then position
// order. Entries that are already negative do not count as appearances.
// One backward scan; SEEN(1..neq) is work space.
void mark_last_appearances(Table2<int>& NODE, const Table1<int>& NDN, int nel, int neq, Table1<int>& SEEN);

// The same marks by the direct method: for every variable in ascending order,
// a scan of all elements. Its cost is neq times the size of the element
// table; it is the definition the fast scan is checked against.
void mark_last_appearances_direct(Table2<int>& NODE, const Table1<int>& NDN, int nel, int neq);

// The first front position L = 1..nfront with |LHED(L)| = eq, or 0: the plain
// search that the solver's position index replaces.
int search_front(const Table1<int>& LHED, int nfront, int eq);

}  // namespace uvwp::frontal
