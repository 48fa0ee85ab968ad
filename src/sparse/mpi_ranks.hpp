// uvwp-mpi's ranks: rank 0 runs the program; every other rank takes part in
// MUMPS's analysis, factorisation and solve, and in the other work rank 0
// announces (jobs of their own numbers), and waits for rank 0 between them.
#pragma once

#include <cstddef>
#include <functional>

#include "model/table.hpp"

namespace uvwp::sparse {

// The first number of a job that is not MUMPS's.
inline constexpr int kFirstOtherJob = 2000;

// On a rank other than 0: makes the MUMPS calls rank 0 announces, and hands
// the other jobs rank 0 announces to `other`, until rank 0 releases the ranks.
void serve_rank_0(const std::function<void(int job)>& other = {});

// On rank 0: tells every other rank to do job `job` (at least kFirstOtherJob).
void announce(int job);

// The block of n elements, in the solver's order, that rank r of `ranks`
// works on: elements first .. first + count - 1 of the order.
struct Block {
  std::size_t first = 0, count = 0;
};
inline Block block_of(std::size_t n, int r, int ranks) {
  const auto at = [&](int k) { return n * static_cast<std::size_t>(k) / static_cast<std::size_t>(ranks); };
  return {at(r), at(r + 1) - at(r)};
}

// On a rank other than 0, once the sparse solver has shared its pattern: the
// entries this rank gives MUMPS, summed from the systems of its block's
// elements (e in the solver's numbering; fixed, the prescribed equations).
bool gives_entries();
void start_entries();
void add_entries(int e, const Table2<double>& A, const Table1<int>& fixed);
// Whether the entries changed since they were last given.
bool finish_entries();

// On rank 0: another rank's entries have changed since they were last given.
void note_changed_elsewhere();

// On rank 0, once the program is done (normally or not): ends serve_rank_0 on
// every other rank.
void release_ranks();

}  // namespace uvwp::sparse
