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

// While one is alive, this thread's allocations are not counted as leaks by a
// sanitizer build: MPI, PETSc and hypre keep (and OpenMPI's unloaded plug-ins
// drop) memory they allocate, which is not this program's to free.
class LibraryAllocations {
 public:
  LibraryAllocations();
  ~LibraryAllocations();
  LibraryAllocations(const LibraryAllocations&) = delete;
  LibraryAllocations& operator=(const LibraryAllocations&) = delete;
};

}  // namespace uvwp::iterative
