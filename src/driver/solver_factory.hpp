// The linear solver of a run, as the options choose it.
#pragma once

#include <memory>
#include <ostream>

#include "driver/options.hpp"
#include "driver/run_files.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::driver {

// The frontal solver with the front capacity `nmax`, its element order and
// threads, or the sparse one, which writes MUMPS's messages to "mumps.log" and
// runs its BLAS on the threads asked for; both write their notes to `res`.
// Throws records::FileError (records/replaced_file.hpp) when a scratch or log file cannot be opened and
// std::bad_alloc when the tables cannot be allocated.
std::unique_ptr<solver::LinearSystem> make_solver(const Options& options, int nmax, std::ostream& res);

// The run's solver (make_solver, notes to res.txt) and its shape-function
// cache, after the files are open; false when either cannot be made, with
// files.failure saying why.
bool make_solver_and_cache(RunFiles& files, int nmax, const Options& options);

}  // namespace uvwp::driver
