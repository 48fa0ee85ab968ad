/*
 * Turns element equation lists into the row-by-row pattern of an assembled matrix and sums one
 * part's element matrices into it. holders_of inverts the lists, from equations to elements, and
 * BlockEntries::set_pattern hands the result to build_rows, noting in where_ the entry each
 * element coefficient goes to. A step then calls start, add for the part's elements, and finish,
 * which reports whether the values changed.
 */
#include "sparse/assembled_rows.hpp"

#include <cstring>

#include "solver/free_block.hpp"

namespace uvwp::sparse {

Holders holders_of(const solver::ElementPattern& pattern, const std::vector<int>* part, int which) {
  const auto n = static_cast<std::size_t>(pattern.neq);
  const auto counted = [&](int e) {
    return part == nullptr || (*part)[static_cast<std::size_t>(e - 1)] == which;
  };
  Holders h;
  h.start.assign(n + 1, 0);
  // Counting at eq, one past the equation's own slot eq - 1, lets the running sum leave each
  // equation's first entry in start[eq - 1]: counts 2, 0, 1 give 0 2 0 1, then 0 2 2 3.
  for (int e = 1; e <= pattern.nel(); ++e)
    if (counted(e))
      for (const int eq : pattern.of(e)) ++h.start[static_cast<std::size_t>(eq)];
  for (std::size_t i = 0; i < n; ++i) h.start[i + 1] += h.start[i];
  h.element.resize(h.start[n]);
  h.row.resize(h.start[n]);
  std::vector<std::size_t> next(h.start.begin(), h.start.end() - 1);
  for (int e = 1; e <= pattern.nel(); ++e) {
    if (!counted(e)) continue;
    const std::span<const int> eqs = pattern.of(e);
    for (std::size_t i = 0; i < eqs.size(); ++i) {
      const std::size_t at = next[static_cast<std::size_t>(eqs[i] - 1)]++;
      h.element[at] = e;
      h.row[at] = static_cast<int>(i);
    }
  }
  return h;
}

void BlockEntries::set_pattern(const solver::ElementPattern& pattern, const std::vector<int>& part,
                               int which) {
  place_.assign(static_cast<std::size_t>(pattern.nel()), -1);
  start_.assign(1, 0);
  equations_.clear();
  matrix_start_.assign(1, 0);
  for (int e = 1; e <= pattern.nel(); ++e) {
    if (part[static_cast<std::size_t>(e - 1)] != which) continue;
    place_[static_cast<std::size_t>(e - 1)] = static_cast<int>(start_.size()) - 1;
    const std::span<const int> eqs = pattern.of(e);
    equations_.insert(equations_.end(), eqs.begin(), eqs.end());
    start_.push_back(static_cast<int>(equations_.size()));
    matrix_start_.push_back(matrix_start_.back() + eqs.size() * eqs.size());
  }
  where_.assign(matrix_start_.back(), 0);
  const Holders holders = holders_of(pattern, &part, which);
  build_rows(
      pattern, holders, irn_, jcn_,
      [&](int row, const std::vector<std::uint32_t>& entry_of) {
        for (std::size_t h = holders.start[static_cast<std::size_t>(row - 1)];
             h < holders.start[static_cast<std::size_t>(row)]; ++h) {
          const int e = holders.element[h];
          const std::span<const int> eqs = pattern.of(e);
          const std::size_t k = eqs.size();
          // Coefficient (i, j) of a k by k block sits at i + j * k, so for k = 3 row 1 fills
          // offsets 1, 4 and 7. entry_of is read now because later rows overwrite the columns they
          // share with this one.
          std::uint32_t* to =
              where_.data() +
              matrix_start_[static_cast<std::size_t>(place_[static_cast<std::size_t>(e - 1)])] +
              static_cast<std::size_t>(holders.row[h]);
          for (std::size_t j = 0; j < k; ++j) to[j * k] = entry_of[static_cast<std::size_t>(eqs[j])];
        }
      },
      true);
  irn_.shrink_to_fit();
  jcn_.shrink_to_fit();
  values_.assign(irn_.size(), 0.0);
  given_.assign(irn_.size(), 0.0);
  have_given_ = false;
}

void BlockEntries::start() { std::fill(values_.begin(), values_.end(), 0.0); }

void BlockEntries::add(int e, const Table2<double>& A, const Table1<int>& fixed) {
  // e must belong to the part: the -1 kept for other elements would become a huge index.
  const auto b = static_cast<std::size_t>(place_[static_cast<std::size_t>(e - 1)]);
  const int* eqs = equations_.data() + start_[b];
  const int k = start_[b + 1] - start_[b];
  const std::uint32_t* to = where_.data() + matrix_start_[b];
  solver::add_free_block(A, eqs, k, fixed, to, values_.data());
}

bool BlockEntries::finish() {
  const bool changed =
      !have_given_ || std::memcmp(values_.data(), given_.data(), values_.size() * sizeof(double)) != 0;
  // After the swap values_ holds older values, so start must clear it before the next add.
  given_.swap(values_);
  have_given_ = true;
  return changed;
}

}  // namespace uvwp::sparse
