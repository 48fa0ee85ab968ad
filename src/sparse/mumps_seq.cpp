// The sequential program: MUMPS works on this process alone.
#include "sparse/mumps_ranks.hpp"

namespace uvwp::sparse {

// MUMPS's code for "the only communicator there is".
int mumps_communicator() { return -987654; }

int mumps_self_communicator() { return -987654; }

int mumps_processes() { return 1; }

void call_mumps(DMUMPS_STRUC_C& id) { dmumps_c(&id); }

int this_rank() { return 0; }

void share_pattern(const solver::ElementPattern&, const std::vector<int>&, const std::vector<int>&,
                   const std::vector<std::size_t>&) {}

bool changed_elsewhere() { return false; }

}  // namespace uvwp::sparse
