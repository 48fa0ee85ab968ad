#include "driver/solver_factory.hpp"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "driver/solver_advice.hpp"
#include "frontal/front.hpp"
#include "frontal/thread_pool.hpp"
#include "model/memory.hpp"
#include "records/replaced_file.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

std::unique_ptr<solver::LinearSystem> make_solver(const Options& options, int nmax, std::ostream& res) {
  if (options.solver == SolverChoice::Sparse) {
    // Without --threads, an OPENBLAS_NUM_THREADS of the environment (or the
    // one set under a memory limit, see main) is left to rule the BLAS.
    const int threads = options.threads > 0 || std::getenv("OPENBLAS_NUM_THREADS") == nullptr
                            ? frontal::threads_for(options.threads)
                            : 0;
    return std::make_unique<sparse::SparseSolver>(res, "mumps.log", threads);
  }
  frontal::FrontalSettings settings;
  settings.threads = frontal::threads_for(options.threads);
  settings.reorder = options.element_order == ElementOrder::Automatic;
  settings.keep_factors = options.reuse == Reuse::Lagged;
  return std::make_unique<frontal::FrontalSolver>(nmax, res, settings);
}

bool make_solver_and_cache(RunFiles& files, int nmax, const Options& options) {
  files.solver_options = options;
  files.solver_nmax = nmax;
  try {
    if (options.solver != SolverChoice::Automatic) files.solver = make_solver(options, nmax, files.res);
    files.cache = std::make_unique<element::ShapeCache>();
  } catch (const records::FileError& e) {
    files.failure = e.what();
    return false;
  } catch (const std::bad_alloc& e) {
    const std::string tables =
        options.solver == SolverChoice::Sparse
            ? "the sparse solver's tables"
            : "the frontal solver's tables (a front of up to " + std::to_string(nmax) + " equations)";
    files.failure = memory_failure_words(e, tables) + ": " + kMemoryAdvice;
    return false;
  }
  return true;
}

void give_pattern(RunFiles& files, const solver::ElementPattern& pattern, std::ostream& console) {
  const Options& options = files.solver_options;
  std::optional<SolverCosts> costs;
  if (!files.solver) {
    costs = estimate_costs(pattern, files.solver_nmax, options.element_order);
    Options chosen = options;
    chosen.solver = cheaper(*costs);
    files.solver = make_solver(chosen, files.solver_nmax, files.res);
    files.res << "  --solver=auto: the " << (chosen.solver == SolverChoice::Sparse ? "sparse" : "frontal")
              << " solver, whose factorisation needs fewer operations\n";
  }
  files.solver->set_pattern(pattern);
  // Each solver's own analysis gives its cost: the sparse solver's estimate,
  // the frontal solver's front profile.
  const auto* sparse = dynamic_cast<const sparse::SparseSolver*>(files.solver.get());
  const auto* frontal = dynamic_cast<const frontal::FrontalSolver*>(files.solver.get());
  if (!costs && sparse)
    costs = estimate_costs(pattern, files.solver_nmax, options.element_order,
                           sparse->statistics().estimated_flops);
  else if (!costs && frontal)
    costs = frontal_run_costs(frontal->profile(), pattern);
  else if (!costs)
    costs = estimate_costs(pattern, files.solver_nmax, options.element_order);
  const std::string words = advice(*costs, sparse ? SolverChoice::Sparse : SolverChoice::Frontal);
  if (!words.empty()) {
    files.res << words;
    console << words;
  }
}

std::string solver_in_use(const RunFiles& files) {
  const bool sparse = files.solver ? dynamic_cast<const sparse::SparseSolver*>(files.solver.get()) != nullptr
                                   : files.solver_options.solver == SolverChoice::Sparse;
  return std::string(sparse ? "sparse" : "frontal") +
         (files.solver_options.reuse == Reuse::Lagged ? " lagged" : " exact");
}

}  // namespace uvwp::driver
