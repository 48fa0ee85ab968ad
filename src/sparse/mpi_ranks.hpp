// uvwp-mpi's ranks: rank 0 runs the program; every other rank takes part in
// MUMPS's analysis, factorisation and solve, and in the other work rank 0
// announces (jobs of their own numbers), and waits for rank 0 between them.
#pragma once

#include <functional>

namespace uvwp::sparse {

// The first number of a job that is not MUMPS's.
inline constexpr int kFirstOtherJob = 2000;

// On a rank other than 0: makes the MUMPS calls rank 0 announces, and hands
// the other jobs rank 0 announces to `other`, until rank 0 releases the ranks.
void serve_rank_0(const std::function<void(int job)>& other = {});

// On rank 0: tells every other rank to do job `job` (at least kFirstOtherJob).
void announce(int job);

// On rank 0, once the program is done (normally or not): ends serve_rank_0 on
// every other rank.
void release_ranks();

}  // namespace uvwp::sparse
