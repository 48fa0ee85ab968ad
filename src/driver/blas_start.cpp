// Settings of the BLAS (OpenBLAS, under MUMPS) and of the C library's malloc
// that must be in the environment before the libraries are loaded: they read
// them as they start, before main. This runs before any library's
// initialisation and, when a setting is wanted that the environment does not
// give, starts the program again with it
// (the C library's own initialisation would undo a setenv made here; a failed
// start again leaves the run going on as it is):
//
// - Under an address-space limit (ulimit -v, a batch job's memory), one BLAS
//   thread unless OPENBLAS_NUM_THREADS says otherwise. OpenBLAS starts one
//   thread per core as it is loaded; under such a limit those threads take
//   much of it, fail to start (and the library ends the process) or spin on
//   their buffers and are never joined at exit.
// - The kernels of the processor's vector instructions unless
//   OPENBLAS_CORETYPE names others: OpenBLAS picks its kernels by the
//   processor's model, and a model newer than the library (Debian 12's
//   0.3.21 on a 2023 Xeon) gets the 2004 kernels of a Prescott, which take
//   MUMPS's factorisation 1.8 times as long on 30x20x12. AVX-512 (F, CD, BW,
//   DQ, VL) takes the SkylakeX kernels, AVX2 with FMA the Haswell ones: the
//   kernels that library gives the processors it knows with those
//   instructions.
// - Under an address-space limit, one malloc arena unless MALLOC_ARENA_MAX
//   says otherwise: the C library gives threads that allocate arenas of their
//   own, each of which takes 64 MB of the address space at once. MPI's own
//   threads in uvwp-mpi took so much of a limit that the run needed about
//   100 MB more than uvwp's (the channel example: 400 MB in place of 260).
// - Threads that sleep soon unless OPENBLAS_THREAD_TIMEOUT says otherwise:
//   OpenBLAS's threads wait for work spinning 2^28 cycles (a tenth of a
//   second) after every call, so that between MUMPS's factorisations (the
//   element systems, the stresses, the solves of lagged factors) every core
//   spins; 2^20 cycles (a few hundred microseconds) still bridge the gaps
//   within a factorisation. Measured on 24x16x8, four steps of the sparse
//   solver on 15 threads: 8.9 CPU-s in place of 23.8, in the same 1.96 s
//   of wall time.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

char blas_one_thread[] = "OPENBLAS_NUM_THREADS=1";
char blas_skylakex[] = "OPENBLAS_CORETYPE=SkylakeX";
char blas_haswell[] = "OPENBLAS_CORETYPE=Haswell";
char blas_short_spin[] = "OPENBLAS_THREAD_TIMEOUT=20";
char malloc_one_arena[] = "MALLOC_ARENA_MAX=1";
char* environment[4096];

bool under_a_memory_limit() {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

char* kernels_of_this_processor() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl"))
    return blas_skylakex;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return blas_haswell;
#endif
  return nullptr;
}

void blas_settings_first(int, char** argv, char** envp) {
  bool threads_given = false, kernels_given = false, timeout_given = false, arenas_given = false;
  std::size_t n = 0;
  for (; envp[n] != nullptr; ++n) {
    threads_given = threads_given || std::strncmp(envp[n], "OPENBLAS_NUM_THREADS=", 21) == 0;
    kernels_given = kernels_given || std::strncmp(envp[n], "OPENBLAS_CORETYPE=", 18) == 0;
    timeout_given = timeout_given || std::strncmp(envp[n], "OPENBLAS_THREAD_TIMEOUT=", 24) == 0;
    arenas_given = arenas_given || std::strncmp(envp[n], "MALLOC_ARENA_MAX=", 17) == 0;
    if (n + 5 >= std::size(environment)) return;
    environment[n] = envp[n];
  }
  const std::size_t given = n;
  const bool limited = under_a_memory_limit();
  if (!threads_given && limited) environment[n++] = blas_one_thread;
  if (!arenas_given && limited) environment[n++] = malloc_one_arena;
  if (char* kernels = kernels_given ? nullptr : kernels_of_this_processor()) environment[n++] = kernels;
  if (!timeout_given) environment[n++] = blas_short_spin;
  if (n == given) return;
  environment[n] = nullptr;
  ::execve("/proc/self/exe", argv, environment);
}

}  // namespace

__attribute__((section(".preinit_array"),
               used)) static void (*const blas_settings)(int, char**, char**) = blas_settings_first;
