// Which solver costs less on the run's mesh, before the first step: the
// frontal solver's operations from the front profile of the element order it
// would take, against the sparse solver's from a MUMPS analysis of the
// assembled pattern. When the other solver is several times cheaper, res.txt
// and the console say so with the option that chooses it; --solver=auto
// takes the cheaper one.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "driver/options.hpp"
#include "frontal/element_order.hpp"
#include "solver/linear_system.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

struct SolverCosts {
  double frontal = 0.0;  // operations of a factorisation; 0 when the front exceeds `nmax`
  bool frontal_fits = true;
  double sparse = 0.0;  // operations the MUMPS analysis expects; 0 when unknown
  bool sparse_known = false;
};

// The costs with what they come from: the front profile of the order the
// frontal solver takes (when it fits) and the MUMPS analysis (when known).
struct CostAnalysis : SolverCosts {
  frontal::FrontProfile frontal_profile;
  sparse::SparseEstimate sparse_estimate;
};

// The sparse operations come from a MUMPS analysis of the pattern, unless
// it is given (the sparse solver's own analysis).
CostAnalysis estimate_costs(const solver::ElementPattern& pattern, int nmax, ElementOrder order,
                            std::optional<sparse::SparseEstimate> sparse_analysis = std::nullopt);

// The costs of a frontal run, from the front profile of the order the frontal
// solver took; the MUMPS analysis is left out when that factorisation is too
// cheap for any advice, so a small frontal run pays nothing for the estimate.
CostAnalysis frontal_run_costs(const frontal::FrontProfile& taken, const solver::ElementPattern& pattern);

// The solver --solver=auto takes: the sparse one when it costs fewer
// operations or the frontal one cannot take the mesh.
SolverChoice cheaper(const SolverCosts& costs);

// The lines of advice when the solver not chosen would cost several times
// fewer operations (and the saving is worth seconds); empty otherwise.
std::string advice(const SolverCosts& costs, SolverChoice chosen);

}  // namespace uvwp::driver
