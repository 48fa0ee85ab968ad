// uvwp: slow isothermal flow of a power-law fluid in three dimensions.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/run.hpp"
#include "records/replaced_file.hpp"

namespace {

// OpenBLAS starts one thread per core as it is loaded, before main. Under an
// address-space limit (ulimit -v, a batch job's memory) those threads take
// much of it, fail to start (and the library ends the process) or spin on
// their buffers and are never joined at exit. This runs before any library's
// initialisation: under such a limit, and unless OPENBLAS_NUM_THREADS says
// otherwise, the program starts itself again with one BLAS thread (the C
// library's own initialisation would undo a setenv made here).
char blas_one[] = "OPENBLAS_NUM_THREADS=1";
char* with_one_blas_thread[4096];

void one_blas_thread_under_a_memory_limit(int, char** argv, char** envp) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  std::size_t n = 0;
  for (; envp[n] != nullptr; ++n) {
    if (std::strncmp(envp[n], "OPENBLAS_NUM_THREADS=", 21) == 0) return;
    if (n + 2 >= std::size(with_one_blas_thread)) return;
    with_one_blas_thread[n] = envp[n];
  }
  with_one_blas_thread[n] = blas_one;
  with_one_blas_thread[n + 1] = nullptr;
  ::execve("/proc/self/exe", argv, with_one_blas_thread);  // on failure the run goes on as it is
}

// A library that stops the program from inside (MUMPS calls MPI_ABORT, a
// Fortran STOP, when it cannot go on: an allocation its analysis could not
// have, say) ends it with status 0 through exit(). While the run is going
// such an end is a failure: its temporary files go, and it is said.
std::atomic<bool> running{false};

void on_exit_inside_the_run() {
  if (!running.load()) return;
  std::fflush(nullptr);
  uvwp::records::remove_temporaries_now();
  const char words[] =
      " a library ended the run from inside (MUMPS stops so when it cannot go on, most often for want of "
      "memory; see its message above and mumps.log): the program is aborted\n";
  if (::write(STDOUT_FILENO, words, sizeof words - 1) < 0) {
  }
  ::_exit(1);
}

}  // namespace

__attribute__((section(".preinit_array"),
               used)) static void (*const blas_threads_first)(int, char**,
                                                              char**) = one_blas_thread_under_a_memory_limit;

int main(int argc, char** argv) {
  std::atexit(on_exit_inside_the_run);
  running.store(true);
  const int status = uvwp::driver::run_command_line("uvwp", std::vector<std::string>(argv + 1, argv + argc));
  running.store(false);
  if (status == 0) return 0;
  // A stopped run has said why and closed its files. It ends here, without
  // the libraries' exit handlers: a BLAS thread caught in a failed
  // allocation would never be joined.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  ::_exit(status);
}
