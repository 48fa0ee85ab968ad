// An element system assembled on its free equations, as the assembled
// solvers take it: the entries between two free equations added to the
// matrix's values, and the right-hand side of each free equation with the
// prescribed values times their columns moved over. A prescribed equation is
// the solver's own unit row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/table.hpp"

namespace uvwp::solver {

// Adds A(i, j) of the k equations `eqs` with both free to values[to[i + j·k]]
// (0-based i and j), column by column.
inline void add_free_block(const Table2<double>& A, const int* eqs, int k, const Table1<int>& fixed,
                           const std::uint32_t* to, double* values) {
  for (int j = 1; j <= k; ++j) {
    if (fixed(eqs[j - 1]) != 0) continue;
    for (int i = 1; i <= k; ++i)
      if (fixed(eqs[i - 1]) == 0) {
        double& s = values[to[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * k]];
        s = s + A(i, j);
      }
  }
}

// Gives add(eq, r(i) − Σ A(i, j)·value(eq_j) over the prescribed j) for each
// free equation eq = eqs[i − 1].
template <class Add>
void add_free_rhs(const Table2<double>& A, const Table1<double>& r, const int* eqs, int k,
                  const Table1<int>& fixed, const Table1<double>& value, Add add) {
  for (int i = 1; i <= k; ++i) {
    const int eqi = eqs[i - 1];
    if (fixed(eqi) != 0) continue;
    double s = r(i);
    for (int j = 1; j <= k; ++j)
      if (fixed(eqs[j - 1]) != 0) s = s - A(i, j) * value(eqs[j - 1]);
    add(eqi, s);
  }
}

}  // namespace uvwp::solver
