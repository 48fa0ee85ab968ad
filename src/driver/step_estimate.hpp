// What the first step will take, said before it: the memory at its peak, the
// scratch files it writes and where, and its time, from the operations of the
// solver's own analysis (the frontal solver's front profile, MUMPS's analysis)
// at a constant rate per solver, fitted to measured steps and benchmarks and
// stated in doc/solvers.md, so that no run pays for a measurement and the same
// input and threads give the same time. A run of some size gets one line in
// res.txt and on the console; the advice on the other solver, when there is
// some, gets that solver's figures; and scratch files that will not fit in the
// free space of their file system are said before the step, whatever the size
// of the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "driver/solver_advice.hpp"
#include "frontal/element_order.hpp"
#include "solver/linear_system.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

// What the run gives the estimate besides the solver's analysis.
struct StepLoad {
  int threads = 1;           // of the solver and of the element systems' build
  double cache_bytes = 0.0;  // the shape-function cache's scratch file
  double resident = 0.0;     // bytes the run holds now, before the solver's step
  std::string scratch;       // the scratch directory
  // Bytes of memory the run may still take (platform/available_memory.hpp);
  // none when unknown.
  std::optional<double> available;
  // The processes the sparse solver works on (uvwp-mpi's ranks): its
  // estimate is their total, which ranks on other machines share out.
  int processes = 1;
};

// The figures of one solver's first step.
struct StepFigures {
  double memory = 0.0;         // bytes at the step's peak, the run's own included
  double solver_memory = 0.0;  // of them the solver's, beyond what the run holds now
  double scratch = 0.0;        // bytes of the scratch files
  double operations = 0.0;     // of the factorisation
  double rate = 0.0;           // operations per second taken for it
  double seconds = 0.0;        // the step's
};

// The frontal solver's first step in the element order of `profile`, with a
// front capacity of `nmax`, as make_frontal makes it (its equation records and
// multipliers 64 MB each in memory, the rest in their scratch files).
StepFigures frontal_figures(const frontal::FrontProfile& profile, const solver::ElementPattern& pattern,
                            int nmax, const StepLoad& load);
// The sparse solver's, from MUMPS's analysis; `made`: the solver is the run's,
// its assembled matrix already among what the run holds; `on_disk`: its
// factors kept in files of the scratch directory (MUMPS's out-of-core
// estimate of its memory, 8 bytes a factor entry on disk).
StepFigures sparse_figures(const sparse::SparseEstimate& estimate, const solver::ElementPattern& pattern,
                           bool made, const StepLoad& load, bool on_disk = false);

// The memory a step needs beyond what the run holds now.
double memory_needed(const StepFigures& figures, const StepLoad& load);

// What a direct solver's first step does with the memory available: it fits;
// the sparse solver keeps its factors on disk, since they do not fit in
// memory but fit there with their files in the free space of the scratch
// directory; or the run is refused before the step. `words`: the lines that
// say so (empty when it fits), with the figures and, when refused, the
// advice.
enum class MemoryFit { Fits, OnDisk, Refused };
struct MemoryDecision {
  MemoryFit fit = MemoryFit::Fits;
  std::string words;
};
MemoryDecision memory_decision(const CostAnalysis& costs, SolverChoice chosen,
                               const solver::ElementPattern& pattern, int nmax, const StepLoad& load);

// "5.2 GB", "40 MB".
std::string bytes_words(double bytes);

// The bytes the run holds now (its resident set); 0 when unknown.
double resident_bytes();

// The free bytes of the file system of a directory, for an unprivileged
// process (statvfs); none when unknown. Tests may put a probe of their own in
// its place; an empty one puts statvfs back.
using FreeSpaceProbe = std::function<std::optional<double>(const std::string& directory)>;
void set_free_space_probe(FreeSpaceProbe probe);
std::optional<double> free_space(const std::string& directory);

// Whether the first step is worth a line: an operation count worth seconds,
// or a gigabyte of memory beyond what the run holds now (`load.resident`) or
// of scratch files.
bool worth_saying(const StepFigures& figures, const StepLoad& load);

// The words before step 1, each line ending in a newline, empty for a small
// run whose scratch files fit: the estimate of the chosen solver's step when
// worth saying; the advice on the other solver (solver_advice.hpp) with that
// solver's figures; a warning when the scratch files exceed the free space of
// their file system. `on_disk`: the sparse solver keeps its factors on disk.
std::string estimate_words(const CostAnalysis& costs, SolverChoice chosen,
                           const solver::ElementPattern& pattern, int nmax, const StepLoad& load,
                           bool on_disk = false);

}  // namespace uvwp::driver
