// The assembled matrix's pattern as the sparse solver gives it to MUMPS, row
// by row, from the elements that hold each equation; and the entries of a
// block of the elements alone, as a rank of uvwp-mpi assembles and gives them
// (MUMPS sums the entries the ranks give at the same place).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "model/table.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::sparse {

// The elements that hold each equation: for equation eq, the entries
// start[eq-1] .. start[eq]-1 of `element` (1-based) and `row` (the equation's
// place in that element, 0-based). With `part`, only the elements e of
// part[e - 1] == which are counted.
struct Holders {
  std::vector<std::size_t> start;
  std::vector<int> element, row;
};
Holders holders_of(const solver::ElementPattern& pattern, const std::vector<int>* part = nullptr,
                   int which = 0);

// The assembled pattern, row by row: the columns the holders couple to the
// row, and the diagonal, in increasing order (1-based rows irn, columns jcn);
// with `held_only`, the rows no holder holds are left out. After each row,
// on_row(row, entry_of) is told the entry of each of its columns.
template <class OnRow>
void build_rows(const solver::ElementPattern& pattern, const Holders& holders, std::vector<int>& irn,
                std::vector<int>& jcn, OnRow on_row, bool held_only = false) {
  const auto n = static_cast<std::size_t>(pattern.neq);
  irn.clear();
  jcn.clear();
  std::vector<std::uint32_t> entry_of(n + 1, 0);
  std::vector<int> seen(n + 1, 0);
  std::vector<int> columns;
  for (int row = 1; row <= pattern.neq; ++row) {
    const std::size_t first = holders.start[static_cast<std::size_t>(row - 1)];
    const std::size_t last = holders.start[static_cast<std::size_t>(row)];
    if (held_only && first == last) continue;
    columns.assign(1, row);
    seen[static_cast<std::size_t>(row)] = row;
    for (std::size_t h = first; h < last; ++h)
      for (const int col : pattern.of(holders.element[h]))
        if (seen[static_cast<std::size_t>(col)] != row) {
          seen[static_cast<std::size_t>(col)] = row;
          columns.push_back(col);
        }
    std::sort(columns.begin(), columns.end());
    if (irn.size() + columns.size() > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("the assembled matrix has more than 2^32 entries");
    for (const int col : columns) {
      entry_of[static_cast<std::size_t>(col)] = static_cast<std::uint32_t>(irn.size());
      irn.push_back(row);
      jcn.push_back(col);
    }
    on_row(row, entry_of);
  }
}

// The entries of the elements of one part alone: their rows and columns, where
// each element entry goes, and the values of a step, summed over the free
// rows and columns (a prescribed row or column is left out: its unit row is
// given by rank 0).
class BlockEntries {
 public:
  // The elements e of part[e - 1] == which.
  void set_pattern(const solver::ElementPattern& pattern, const std::vector<int>& part, int which);
  bool holds(int e) const { return place_[static_cast<std::size_t>(e - 1)] >= 0; }
  void start();
  void add(int e, const Table2<double>& A, const Table1<int>& fixed);
  // Whether the values differ, bit for bit, from those of the last call; the
  // values are then kept as those given.
  bool finish();
  std::int64_t entries() const { return static_cast<std::int64_t>(irn_.size()); }
  int* irn() { return irn_.data(); }
  int* jcn() { return jcn_.data(); }
  double* values() { return given_.data(); }

 private:
  std::vector<int> place_;              // element e's place among the part's, or -1
  std::vector<int> start_, equations_;  // the part's element equation lists, in its places
  std::vector<std::size_t> matrix_start_;
  std::vector<std::uint32_t> where_;
  std::vector<int> irn_, jcn_;
  std::vector<double> values_, given_;
  bool have_given_ = false;
};

}  // namespace uvwp::sparse
