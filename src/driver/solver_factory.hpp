// The linear solver of a run, as the options choose it: made here, owned by
// the run, and given its pattern before the first step, when the advice on
// the other solver is written.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "driver/options.hpp"
#include "driver/solver_advice.hpp"
#include "solver/linear_system.hpp"

namespace uvwp::frontal {
class FrontalSolver;
}
namespace uvwp::sparse {
class SparseSolver;
}

namespace uvwp::driver {

// What making the run's solver takes from the options.
struct SolverSettings {
  SolverChoice choice = SolverChoice::Frontal;
  int threads = 0;  // --threads (0: not given)
  ElementOrder element_order = ElementOrder::Automatic;
  bool keep_factors = false;  // --reuse=lagged: the frontal solver keeps its factors
  int nmax = 0;               // the frontal solver's front capacity
  std::string petsc;          // --petsc: PETSc's options for the iterative solver
};

SolverSettings solver_settings(const Options& options, int nmax);

// "the frontal solver's tables (a front of up to nmax equations)" or the
// sparse solver's: what the solver of the settings allocates when made.
std::string solver_tables(const SolverSettings& settings);

class RunSolver {
 public:
  // The frontal solver with the front capacity `nmax`, its element order and
  // threads, or the sparse one, which writes MUMPS's messages to "mumps.log"
  // and runs its BLAS on the threads asked for, or the iterative one on PETSc
  // with the options given, from its library (iterative/entry.hpp); all write
  // their notes to `res`. For --solver=auto the solver is made by
  // give_pattern. Throws records::FileError (records/replaced_file.hpp) when a scratch or log file cannot be
  // opened and std::bad_alloc when the tables cannot be allocated.
  RunSolver(const SolverSettings& settings, std::ostream& res);
  // A solver made by the caller, in place of the one the settings choose.
  RunSolver(std::unique_ptr<frontal::FrontalSolver> solver, const SolverSettings& settings,
            std::ostream& res);
  RunSolver(std::unique_ptr<sparse::SparseSolver> solver, const SolverSettings& settings, std::ostream& res);
  // An iterative solver made by the caller (iterative/iterative_solver.hpp).
  RunSolver(std::unique_ptr<solver::LinearSystem> iterative, const SolverSettings& settings,
            std::ostream& res);
  RunSolver(RunSolver&&) noexcept;
  RunSolver& operator=(RunSolver&&) noexcept;
  ~RunSolver();

  // Gives the solver its pattern, before the first step: for --solver=auto,
  // first makes the solver whose factorisation the estimates find cheaper
  // (driver/solver_advice.hpp); then says in res.txt and on the console what
  // the first step will take (driver/step_estimate.hpp; `cache_bytes`: the
  // shape-function cache's file) and when the solver not chosen would be
  // several times cheaper. A direct factorisation whose memory exceeds what
  // is available (platform/available_memory.hpp) is said: the sparse solver
  // then keeps its factors on disk when that fits, or the run is refused (a
  // RunStop, its words on the console and in res.txt); --solver=auto then
  // takes the iterative solver.
  void give_pattern(const solver::ElementPattern& pattern, std::ostream& console, double cache_bytes = 0.0);

  // The solver; for --solver=auto only after give_pattern.
  solver::LinearSystem& system() const;
  // The kind of solver made; for --solver=auto only after give_pattern.
  SolverChoice kind() const { return kind_; }

 private:
  void take(std::unique_ptr<frontal::FrontalSolver> solver);
  void take(std::unique_ptr<sparse::SparseSolver> solver);
  void take_iterative(std::unique_ptr<solver::LinearSystem> solver);

  SolverSettings settings_;
  std::ostream* res_;
  std::unique_ptr<solver::LinearSystem> system_;
  SolverChoice kind_ = SolverChoice::Frontal;  // of the solver made
  sparse::SparseSolver* sparse_ = nullptr;     // the solver made, when the sparse one
  // The costs from the solver's own analysis of the pattern it was given.
  std::function<CostAnalysis(const solver::ElementPattern&)> own_costs_;
};

// The run's solver and reuse as the options name them: "frontal lagged",
// "sparse exact", ...; for --solver=auto, the solver chosen once the pattern
// is given.
std::string solver_in_use(const RunSolver& solver, bool lagged);

}  // namespace uvwp::driver
