// The linear solver of a run, as the options choose it.
#pragma once

#include <memory>
#include <ostream>
#include <string>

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
// files.failure saying why. For --solver=auto the solver is made by
// give_pattern.
bool make_solver_and_cache(RunFiles& files, int nmax, const Options& options);

// Gives the run's solver its pattern, before the first step: for
// --solver=auto, first makes the solver whose factorisation the estimates
// find cheaper (driver/solver_advice.hpp); then says in res.txt and on the
// console when the solver not chosen would be several times cheaper.
void give_pattern(RunFiles& files, const solver::ElementPattern& pattern, std::ostream& console);

// The run's solver and reuse as the options name them: "frontal lagged",
// "sparse exact", ...; for --solver=auto, the solver chosen once the pattern
// is given.
std::string solver_in_use(const RunFiles& files);

}  // namespace uvwp::driver
