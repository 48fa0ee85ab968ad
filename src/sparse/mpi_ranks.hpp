// uvwp-mpi's ranks: rank 0 runs the program; every other rank only takes part
// in MUMPS's analysis, factorisation and solve, and waits for rank 0 between
// them.
#pragma once

namespace uvwp::sparse {

// On a rank other than 0: makes the MUMPS calls rank 0 announces until rank 0
// releases the ranks.
void serve_rank_0();

// On rank 0, once the program is done (normally or not): ends serve_rank_0 on
// every other rank.
void release_ranks();

}  // namespace uvwp::sparse
