// uvwp: slow isothermal flow of a power-law fluid in three dimensions.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/run.hpp"

namespace {

// A library that stops the program from inside (MUMPS calls MPI_ABORT, a
// Fortran STOP, when it cannot go on: an allocation its analysis could not
// have, say) ends it with status 0 through exit(). While the run is going
// such an end is a failure: its temporary files go, and it is said.
std::atomic<bool> running{false};

void on_exit_inside_the_run() {
  if (!running.load()) return;
  uvwp::driver::report_library_stop();
  ::_exit(1);
}

}  // namespace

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
