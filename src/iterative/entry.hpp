// The iterative solver's library is loaded by the program only when a run
// asks for it (PETSc and the libraries it needs take some 90 MB of address
// space of their own): its one entry point, by name, makes a solver.
#pragma once

#include <ostream>
#include <string>

#include "solver/linear_system.hpp"

namespace uvwp::iterative {

// The library's file name, and the name and type of its entry point, which
// makes an IterativeSolver writing to `res` with PETSc's options `petsc`
// (--petsc); the caller owns the solver.
inline constexpr const char* kLibraryName = "libuvwp_iterative.so";
inline constexpr const char* kEntryName = "uvwp_make_iterative_solver";
using MakeSolver = solver::LinearSystem* (*)(std::ostream& res, const std::string& petsc);

}  // namespace uvwp::iterative
