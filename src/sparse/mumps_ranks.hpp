// How a MUMPS call reaches the processes that take part in it. The sequential
// program has one process; in uvwp-mpi rank 0 first tells the other ranks the
// job, so that they make the same call (mpi_ranks.hpp has their side).
#pragma once

#include <dmumps_c.h>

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

}  // namespace uvwp::sparse
