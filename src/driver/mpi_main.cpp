// uvwp-mpi: uvwp with the sparse solver distributed over MPI ranks. Rank 0
// runs the program (dialogue, files, elements); the other ranks serve MUMPS
// until rank 0 is done, whether it ends normally or with a stop.
#include <mpi.h>

#include <string>
#include <vector>

#include "driver/run.hpp"
#include "sparse/mpi_ranks.hpp"

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  int status = 0;
  if (rank == 0) {
    status = uvwp::driver::run_command_line("uvwp-mpi", std::vector<std::string>(argv + 1, argv + argc));
    uvwp::sparse::release_ranks();
  } else {
    uvwp::sparse::serve_rank_0();
  }
  MPI_Finalize();
  return status;
}
