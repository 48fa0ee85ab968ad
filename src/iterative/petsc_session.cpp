#include "iterative/petsc_session.hpp"

#include <petscsys.h>

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace uvwp::iterative {

namespace {

bool mpi_started_here = false;

// PETSc, then MPI when it was started here, end at the program's exit; when
// the program ended MPI itself first (uvwp-mpi), PETSc can no longer end.
void end_petsc() {
  const LibraryAllocations theirs;
  int ended = 0;
  MPI_Finalized(&ended);
  if (ended != 0) return;
  PetscFinalize();
  if (mpi_started_here) PMPI_Finalize();
}

void start_once() {
  const LibraryAllocations theirs;
  // PETSc on this process alone, whoever else shares MPI_COMM_WORLD.
  PETSC_COMM_WORLD = MPI_COMM_SELF;
  int started = 0;
  MPI_Initialized(&started);
  if (started == 0) {
    // The run's own signal handlers stay: none of OpenMPI's.
    ::setenv("OMPI_MCA_opal_signal", "", 0);
    // MPI's own entry point: the sequential MUMPS carries a stand-in of
    // MPI_Init that must not be the one called.
    int provided = 0;
    if (PMPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS)
      throw PetscFailure("MPI could not start for the iterative solver");
    mpi_started_here = true;
  }
  // The run's own handlers stay: no PETSc signal handler, no resource files.
  PetscOptionsSetValue(nullptr, "-no_signal_handler", nullptr);
  PetscOptionsSetValue(nullptr, "-skip_petscrc", nullptr);
  if (PetscInitializeNoArguments() != 0) throw PetscFailure("PETSc could not start");
  // Errors are returned to the caller, who says them, not printed by PETSc.
  PetscPushErrorHandler(PetscReturnErrorHandler, nullptr);
  std::atexit(end_petsc);
}

}  // namespace

LibraryAllocations::LibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}

LibraryAllocations::~LibraryAllocations() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

void check(int code, const char* what) {
  if (code == 0) return;
  const char* text = nullptr;
  PetscErrorMessage(static_cast<PetscErrorCode>(code), &text, nullptr);
  throw PetscFailure(std::string("PETSc failed in ") + what +
                     (text != nullptr ? ": " + std::string(text) : ""));
}

void start_petsc() {
  static std::once_flag once;
  std::call_once(once, start_once);
}

}  // namespace uvwp::iterative
