// The sequential program: MUMPS works on this process alone.
#include "sparse/mumps_ranks.hpp"

namespace uvwp::sparse {

// MUMPS's code for "the only communicator there is".
int mumps_communicator() { return -987654; }

int mumps_self_communicator() { return -987654; }

int mumps_processes() { return 1; }

void call_mumps(DMUMPS_STRUC_C& id) { dmumps_c(&id); }

ElementRange local_elements(int nel) { return {1, nel}; }

void share_pattern(const solver::ElementPattern&) {}

bool changed_elsewhere() { return false; }

}  // namespace uvwp::sparse
