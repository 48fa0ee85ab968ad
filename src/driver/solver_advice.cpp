#include "driver/solver_advice.hpp"

#include <cstdio>
#include <numeric>
#include <vector>

#include "frontal/element_order.hpp"
#include "sparse/sparse_solver.hpp"

namespace uvwp::driver {

namespace {

// "Several times": the factor from which the other solver is named, and the
// operations it must save at least (a few seconds of a factorisation).
constexpr double kSeveralTimes = 3.0;
constexpr double kWorthSaving = 1e10;
// The grouped analysis' estimate against the whole analysis' (bench_sparse
// costs, boxes): 1.01 to 1.09 on those of 1e10 operations and more, 1.3 on
// those of 1e9, up to 3.5 on slabs of 1e7. A frontal run whose factorisation
// is below kSeveralTimes times the grouped estimate divided by this margin
// cannot be several times dearer, and skips the whole analysis.
constexpr double kGroupedMargin = 1.5;

}  // namespace

namespace {

// The sparse operations from a MUMPS analysis of the pattern.
void estimate_sparse(const solver::ElementPattern& pattern, CostAnalysis& c) {
  const sparse::SparseEstimate s = sparse::estimate_factorisation(pattern);
  c.sparse_known = s.known;
  c.sparse = s.operations;
  c.sparse_estimate = s;
}

}  // namespace

CostAnalysis estimate_costs(const solver::ElementPattern& pattern, int nmax, ElementOrder order,
                            std::optional<sparse::SparseEstimate> sparse_analysis) {
  CostAnalysis c;
  // The element orders the frontal solver weighs: the given one, and the
  // front-reducing one both ways; it takes the cheapest that fits.
  std::vector<int> given(static_cast<std::size_t>(pattern.nel()));
  std::iota(given.begin(), given.end(), 1);
  std::vector<std::vector<int>> orders{given};
  if (order == ElementOrder::Automatic && pattern.nel() > 1) {
    orders.push_back(frontal::front_reducing_order(pattern));
    orders.emplace_back(orders.back().rbegin(), orders.back().rend());
  }
  c.frontal_fits = false;
  for (const std::vector<int>& o : orders) {
    const frontal::FrontProfile p = frontal::front_profile(pattern, o);
    if (p.largest > nmax) continue;
    if (!c.frontal_fits || p.operations < c.frontal) {
      c.frontal = p.operations;
      c.frontal_profile = p;
    }
    c.frontal_fits = true;
  }
  if (sparse_analysis) {
    c.sparse_known = true;
    c.sparse = sparse_analysis->operations;
    c.sparse_estimate = *sparse_analysis;
  } else {
    estimate_sparse(pattern, c);
  }
  return c;
}

CostAnalysis frontal_run_costs(const frontal::FrontProfile& taken, const solver::ElementPattern& pattern) {
  CostAnalysis c;
  c.frontal = taken.operations;
  c.frontal_fits = true;
  c.frontal_profile = taken;
  // Below the operations worth saving no advice can follow: no analysis.
  if (c.frontal < kWorthSaving) return c;
  // Nor when the grouped analysis (half the whole one's time) finds the
  // sparse factorisation far from several times cheaper.
  const double grouped = sparse::estimate_grouped_operations(pattern);
  if (grouped > 0.0 && c.frontal < kSeveralTimes * grouped / kGroupedMargin) return c;
  estimate_sparse(pattern, c);
  return c;
}

SolverChoice cheaper(const SolverCosts& c) {
  if (!c.frontal_fits) return SolverChoice::Sparse;
  if (!c.sparse_known) return SolverChoice::Frontal;
  return c.sparse < c.frontal ? SolverChoice::Sparse : SolverChoice::Frontal;
}

std::string advice(const SolverCosts& c, SolverChoice chosen) {
  if (!c.sparse_known || !c.frontal_fits) return {};
  const double mine = chosen == SolverChoice::Sparse ? c.sparse : c.frontal;
  const double other = chosen == SolverChoice::Sparse ? c.frontal : c.sparse;
  if (!(other * kSeveralTimes <= mine) || mine - other < kWorthSaving) return {};
  char line[300];
  std::snprintf(line, sizeof line,
                "  the %s solver would need about %.0f times fewer operations on this mesh "
                "(%.2E against %.2E): try --solver=%s\n",
                chosen == SolverChoice::Sparse ? "frontal" : "sparse", mine / other, other, mine,
                chosen == SolverChoice::Sparse ? "frontal" : "sparse");
  return line;
}

}  // namespace uvwp::driver
