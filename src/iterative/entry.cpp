#include "iterative/entry.hpp"

#include "iterative/iterative_solver.hpp"

extern "C" uvwp::solver::LinearSystem* uvwp_make_iterative_solver(std::ostream& res,
                                                                  const std::string& petsc) {
  uvwp::iterative::IterativeSettings settings;
  settings.options = petsc;
  return new uvwp::iterative::IterativeSolver(res, settings);
}

// The entry point has the type the program calls it by.
static_assert(std::is_same_v<decltype(&uvwp_make_iterative_solver), uvwp::iterative::MakeSolver>);
