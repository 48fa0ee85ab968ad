#include "driver/solver_advice.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <unordered_map>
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
void estimate_sparse(const solver::ElementPattern& pattern, SolverCosts& c) {
  const sparse::SparseEstimate s = sparse::estimate_factorisation(pattern);
  c.sparse_known = s.known;
  c.sparse = s.operations;
}

}  // namespace

// Equations that appear in exactly the same elements (a node's u, v, w and p)
// are one group: their elements' lists of groups are the pattern of the
// groups, of about neq / groups times fewer equations.
GroupedPattern group_equations(const solver::ElementPattern& pattern) {
  GroupedPattern g;
  const int nel = pattern.nel(), neq = pattern.neq;
  auto zz = [](int i) { return static_cast<std::size_t>(i); };
  // Each equation's elements, in increasing order.
  std::vector<int> count(zz(neq) + 2, 0);
  for (const int eq : pattern.equations) ++count[zz(eq) + 1];
  for (int i = 1; i <= neq + 1; ++i) count[zz(i)] += count[zz(i - 1)];
  std::vector<int> at(count.begin(), count.end() - 1), elements(pattern.equations.size());
  for (int e = 1; e <= nel; ++e)
    for (const int eq : pattern.of(e)) elements[zz(at[zz(eq)]++)] = e;
  auto list = [&](int eq) {
    return std::span<const int>(elements.data() + count[zz(eq)], zz(count[zz(eq) + 1] - count[zz(eq)]));
  };
  // Equal lists found by their hash, then compared.
  std::vector<int> group(zz(neq) + 1, 0);
  int groups = 0;
  std::unordered_multimap<std::uint64_t, int> seen;  // hash -> a group's first equation
  for (int eq = 1; eq <= neq; ++eq) {
    const std::span<const int> mine = list(eq);
    if (mine.empty()) continue;
    std::uint64_t h = 1469598103934665603ull;
    for (const int e : mine) h = (h ^ static_cast<std::uint64_t>(e)) * 1099511628211ull;
    const auto [from, to] = seen.equal_range(h);
    for (auto it = from; it != to && group[zz(eq)] == 0; ++it) {
      const std::span<const int> theirs = list(it->second);
      if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end()))
        group[zz(eq)] = group[zz(it->second)];
    }
    if (group[zz(eq)] == 0) {
      group[zz(eq)] = ++groups;
      seen.emplace(h, eq);
    }
  }
  g.pattern.neq = groups;
  g.block = groups > 0 ? double(neq) / groups : 1.0;
  std::vector<int> stamp(zz(groups) + 1, 0), of_element;
  for (int e = 1; e <= nel; ++e) {
    of_element.clear();
    for (const int eq : pattern.of(e)) {
      const int k = group[zz(eq)];
      if (stamp[zz(k)] != e) {
        stamp[zz(k)] = e;
        of_element.push_back(k);
      }
    }
    g.pattern.add(of_element);
  }
  return g;
}

double grouped_sparse_operations(const solver::ElementPattern& pattern) {
  const GroupedPattern g = group_equations(pattern);
  const sparse::SparseEstimate s = sparse::estimate_factorisation(g.pattern, sparse::Orderings::First);
  return s.known ? s.operations * g.block * g.block * g.block : 0.0;
}

SolverCosts estimate_costs(const solver::ElementPattern& pattern, int nmax, ElementOrder order,
                           std::optional<double> sparse_operations) {
  SolverCosts c;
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
    if (!c.frontal_fits || p.operations < c.frontal) c.frontal = p.operations;
    c.frontal_fits = true;
  }
  if (sparse_operations) {
    c.sparse_known = true;
    c.sparse = *sparse_operations;
  } else {
    estimate_sparse(pattern, c);
  }
  return c;
}

SolverCosts frontal_run_costs(const frontal::FrontProfile& taken, const solver::ElementPattern& pattern) {
  SolverCosts c;
  c.frontal = taken.operations;
  c.frontal_fits = true;
  // Below the operations worth saving no advice can follow: no analysis.
  if (c.frontal < kWorthSaving) return c;
  // Nor when the grouped analysis (half the whole one's time) finds the
  // sparse factorisation far from several times cheaper.
  const double grouped = grouped_sparse_operations(pattern);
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
