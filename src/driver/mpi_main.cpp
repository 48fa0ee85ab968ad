// uvwp-mpi: uvwp with the sparse solver distributed over MPI ranks. Rank 0
// runs the program (dialogue, files, elements); the other ranks serve MUMPS
// until rank 0 is done, whether it ends normally or with a stop.
#include <mpi.h>

#include <iostream>
#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/run.hpp"
#include "sparse/mpi_ranks.hpp"

namespace {

int run_rank_0(int argc, char** argv) {
  using namespace uvwp::driver;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  try {
    options = parse_options(args);
  } catch (const UsageError& e) {
    std::cerr << "uvwp-mpi: " << e.what() << "\n" << usage_line("uvwp-mpi") << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << help_text("uvwp-mpi");
    return 0;
  }
  if (options.version) {
    std::cout << version_text("uvwp-mpi");
    return 0;
  }
  return run(std::cin, std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  int status = 0;
  if (rank == 0) {
    status = run_rank_0(argc, argv);
    uvwp::sparse::release_ranks();
  } else {
    uvwp::sparse::serve_rank_0();
  }
  MPI_Finalize();
  return status;
}
