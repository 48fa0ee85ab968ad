// uvwp-mpi: uvwp with the element systems' builds and the sparse solver
// distributed over MPI ranks. Rank 0 runs the program (dialogue, files,
// assembly); the other ranks build their blocks of the elements and serve
// MUMPS until rank 0 is done, whether it ends normally or with a stop.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/element_ranks.hpp"
#include "driver/run.hpp"
#include "sparse/mpi_ranks.hpp"

// MUMPS's own stop (MUMPS_ABORT: an allocation it could not have, say),
// which would end every rank through MPI_ABORT with MUMPS's message alone:
// said in words as uvwp says it, the temporary files removed, then every
// rank ended with status 1.
extern "C" void mumps_abort_() {
  uvwp::driver::report_library_stop();
  MPI_Abort(MPI_COMM_WORLD, 1);
  ::_exit(1);
}

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  uvwp::driver::start_element_ranks();
  int status = 0;
  if (rank == 0) {
    status = uvwp::driver::run_command_line("uvwp-mpi", std::vector<std::string>(argv + 1, argv + argc));
    uvwp::sparse::release_ranks();
  } else {
    uvwp::sparse::serve_rank_0([](int job) {
      if (job == uvwp::driver::kElementPassJob) uvwp::driver::serve_element_pass();
    });
  }
  uvwp::driver::end_element_ranks();
  MPI_Finalize();
  return status;
}
