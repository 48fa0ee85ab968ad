// PETSc in this process: started once, on this process alone (its
// communicator is MPI_COMM_SELF, so that uvwp-mpi's rank 0 can use it while
// the other ranks serve MUMPS), and ended when the program exits. A program
// that was not started by mpirun has MPI started here, as a single process.
#pragma once

#include <stdexcept>
#include <string>

namespace uvwp::iterative {

// A PETSc call that failed, or options that PETSc refused; what() says which
// and PETSc's words for it.
class PetscFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts PETSc when it has not been started, without its signal handlers and
// its resource files. Throws PetscFailure when it cannot start.
void start_petsc();

// Throws PetscFailure naming `what` when `code`, a PETSc call's result, is an
// error.
void check(int code, const char* what);

}  // namespace uvwp::iterative
