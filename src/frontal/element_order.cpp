/*
 * Measures an element order by the front it produces and builds an order meant to keep that front
 * narrow, from the equation pattern alone. The measuring pass lets equations in at their first
 * element and out at their last. The building pass turns the pattern into an element graph and
 * sweeps each connected part four times: to collect it, twice to find distant ends, and once for
 * the order itself.
 */
#include "frontal/element_order.hpp"

#include <algorithm>

namespace uvwp::frontal {

FrontProfile front_profile(const solver::ElementPattern& pattern, const std::vector<int>& order) {
  const int nel = static_cast<int>(order.size());
  std::vector<int> last(static_cast<std::size_t>(pattern.neq) + 1, -1);
  for (int t = 0; t < nel; ++t)
    for (const int eq : pattern.of(order[static_cast<std::size_t>(t)]))
      last[static_cast<std::size_t>(eq)] = t;
  // 0 before an equation enters the front, 1 while it is there, 2 once eliminated. The third state
  // keeps an equation that its last element lists twice from being eliminated twice.
  std::vector<char> in(static_cast<std::size_t>(pattern.neq) + 1, 0);
  FrontProfile p;
  long w = 0;
  // An element's equations all enter before any leaves, so the peak counts those that leave at
  // once. Elements with equations {1, 2} and {2, 3}, in that order, eliminate at widths 2, 2 and
  // 1: largest is 2, operations 2 + 2 + 0 = 4, entries 5.
  for (int t = 0; t < nel; ++t) {
    const int e = order[static_cast<std::size_t>(t)];
    for (const int eq : pattern.of(e)) {
      if (in[static_cast<std::size_t>(eq)] != 0) continue;
      in[static_cast<std::size_t>(eq)] = 1;
      if (++w > p.largest) {
        p.largest = static_cast<int>(w);
        p.largest_at = e;
      }
    }
    for (const int eq : pattern.of(e)) {
      if (last[static_cast<std::size_t>(eq)] != t || in[static_cast<std::size_t>(eq)] != 1) continue;
      in[static_cast<std::size_t>(eq)] = 2;
      p.operations += 2.0 * static_cast<double>(w - 1) * static_cast<double>(w - 1);
      p.entries += static_cast<double>(w);
      --w;
    }
  }
  return p;
}

namespace {

// The element graph in compressed rows: the neighbours of element e (1-based)
// are adj[first[e-1] .. first[e]-1].
struct Graph {
  std::vector<int> first, adj;
  int degree(int e) const {
    return first[static_cast<std::size_t>(e)] - first[static_cast<std::size_t>(e - 1)];
  }
};

Graph element_graph(const solver::ElementPattern& pattern) {
  const int nel = pattern.nel();
  // The elements of each equation.
  std::vector<int> count(static_cast<std::size_t>(pattern.neq) + 2, 0);
  // Counted one place up, so that after the running sum the elements of eq stand in of_eq from
  // count[eq] to count[eq + 1] - 1.
  for (const int eq : pattern.equations) ++count[static_cast<std::size_t>(eq) + 1];
  for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  std::vector<int> of_eq(pattern.equations.size());
  std::vector<int> fill(count.begin(), count.end() - 1);
  for (int e = 1; e <= nel; ++e)
    for (const int eq : pattern.of(e))
      of_eq[static_cast<std::size_t>(fill[static_cast<std::size_t>(eq)]++)] = e;

  Graph g;
  g.first.assign(1, 0);
  // mark[n] == e means n is already listed for e, or is e itself; stamping with e saves clearing
  // the array between elements.
  std::vector<int> mark(static_cast<std::size_t>(nel) + 1, 0);
  for (int e = 1; e <= nel; ++e) {
    mark[static_cast<std::size_t>(e)] = e;
    for (const int eq : pattern.of(e))
      for (int i = count[static_cast<std::size_t>(eq)]; i < count[static_cast<std::size_t>(eq) + 1]; ++i) {
        const int n = of_eq[static_cast<std::size_t>(i)];
        if (mark[static_cast<std::size_t>(n)] == e) continue;
        mark[static_cast<std::size_t>(n)] = e;
        g.adj.push_back(n);
      }
    g.first.push_back(static_cast<int>(g.adj.size()));
  }
  return g;
}

// Breadth-first sweep from the start set; each element's unvisited neighbours
// join by increasing degree, then number. Marks the elements visited with
// `stamp`; returns them in visiting order with the first element of the last level.
struct Sweep {
  std::vector<int> order;
  std::size_t last_level = 0;
};

// Elements already carrying `stamp` are skipped, so sweeping the same part again over the same
// array needs a new value.
Sweep sweep(const Graph& g, std::vector<int> start, std::vector<int>& visited, int stamp) {
  Sweep s;
  auto by_degree = [&](int a, int b) {
    return g.degree(a) != g.degree(b) ? g.degree(a) < g.degree(b) : a < b;
  };
  std::sort(start.begin(), start.end(), by_degree);
  for (const int e : start) {
    visited[static_cast<std::size_t>(e)] = stamp;
    s.order.push_back(e);
  }
  std::size_t level_begin = 0, level_end = s.order.size();
  std::vector<int> next;
  while (level_begin < level_end) {
    // Set only for a level that has elements, so it ends at the last such level: a chain 1-2-3
    // swept from 1 leaves it at index 2.
    s.last_level = level_begin;
    for (std::size_t i = level_begin; i < level_end; ++i) {
      const int e = s.order[i];
      next.clear();
      for (int k = g.first[static_cast<std::size_t>(e - 1)]; k < g.first[static_cast<std::size_t>(e)]; ++k) {
        const int n = g.adj[static_cast<std::size_t>(k)];
        if (visited[static_cast<std::size_t>(n)] == stamp) continue;
        visited[static_cast<std::size_t>(n)] = stamp;
        next.push_back(n);
      }
      std::sort(next.begin(), next.end(), by_degree);
      s.order.insert(s.order.end(), next.begin(), next.end());
    }
    level_begin = level_end;
    level_end = s.order.size();
  }
  return s;
}

}  // namespace

std::vector<int> front_reducing_order(const solver::ElementPattern& pattern) {
  const int nel = pattern.nel();
  const Graph g = element_graph(pattern);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(nel));
  // The trial sweeps mark `seen` under a fresh stamp each; only the final sweep marks `done`,
  // which keeps later values of `first` out of finished parts.
  std::vector<int> done(static_cast<std::size_t>(nel) + 1, 0), seen(static_cast<std::size_t>(nel) + 1, 0);
  int stamp = 0;
  for (int first = 1; first <= nel; ++first) {
    if (done[static_cast<std::size_t>(first)] != 0) continue;
    // The part of the mesh holding `first`; its element of least degree.
    const Sweep part = sweep(g, {first}, seen, ++stamp);
    int s = first;
    for (const int e : part.order)
      if (g.degree(e) < g.degree(s) || (g.degree(e) == g.degree(s) && e < s)) s = e;
    // A pseudo-peripheral element t: of least degree in the last level from s.
    const Sweep from_s = sweep(g, {s}, seen, ++stamp);
    int t = from_s.order[from_s.last_level];
    for (std::size_t i = from_s.last_level; i < from_s.order.size(); ++i) {
      const int e = from_s.order[i];
      if (g.degree(e) < g.degree(t) || (g.degree(e) == g.degree(t) && e < t)) t = e;
    }
    // The elements farthest from t start the sweep: on a long mesh, its end face.
    const Sweep from_t = sweep(g, {t}, seen, ++stamp);
    std::vector<int> far(from_t.order.begin() + static_cast<std::ptrdiff_t>(from_t.last_level),
                         from_t.order.end());
    // The part is connected, so this reaches all of it from any start and each element enters the
    // order once. A chain 1-2-3-4 gives s = 1, t = 4, far = {1} and the order 1, 2, 3, 4.
    const Sweep final = sweep(g, far, done, 1);
    order.insert(order.end(), final.order.begin(), final.order.end());
  }
  return order;
}

}  // namespace uvwp::frontal
