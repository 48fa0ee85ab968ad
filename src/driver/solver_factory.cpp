#include "driver/solver_factory.hpp"

#include <cstdlib>
#include <new>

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
  return std::make_unique<frontal::FrontalSolver>(nmax, res, settings);
}

bool make_solver_and_cache(RunFiles& files, int nmax, const Options& options) {
  try {
    files.solver = make_solver(options, nmax, files.res);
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

}  // namespace uvwp::driver
