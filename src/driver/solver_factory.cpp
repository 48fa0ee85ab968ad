#include "driver/solver_factory.hpp"

#include <new>

#include "frontal/front.hpp"
#include "frontal/thread_pool.hpp"
#include "records/replaced_file.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

std::unique_ptr<solver::LinearSystem> make_solver(const Options& options, int nmax, std::ostream& res) {
  if (options.solver == SolverChoice::Sparse)
    return std::make_unique<sparse::SparseSolver>(res, "mumps.log", frontal::threads_for(options.threads));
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
  } catch (const std::bad_alloc&) {
    files.failure = "the memory for the frontal solver's tables cannot be allocated";
    return false;
  }
  return true;
}

}  // namespace uvwp::driver
