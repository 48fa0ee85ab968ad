// uvwp-mpi's ranks: rank 0 runs the program; every other rank takes part in
// MUMPS's analysis, factorisation and solve, and in the other work rank 0
// announces (jobs of their own numbers), and waits for rank 0 between them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "model/table.hpp"

namespace uvwp::sparse {

// The first number of a job that is not MUMPS's.
inline constexpr int kFirstOtherJob = 2000;

// On a rank other than 0: makes the MUMPS calls rank 0 announces, and hands
// the other jobs rank 0 announces to `other`, until rank 0 releases the ranks.
void serve_rank_0(const std::function<void(int job)>& other = {});

// On rank 0: tells every other rank to do job `job` (at least kFirstOtherJob).
void announce(int job);

// The blocks of an element pass over `order` on `ranks` ranks: rank r takes
// the places bounds[r] .. bounds[r + 1] - 1 of the order. For the sparse
// solver's order, its parts (each rank builds the elements whose entries it
// gives MUMPS); for another order, consecutive blocks of equal size.
std::vector<std::size_t> pass_bounds(const std::vector<int>& order, int ranks);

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
