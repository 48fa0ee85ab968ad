// uvwp-mpi's element work on every rank: each pass over the solver's order is
// cut into one block per rank (sparse::pass_bounds: for the sparse solver the
// parts of its partition, whose entries each rank gives MUMPS). Rank r builds
// block r with the run's threads, gives the sparse solver's MUMPS its block's
// entries when that solver runs, and sends rank 0 the systems (with its words
// for "res.txt" and, in the first step, its records for the cache), which
// rank 0 takes in order after it has taken its own block. Every rank builds
// from the model as rank 0 holds it: the mesh is sent once; the materials,
// the previous step's unknowns and shear rates, the prescribed equations and
// the controls with every pass. Each rank keeps its own shape-function cache
// of the elements it builds; the blocks are the same at every step, so a
// rank's records are its own.
#pragma once

namespace uvwp::driver {

// The job number of a pass, announced by rank 0 to the other ranks.
inline constexpr int kElementPassJob = 2000;

// On every rank, together, after MPI_Init: the ranks' own channel for the
// element work. On rank 0 the builds are shared from then on.
void start_element_ranks();

// On a rank other than 0: takes part in the pass rank 0 announced.
void serve_element_pass();

// On every rank, before MPI_Finalize: ends the sharing and frees the ranks'
// models and caches.
void end_element_ranks();

}  // namespace uvwp::driver
