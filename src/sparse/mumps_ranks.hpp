// How a MUMPS call reaches the processes that take part in it. The sequential
// program has one process; in uvwp-mpi rank 0 first tells the other ranks the
// job, so that they make the same call (mpi_ranks.hpp has their side).
#pragma once

#include <dmumps_c.h>

#include <cstddef>
#include <vector>

#include "solver/linear_system.hpp"

namespace uvwp::sparse {

// The Fortran communicator MUMPS works on.
int mumps_communicator();

// The communicator of this process alone, for an instance that the other
// ranks take no part in.
int mumps_self_communicator();

// The number of processes MUMPS works on.
int mumps_processes();

// Runs the job id.job on every process.
void call_mumps(DMUMPS_STRUC_C& id);

// This process's rank among MUMPS's processes (0 on one process).
int this_rank();

// On rank 0 of several: gives the other processes the pattern and the part
// (the rank) of each element, from which each makes the entries of its
// part's elements; the elements in the order of their parts are kept for the
// element passes (pass_bounds).
void share_pattern(const solver::ElementPattern& pattern, const std::vector<int>& part,
                   const std::vector<int>& order, const std::vector<std::size_t>& bounds);

// On rank 0: whether another process's entries changed since they were last
// given MUMPS; then forgets it.
bool changed_elsewhere();

}  // namespace uvwp::sparse
